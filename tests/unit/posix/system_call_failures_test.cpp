// Every entry of the POSIX system-call table failed in turn, on every call a
// run makes of it: an interrupted call (EINTR) is made again and the run ends
// as an undisturbed one does; a persistent error (EIO, ENOSPC, EACCES) stops
// the run at that operation with its code, and every file holds what it held
// before or whole 256-byte blocks of its output, and no file is left that did
// not exist before a failed open.
#include <errno.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "lines.h"
#include "numbers.h"
#include "platform/platform.h"
#include "platform/posix/system_calls.h"
#include "short_texts.h"
#include "temp_folder.h"

using taskio::TaskFile;
using taskio::platform::posix::SystemCalls;
using taskio::platform::posix::systemCalls;
using testing_support::asWorkingFolder;
using testing_support::stringOf;
using testing_support::TempFolder;
using testing_support::textOf;

namespace {

enum Entry {
    open_,
    fstat_,
    flock_,
    ftruncate_,
    lseek_,
    read_,
    write_,
    close_,
    unlink_,
    sigaction_,
    sigaltstack_,
    sigprocmask_,
    entryCount
};
const char* const entryNames[] = {"open",  "fstat", "flock",  "ftruncate", "lseek",       "read",
                                  "write", "close", "unlink", "sigaction", "sigaltstack", "sigprocmask"};

// The call to fail, and how.
struct Injection {
    int entry = -1;
    int failAt = 0;  // 1-based among the calls of that entry
    int error = 0;
    bool shortWrite = false;  // the write passes on half its bytes instead
    std::array<int, entryCount> calls{};
} injection;

SystemCalls realCalls;

// Calls that start-up makes only to install handlers are never made for real
// here: the test process keeps its own.
bool installsForReal(int entry) { return entry != sigaction_ && entry != sigaltstack_ && entry != sigprocmask_; }

template <class Function>
struct Hook;

template <class R, class... A>
struct Hook<R (*)(A...)> {
    template <int entry, auto member>
    static R call(A... args) {
        const int seen = ++injection.calls[entry];
        const bool failing = injection.entry == entry && seen == injection.failAt;
        if (!failing) return installsForReal(entry) ? (realCalls.*member)(args...) : R{};
        if constexpr (entry == write_) {
            if (injection.shortWrite) {
                auto [fd, from, size] = std::tuple<A...>(args...);
                return realCalls.write(fd, from, size / 2);
            }
        }
        // Linux releases the descriptor whatever close returns.
        if constexpr (entry == close_) (realCalls.*member)(args...);
        errno = injection.error;
        return static_cast<R>(-1);
    }
};

#define HOOK(entry, member) systemCalls.member = Hook<decltype(SystemCalls::member)>::call<entry, &SystemCalls::member>

class SystemCallFailures : public ::testing::Test {
protected:
    void SetUp() override {
        realCalls = systemCalls;
        HOOK(open_, open);
        HOOK(fstat_, fstat);
        HOOK(flock_, flock);
        HOOK(ftruncate_, ftruncate);
        HOOK(lseek_, lseek);
        HOOK(read_, read);
        HOOK(write_, write);
        HOOK(close_, close);
        HOOK(unlink_, unlink);
        HOOK(sigaction_, sigaction);
        HOOK(sigaltstack_, sigaltstack);
        HOOK(sigprocmask_, sigprocmask);
        taskio::pendingIoError = 0;
    }
    void TearDown() override {
        systemCalls = realCalls;
        taskio::pendingIoError = 0;
    }
};

// What one run of the task below leaves behind.
struct Outcome {
    std::uint16_t code = 0;
    std::vector<std::string> values;           // what was read
    std::map<std::string, std::string> files;  // every file afterwards
};

const std::string oldOutput(1000, 'o');

std::string pattern(int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

// A run as a program makes it, each operation checked at once: an input of
// several blocks read by lines and numbers, an existing output emptied and
// written in three blocks and a tail, a new output of one block and a tail.
Outcome runTask() {
    TempFolder dir{asWorkingFolder};
    std::string input = "first line\r\n" + std::string(300, 'x') + "\n  -17 $1F\r\n" + std::string(250, ' ') + "42";
    dir.write("in.txt", input);
    dir.write("out.txt", oldOutput);

    Outcome outcome;
    auto failed = [&] {
        outcome.code = taskio::pendingIoError;
        taskio::pendingIoError = 0;
        return outcome.code != 0;
    };
    auto finish = [&] {
        for (const char* name : {"in.txt", "out.txt", "new.txt"})
            if (dir.exists(name)) outcome.files[name] = dir.read(name);
        return outcome;
    };

    TaskFile in, out, fresh;
    taskio::bindFile(in, textOf("in.txt"));
    taskio::openInput(in);
    if (failed()) return finish();
    taskio::ShortText line;
    taskio::readLine(in, line);
    if (failed()) return finish();
    outcome.values.push_back(stringOf(line));
    taskio::skipLine(in);
    if (failed()) return finish();
    taskio::skipLine(in);
    if (failed()) return finish();
    for (int i = 0; i < 3; ++i) {
        std::int32_t value = taskio::readInteger(in);
        if (failed()) return finish();
        outcome.values.push_back(std::to_string(value));
    }
    taskio::closeFile(in);
    if (failed()) return finish();

    taskio::bindFile(out, textOf("out.txt"));
    taskio::openOutput(out);
    if (failed()) return finish();
    for (int i = 0; i < 4; ++i) {
        taskio::writeText(200, out, textOf(pattern(200)));
        if (failed()) return finish();
    }
    taskio::closeFile(out);
    if (failed()) return finish();

    taskio::bindFile(fresh, textOf("new.txt"));
    taskio::openOutput(fresh);
    if (failed()) return finish();
    taskio::writeInteger(300, fresh, 7);
    if (failed()) return finish();
    taskio::closeFile(fresh);
    if (failed()) return finish();
    return finish();
}

// The file as it was, whole blocks of what an undisturbed run writes, or
// all of it.
void expectWholeBlocks(const Outcome& got, const Outcome& clean, const std::string& name, const std::string& what) {
    auto it = got.files.find(name);
    if (name == "new.txt" && it == got.files.end()) return;  // not reached, or its open failed
    ASSERT_NE(it, got.files.end()) << what << ": " << name << " is gone";
    const std::string& bytes = it->second;
    if (name == "out.txt" && bytes == oldOutput) return;  // not yet emptied
    const std::string& full = clean.files.at(name);
    if (bytes == full) return;  // closed before the failure
    EXPECT_TRUE(bytes.size() % 256 == 0 && full.compare(0, bytes.size(), bytes) == 0)
        << what << ": " << name << " holds " << bytes.size() << " bytes, not whole blocks of its output";
}

TEST_F(SystemCallFailures, EveryCallOfTheTableFailedInTurn) {
    injection = Injection{};
    const Outcome clean = runTask();
    ASSERT_EQ(clean.code, 0);
    ASSERT_EQ(clean.values, (std::vector<std::string>{"first line", "-17", "31", "42"}));
    ASSERT_EQ(clean.files.at("out.txt"), pattern(200) + pattern(200) + pattern(200) + pattern(200));
    ASSERT_EQ(clean.files.at("new.txt"), std::string(299, ' ') + "7");
    const auto cleanCalls = injection.calls;
    for (int entry : {open_, fstat_, flock_, ftruncate_, read_, write_, close_})
        ASSERT_GT(cleanCalls[entry], 0) << entryNames[entry] << " is not exercised";

    // Persistent errors and the code each must leave; a failed write is
    // always a disk write error, a failed close is no error of the run.
    const struct {
        int error;
        std::uint16_t code;
    } persistent[] = {{EIO, 161}, {ENOSPC, 101}, {EACCES, 5}};

    for (int entry = 0; entry < entryCount; ++entry) {
        for (int n = 1; n <= cleanCalls[entry]; ++n) {
            const std::string call = std::string(entryNames[entry]) + " call " + std::to_string(n);

            injection = Injection{.entry = entry, .failAt = n, .error = EINTR};
            Outcome interrupted = runTask();
            EXPECT_EQ(interrupted.code, 0) << call << " interrupted";
            EXPECT_EQ(interrupted.values, clean.values) << call << " interrupted";
            EXPECT_EQ(interrupted.files, clean.files) << call << " interrupted";

            for (const auto& [error, code] : persistent) {
                const std::string what = call + " failing with errno " + std::to_string(error);
                injection = Injection{.entry = entry, .failAt = n, .error = error};
                Outcome failed = runTask();
                if (entry == close_) {
                    EXPECT_EQ(failed.code, 0) << what;
                    EXPECT_EQ(failed.files, clean.files) << what;
                    continue;
                }
                EXPECT_EQ(failed.code, entry == write_ ? 101 : code) << what;
                EXPECT_EQ(failed.files.at("in.txt"), clean.files.at("in.txt")) << what;
                expectWholeBlocks(failed, clean, "out.txt", what);
                expectWholeBlocks(failed, clean, "new.txt", what);
            }
        }
    }
}

TEST_F(SystemCallFailures, AShortWriteIsCutBackToTheBlocksBeforeIt) {
    injection = Injection{};
    const Outcome clean = runTask();
    const int writes = injection.calls[write_];
    for (int n = 1; n <= writes; ++n) {
        injection = Injection{.entry = write_, .failAt = n, .shortWrite = true};
        Outcome failed = runTask();
        const std::string what = "write " + std::to_string(n) + " short";
        EXPECT_EQ(failed.code, 101) << what;
        expectWholeBlocks(failed, clean, "out.txt", what);
        expectWholeBlocks(failed, clean, "new.txt", what);
        EXPECT_GT(injection.calls[ftruncate_], 1) << what << ": nothing was cut back";
    }
}

TEST_F(SystemCallFailures, AnOutputThatCannotBeTakenIsNotLeftBehind) {
    // The open that creates new.txt succeeds; what comes after it fails.
    injection = Injection{};
    const Outcome clean = runTask();
    for (int entry : {flock_, fstat_}) {
        injection = Injection{};
        runTask();
        const int last = injection.calls[entry];
        injection = Injection{.entry = entry, .failAt = last, .error = EIO};
        Outcome failed = runTask();
        EXPECT_EQ(failed.code, 161) << entryNames[entry];
        EXPECT_EQ(failed.files.count("new.txt"), 0u) << entryNames[entry] << ": the new file was left behind";
        EXPECT_EQ(failed.files.at("out.txt"), clean.files.at("out.txt"));
    }
}

TEST_F(SystemCallFailures, StartUpChecksEveryCall) {
    auto noHook = [](std::uint16_t, const void*, bool) {};
    // A standard descriptor the test run started without is opened by the
    // first call; the calls are counted once all three are open.
    injection = Injection{};
    ASSERT_EQ(taskio::platform::installExceptionHook(noHook), 0);
    injection = Injection{};
    ASSERT_EQ(taskio::platform::installExceptionHook(noHook), 0);
    const auto cleanCalls = injection.calls;
    for (int entry : {sigaction_, sigaltstack_, sigprocmask_, fstat_}) {
        ASSERT_GT(cleanCalls[entry], 0) << entryNames[entry];
        for (int n = 1; n <= cleanCalls[entry]; ++n) {
            const std::string call = std::string(entryNames[entry]) + " call " + std::to_string(n);
            injection = Injection{.entry = entry, .failAt = n, .error = EINTR};
            EXPECT_EQ(taskio::platform::installExceptionHook(noHook), 0) << call << " interrupted";
            auto retried = cleanCalls;
            ++retried[entry];
            EXPECT_EQ(injection.calls, retried) << call << " interrupted: made again, and nothing else changes";
            if (entry == fstat_) continue;  // a standard descriptor that cannot be examined is open
            injection = Injection{.entry = entry, .failAt = n, .error = EINVAL};
            EXPECT_EQ(taskio::platform::installExceptionHook(noHook), EINVAL) << call;
        }
    }
}

}  // namespace
