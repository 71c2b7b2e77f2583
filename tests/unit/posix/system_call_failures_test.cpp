// Every entry of the POSIX system-call table failed in turn, on every call
// that real operation sequences make of it: an interrupted call (EINTR) is
// made again and the run ends as an undisturbed one does; a call that fails
// once or for good stops the run at that operation with its code and the
// report, every file holds what it held before or whole 256-byte blocks of
// its output, and no file made by a failed open is left behind unless the
// calls that tell it for the one it made fail. The calls whose failure a run
// cannot report (close, taking a file away again and telling it for ours,
// cutting a failed write back, the report's own writes, exit) leave the
// run's code.
#include <errno.h>
#include <setjmp.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "frame.h"
#include "lines.h"
#include "numbers.h"
#include "platform/platform.h"
#include "platform/posix/system_calls.h"
#include "run.h"
#include "short_texts.h"
#include "temp_folder.h"

using taskio::TaskFile;
using taskio::platform::posix::systemCallCount;
using taskio::platform::posix::systemCallNames;
using taskio::platform::posix::SystemCalls;
using taskio::platform::posix::systemCalls;
using testing_support::asWorkingFolder;
using testing_support::stringOf;
using testing_support::TempFolder;
using testing_support::textOf;

namespace {

// Each entry's index, in the table's order.
enum Entry {
#define ENTRY_INDEX(name, call) name##Entry,
    TASKIO_POSIX_SYSTEM_CALLS(ENTRY_INDEX)
#undef ENTRY_INDEX
        entryCount
};
static_assert(entryCount == systemCallCount);

// One call to fail: the Nth of an entry, and with it every later one when
// persistent.
struct Fault {
    int entry = -1;
    int at = 0;  // 1-based among the calls of that entry
    int error = 0;
    bool persistent = false;
    bool shortWrite = false;  // the write passes on half its bytes instead
};

// What start-up asked for a signal.
enum class Disposition : char { untouched, handled, ignored, byDefault };

// What the swapped table sees and does during one run.
struct Injection {
    Fault scripted{};  // part of the operation sequence itself
    Fault swept{};     // the failure under test; it wins where both match
    std::array<int, entryCount> calls{};
    // The calls as the scripted failure counts them: a call interrupted and
    // made again is one call to it.
    std::array<int, entryCount> scriptedCalls{};
    int sweptHits = 0;
    int sweptFd = -1;                    // the descriptor the swept call was given, if it takes one
    bool sweptAfterFailedWrite = false;  // the swept call came after a failed or short write
    bool writeFailed = false;
    // Dispositions: the caller's SIGINT, and what start-up asked for each signal.
    bool callerIgnoresSigint = false;
    std::array<Disposition, NSIG> installed{};
    std::string report{};  // what reached standard output
    jmp_buf* exitTo = nullptr;
    int exitStatus = -1;
    // Called before each call, with the call's number among its entry's: what
    // another process does meanwhile.
    void (*meanwhile)(int entry, int seen) = nullptr;
} injection;

SystemCalls defaults;

// A persistently failing exit is asked this many times before the test
// stops waiting for exitProcess to give up, which it must not do.
constexpr int exitAttempts = 5;

template <class Function>
struct Hook;

template <class R, class... A>
struct Hook<R (*)(A...)> {
    template <int entry, auto member>
    static R call(A... args) {
        auto hits = [](const Fault& fault, int seen) {
            return fault.entry == entry && (seen == fault.at || (fault.persistent && seen > fault.at));
        };
        constexpr bool takesDescriptor = entry == fstatEntry || entry == flockEntry || entry == ftruncateEntry ||
                                         entry == lseekEntry || entry == readEntry || entry == writeEntry ||
                                         entry == closeEntry;
        int fd = -1;
        if constexpr (takesDescriptor) fd = std::get<0>(std::tuple<A...>(args...));
        // The scripted failure is one of a task file's calls.
        const bool taskFileCall = !(fd >= 0 && fd <= 2);
        ++injection.calls[entry];
        if (injection.meanwhile != nullptr) injection.meanwhile(entry, injection.calls[entry]);
        if (hits(injection.swept, injection.calls[entry])) {
            if (injection.swept.error != EINTR && taskFileCall) ++injection.scriptedCalls[entry];
            if (++injection.sweptHits == 1) {
                injection.sweptAfterFailedWrite = injection.writeFailed;
                injection.sweptFd = fd;
            }
            return failed<entry, member>(injection.swept, args...);
        }
        if (taskFileCall && hits(injection.scripted, ++injection.scriptedCalls[entry]))
            return failed<entry, member>(injection.scripted, args...);
        return passedOn<entry, member>(args...);
    }

    // The call as the test process may make it: the signal set-up is only
    // recorded, since the test process keeps its own; standard output is
    // captured; exit ends the run back in the test.
    template <int entry, auto member>
    static R passedOn(A... args) {
        if constexpr (entry == sigactionEntry) {
            auto [signal, action, old] = std::tuple<A...>(args...);
            if (old != nullptr) {
                *old = {};
                old->sa_handler = signal == SIGINT && injection.callerIgnoresSigint ? SIG_IGN : SIG_DFL;
            }
            if (action != nullptr)
                injection.installed[signal] = action->sa_flags & SA_SIGINFO   ? Disposition::handled
                                              : action->sa_handler == SIG_IGN ? Disposition::ignored
                                                                              : Disposition::byDefault;
            return 0;
        } else if constexpr (entry == sigaltstackEntry || entry == sigprocmaskEntry) {
            auto old = std::get<sizeof...(A) - 1>(std::tuple<A...>(args...));
            if (old != nullptr) std::memset(old, 0, sizeof *old);
            return 0;
        } else if constexpr (entry == exitEntry) {
            injection.exitStatus = std::get<0>(std::tuple<A...>(args...));
            longjmp(*injection.exitTo, 1);
        } else if constexpr (entry == writeEntry) {
            auto [fd, from, size] = std::tuple<A...>(args...);
            if (fd != STDOUT_FILENO) return (defaults.*member)(args...);
            injection.report.append(static_cast<const char*>(from), size);
            return static_cast<R>(size);
        } else {
            return (defaults.*member)(args...);
        }
    }

    template <int entry, auto member>
    static R failed(const Fault& fault, A... args) {
        if constexpr (entry == exitEntry) {
            // A failed exit comes back; one that never succeeds is given up
            // on here, with the status it was asked for.
            if (injection.calls[entry] >= fault.at + exitAttempts) passedOn<entry, member>(args...);
            return;
        } else {
            if constexpr (entry == writeEntry) {
                injection.writeFailed = true;
                if (fault.shortWrite) {
                    auto [fd, from, size] = std::tuple<A...>(args...);
                    return passedOn<entry, member>(fd, from, size / 2);
                }
            }
            // Linux releases the descriptor whatever close returns.
            if constexpr (entry == closeEntry) passedOn<entry, member>(args...);
            errno = fault.error;
            return static_cast<R>(-1);
        }
    }
};

void swapInHooks() {
    defaults = systemCalls;
#define SWAP_IN_HOOK(name, function) \
    systemCalls.name = Hook<decltype(SystemCalls::name)>::call<name##Entry, &SystemCalls::name>;
    TASKIO_POSIX_SYSTEM_CALLS(SWAP_IN_HOOK)
#undef SWAP_IN_HOOK
}

class SystemCallFailures : public ::testing::Test {
protected:
    void SetUp() override {
        swapInHooks();
        injection = Injection{};
        taskio::pendingIoError = 0;
    }
    void TearDown() override {
        systemCalls = defaults;
        taskio::pendingIoError = 0;
    }
};

// Runs the body; a run that ends goes through exit, which returns here. The
// body keeps nothing that needs destroying across a check that may end it.
template <class Body>
bool endedByExit(Body&& body) {
    jmp_buf exitTo;
    injection.exitTo = &exitTo;
    if (setjmp(exitTo) != 0) {
        injection.exitTo = nullptr;
        return true;
    }
    body();
    injection.exitTo = nullptr;
    return false;
}

// What one run leaves behind.
struct Outcome {
    int status = 0;
    std::string report;
    std::string failedStep;                    // the operation whose check ended the run
    std::vector<std::string> values;           // what was read
    std::map<std::string, std::string> files;  // every file afterwards
    std::map<std::string, std::string> links;  // every symbolic link afterwards, by its target
    std::array<Disposition, NSIG> installed{};
};

// The code of a well-formed report, or nothing.
std::optional<int> reportedCode(const std::string& report) {
    static const std::regex form(
        "Runtime error ([0-9]+) at \\$[0-9A-F]{8}\r\n  \\$[0-9A-F]{8}\r\n  \\$[0-9A-F]{8}\r\n\r\n");
    std::smatch match;
    if (!std::regex_match(report, match, form)) return std::nullopt;
    return std::stoi(match[1]);
}

const std::string oldOutput(1000, 'o');

std::string pattern(int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

// The names of the files a run reads, empties and makes; the last is made
// where a chain of symbolic links points, the first link in a folder of its
// own with a target relative to it.
const char* const fileNames[] = {"in.txt", "out.txt", "new.txt", "target.txt"};
const char* const linkNames[] = {"sub/link.txt", "chain.txt"};

// A run as a program makes it, each operation checked at once: an input of
// several blocks read by lines and numbers, an existing output emptied and
// written in three blocks and a tail, a new output of one block and a tail,
// and an output made through the links.
Outcome runTask() {
    TempFolder dir{asWorkingFolder};
    dir.write("in.txt", "first line\r\n" + std::string(300, 'x') + "\n  -17 $1F\r\n" + std::string(250, ' ') + "42");
    dir.write("out.txt", oldOutput);
    EXPECT_EQ(::mkdir(dir.pathOf("sub").c_str(), 0700), 0);
    EXPECT_EQ(::symlink("../chain.txt", dir.pathOf("sub/link.txt").c_str()), 0);
    EXPECT_EQ(::symlink("target.txt", dir.pathOf("chain.txt").c_str()), 0);

    Outcome outcome;
    const char* step = "";
    TaskFile in, out, fresh, linked;
    auto checked = [&](const char* what) {
        step = what;
        taskio::checkIo();
    };
    injection.report.clear();
    bool ended = endedByExit([&] {
        taskio::bindFile(in, textOf("in.txt"));
        taskio::openInput(in);
        checked("open in.txt");
        taskio::ShortText line;
        taskio::readLine(in, line);
        checked("read in.txt");
        outcome.values.push_back(stringOf(line));
        taskio::skipLine(in);
        checked("read in.txt");
        taskio::skipLine(in);
        checked("read in.txt");
        for (int i = 0; i < 3; ++i) {
            std::int32_t value = taskio::readInteger(in);
            checked("read in.txt");
            outcome.values.push_back(std::to_string(value));
        }
        taskio::closeFile(in);
        checked("close in.txt");

        taskio::bindFile(out, textOf("out.txt"));
        taskio::openOutput(out);
        checked("open out.txt");
        for (int i = 0; i < 4; ++i) {
            taskio::writeText(200, out, textOf(pattern(200)));
            checked("write out.txt");
        }
        taskio::closeFile(out);
        checked("close out.txt");

        taskio::bindFile(fresh, textOf("new.txt"));
        taskio::openOutput(fresh);
        checked("open new.txt");
        taskio::writeInteger(300, fresh, 7);
        checked("write new.txt");
        taskio::closeFile(fresh);
        checked("close new.txt");

        taskio::bindFile(linked, textOf("sub/link.txt"));
        taskio::openOutput(linked);
        checked("open target.txt");
        taskio::writeText(13, linked, textOf("through links"));
        checked("write target.txt");
        taskio::closeFile(linked);
        checked("close target.txt");
    });
    // A program's end would close what is still open.
    for (TaskFile* file : {&in, &out, &fresh, &linked})
        if (file->state != taskio::FileState::closed) defaults.close(static_cast<int>(file->handle));
    if (ended) {
        outcome.status = injection.exitStatus;
        outcome.failedStep = step;
    }
    outcome.report = injection.report;
    for (const char* name : fileNames)
        if (dir.exists(name)) outcome.files[name] = dir.read(name);
    for (const char* name : linkNames) {
        char target[256];
        ssize_t length = ::readlink(dir.pathOf(name).c_str(), target, sizeof target);
        outcome.links[name] = length < 0 ? "<not a link>" : std::string(target, static_cast<std::size_t>(length));
    }
    return outcome;
}

// Start-up as a program makes it: a failure ends the run with its report.
Outcome runStartUp() {
    Outcome outcome;
    injection.report.clear();
    if (endedByExit([] {
            auto noHook = [](std::uint16_t, const void*, bool) {};
            if (std::uint16_t code = taskio::platform::installExceptionHook(noHook))
                taskio::abortRun(code, nullptr, taskio::FailureFrame{});
        }))
        outcome.status = injection.exitStatus;
    outcome.report = injection.report;
    outcome.installed = injection.installed;
    return outcome;
}

// Start-up with standard input closed, which it opens on /dev/null; the
// test's own is put back afterwards.
Outcome runStartUpWithoutStandardInput() {
    int saved = ::dup(STDIN_FILENO);
    ::close(STDIN_FILENO);
    Outcome outcome = runStartUp();
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    return outcome;
}

// The operation sequences the sweep runs, each with a failure of its own
// that makes it reach the calls only a failure reaches.
struct Sequence {
    const char* name;
    Outcome (*run)();
    // The failure the sequence scripts, given the calls an undisturbed run
    // of it makes; none when entry is -1.
    Fault (*scripted)(const std::array<int, entryCount>& calls);
    bool callerIgnoresSigint = false;
    int error = EIO;  // the error a failed call gives in the sweep
    int code = 161;   // and the code it stands for
};

Fault noFault(const std::array<int, entryCount>&) { return {}; }
// The output made through the links cannot be locked: what the open made
// is taken away.
Fault lastLockFails(const std::array<int, entryCount>& calls) {
    return {.entry = flockEntry, .at = calls[flockEntry], .error = ENOLCK};
}
// The second block of out.txt is written short: the file is cut back.
Fault secondWriteShort(const std::array<int, entryCount>&) {
    return {.entry = writeEntry, .at = 2, .shortWrite = true};
}

const Sequence sequences[] = {
    {"task files", runTask, noFault},
    {"task files, the linked output unlockable", runTask, lastLockFails},
    {"task files, a short write", runTask, secondWriteShort},
    {"start-up", runStartUp, noFault, false, EINVAL, 22},
    {"start-up without standard input", runStartUpWithoutStandardInput, noFault, false, EINVAL, 22},
    {"start-up, SIGINT left ignored", runStartUp, noFault, true, EINVAL, 22},
};

Outcome runWith(const Sequence& sequence, const Fault& scripted, const Fault& swept) {
    injection = Injection{.scripted = scripted, .swept = swept, .callerIgnoresSigint = sequence.callerIgnoresSigint};
    return sequence.run();
}

// A file as it was, whole blocks of what an undisturbed run writes, all of
// it, or (loose) any beginning of it.
bool heldAsAllowed(const std::string& bytes, const std::string* before, const std::string& full, bool loose) {
    if (before != nullptr && bytes == *before) return true;
    if (bytes == full) return true;
    return (loose || bytes.size() % 256 == 0) && full.compare(0, bytes.size(), bytes) == 0;
}

// The calls whose failure the run does not report: it ends as it would have.
bool quietFailure(int entry, const Injection& seen) {
    switch (entry) {
        case closeEntry:   // the descriptor is released all the same
        case unlinkEntry:  // taking away what a failed open made
        case lstatEntry:   // telling it for the file the open made
        case lseekEntry:   // cutting a failed write back
        case exitEntry:    // asked again
            return true;
        case ftruncateEntry: return seen.sweptAfterFailedWrite;
        case fstatEntry: return seen.sweptFd >= 0 && seen.sweptFd <= 2;  // start-up's and the report's
        case writeEntry: return seen.sweptFd == STDOUT_FILENO;           // the report's own write
        default: return false;
    }
}

// A file that a failed open made and could not tell for its own, with fstat
// of its descriptor failing for good: it stays, empty, since only a file
// known to be the one made is taken away.
bool untoldMade(const Fault& fault, const std::string& bytes) {
    return fault.entry == fstatEntry && fault.persistent && bytes.empty();
}

void expectSwept(const Outcome& got, const Outcome& base, const Outcome& undisturbed, const Fault& fault, int errorCode,
                 const std::string& what) {
    ASSERT_GT(injection.sweptHits, 0) << what << ": the call was not made";
    EXPECT_EQ(got.links, base.links) << what << ": a link changed";
    if (fault.error == EINTR) {
        EXPECT_EQ(got.status, base.status) << what;
        EXPECT_EQ(got.report, base.report) << what;
        EXPECT_EQ(got.values, base.values) << what;
        EXPECT_EQ(got.files, base.files) << what;
        EXPECT_EQ(got.installed, base.installed) << what;
        return;
    }
    if (quietFailure(fault.entry, injection)) {
        EXPECT_EQ(got.status, base.status) << what;
        EXPECT_EQ(got.values, base.values) << what;
        if (fault.entry == writeEntry || fault.entry == fstatEntry)
            EXPECT_EQ(base.report.compare(0, got.report.size(), got.report), 0) << what << ": not the report";
        else
            EXPECT_EQ(got.report, base.report) << what;
        const bool cutBack = fault.entry == lseekEntry || fault.entry == ftruncateEntry;
        for (const auto& [name, bytes] : got.files) {
            auto it = base.files.find(name);
            if (it == base.files.end()) {
                // What the failed open made stays only when it cannot be taken
                // away, or cannot be told for the file it made.
                EXPECT_TRUE((fault.entry == unlinkEntry || fault.entry == lstatEntry) && bytes.empty())
                    << what << ": " << name << " was left";
            } else if (cutBack) {
                EXPECT_TRUE(heldAsAllowed(bytes, nullptr, undisturbed.files.at(name), true))
                    << what << ": " << name << " holds " << bytes.size() << " bytes not of its output";
            } else {
                EXPECT_EQ(bytes, it->second) << what << ": " << name;
            }
        }
        for (const auto& [name, bytes] : base.files) EXPECT_EQ(got.files.count(name), 1u) << what << ": " << name;
        return;
    }
    const int code = fault.entry == writeEntry ? 101 : errorCode;  // a failed write is always a disk write error
    EXPECT_EQ(got.status, code) << what;
    if (fault.entry == writeEntry && fault.persistent)
        EXPECT_EQ(got.report, "") << what << ": the report's own writes fail too";
    else
        EXPECT_EQ(reportedCode(got.report), code) << what << ": the report is \"" << got.report << "\"";
    EXPECT_TRUE(got.values.size() <= base.values.size() &&
                std::equal(got.values.begin(), got.values.end(), base.values.begin()))
        << what << ": not what an undisturbed run reads";
    for (const auto& [name, bytes] : got.files) {
        if (name == "in.txt") {
            EXPECT_EQ(bytes, undisturbed.files.at(name)) << what << ": the input changed";
            continue;
        }
        const std::string* before = name == "out.txt" ? &oldOutput : nullptr;
        if (before == nullptr && !untoldMade(fault, bytes)) {
            EXPECT_NE(got.failedStep, "open " + name) << what << ": the failed open left " << name;
        }
        EXPECT_TRUE(heldAsAllowed(bytes, before, undisturbed.files.at(name), false))
            << what << ": " << name << " holds " << bytes.size() << " bytes, not whole blocks of its output";
    }
    for (const char* kept : {"in.txt", "out.txt"}) {
        if (base.files.count(kept) != 0) {
            EXPECT_EQ(got.files.count(kept), 1u) << what << ": " << kept << " is gone";
        }
    }
}

TEST_F(SystemCallFailures, EveryCallOfEveryEntryFailedInTurn) {
    std::array<bool, entryCount> failedSomewhere{};
    for (const Sequence& sequence : sequences) {
        const Outcome undisturbed = runWith(sequence, {}, {});
        const Fault scripted = sequence.scripted(injection.calls);
        const Outcome base = runWith(sequence, scripted, {});
        const auto calls = injection.calls;
        if (scripted.entry >= 0) {
            ASSERT_NE(base.status, 0) << sequence.name << ": the scripted failure was no failure";
        }

        for (int entry = 0; entry < entryCount; ++entry) {
            for (int n = 1; n <= calls[entry]; ++n) {
                const std::string call = std::string(sequence.name) + ": " + systemCallNames[entry] + " call " +
                                         std::to_string(n) + " of " + std::to_string(calls[entry]);
                const struct {
                    const char* how;
                    int error;
                    bool persistent;
                } failures[] = {{"interrupted", EINTR, false},
                                {"failing once", sequence.error, false},
                                {"failing from then on", sequence.error, true}};
                for (const auto& failure : failures) {
                    const Fault fault{
                        .entry = entry, .at = n, .error = failure.error, .persistent = failure.persistent};
                    Outcome got = runWith(sequence, scripted, fault);
                    expectSwept(got, base, undisturbed, fault, sequence.code, call + " " + failure.how);
                    failedSomewhere[entry] = true;
                }
            }
        }
    }
    for (int entry = 0; entry < entryCount; ++entry)
        EXPECT_TRUE(failedSomewhere[entry]) << systemCallNames[entry] << ": no sequence makes this call";
}

TEST_F(SystemCallFailures, PersistentErrorsGiveTheirCodes) {
    // The errno of a call that keeps failing decides the code; a write is
    // always a disk write error.
    injection = Injection{};
    const Outcome clean = runTask();
    const auto calls = injection.calls;
    const struct {
        int error;
        int code;
    } errors[] = {{ENOSPC, 101}, {EACCES, 5}};
    for (int entry : {openEntry, fstatEntry, flockEntry, readEntry, readlinkEntry, writeEntry}) {
        for (int n = 1; n <= calls[entry]; ++n) {
            for (const auto& [error, code] : errors) {
                const std::string what = std::string(systemCallNames[entry]) + " call " + std::to_string(n) +
                                         " failing with errno " + std::to_string(error);
                injection = Injection{.swept = {.entry = entry, .at = n, .error = error, .persistent = true}};
                Outcome got = runTask();
                EXPECT_EQ(got.status, entry == writeEntry ? 101 : code) << what;
                if (entry != writeEntry) {
                    EXPECT_EQ(reportedCode(got.report), code) << what;
                }
                EXPECT_EQ(got.files.at("in.txt"), clean.files.at("in.txt")) << what;
                for (const char* made : {"new.txt", "target.txt"}) {
                    if (got.failedStep != std::string("open ") + made) continue;
                    if (entry == fstatEntry) {
                        // It cannot be told for the file the open made: it stays.
                        EXPECT_EQ(got.files.count(made) != 0 ? got.files.at(made) : "<gone>", "") << what;
                    } else {
                        EXPECT_EQ(got.files.count(made), 0u) << what << ": the failed open left " << made;
                    }
                }
            }
        }
    }
}

TEST_F(SystemCallFailures, AShortWriteIsCutBackToTheBlocksBeforeIt) {
    const Outcome clean = runTask();
    const int writes = injection.calls[writeEntry];
    for (int n = 1; n <= writes; ++n) {
        injection = Injection{.swept = {.entry = writeEntry, .at = n, .shortWrite = true}};
        Outcome failed = runTask();
        const std::string what = "write " + std::to_string(n) + " short";
        EXPECT_EQ(failed.status, 101) << what;
        EXPECT_EQ(reportedCode(failed.report), 101) << what;
        for (const char* name : {"out.txt", "new.txt", "target.txt"}) {
            if (failed.files.count(name) == 0) continue;
            const std::string& bytes = failed.files.at(name);
            const std::string* before = std::string(name) == "out.txt" ? &oldOutput : nullptr;
            EXPECT_TRUE(heldAsAllowed(bytes, before, clean.files.at(name), false))
                << what << ": " << name << " holds " << bytes.size() << " bytes, not whole blocks of its output";
        }
        EXPECT_GT(injection.calls[ftruncateEntry], 1) << what << ": nothing was cut back";
    }
}

TEST_F(SystemCallFailures, AnOutputThatCannotBeTakenIsNotLeftBehind) {
    // The open that makes the file succeeds; what comes after it fails. The
    // last output is made where a chain of links points: the file goes, the
    // links stay.
    const Outcome clean = runTask();
    const auto calls = injection.calls;
    const struct {
        int entry;
        int at;  // counted back from the last call
        const char* made;
    } cases[] = {{flockEntry, 1, "new.txt"},
                 {fstatEntry, 1, "new.txt"},
                 {flockEntry, 0, "target.txt"},
                 {fstatEntry, 0, "target.txt"}};
    for (const auto& [entry, back, made] : cases) {
        const std::string what = std::string(systemCallNames[entry]) + " on " + made;
        injection = Injection{.swept = {.entry = entry, .at = calls[entry] - back, .error = EIO}};
        Outcome failed = runTask();
        EXPECT_EQ(failed.status, 161) << what;
        EXPECT_EQ(failed.failedStep, std::string("open ") + made) << what;
        EXPECT_EQ(failed.files.count(made), 0u) << what << ": the new file was left behind";
        EXPECT_EQ(failed.files.at("out.txt"), clean.files.at("out.txt")) << what;
        EXPECT_EQ(failed.links, clean.links) << what;
    }
}

TEST_F(SystemCallFailures, AFileAnotherMadeFirstIsNotTakenAway) {
    // Another process makes the file where the links point just before this
    // run's exclusive create of it: the open takes that file, and when its
    // lock then fails the file stays as the other made it.
    runTask();
    const auto calls = injection.calls;
    static int lastOpen;
    lastOpen = calls[openEntry];
    injection = Injection{.swept = {.entry = flockEntry, .at = calls[flockEntry], .error = ENOLCK},
                          .meanwhile = [](int entry, int seen) {
                              if (entry == openEntry && seen == lastOpen)
                                  testing_support::writeFile("target.txt", "theirs");
                          }};
    Outcome failed = runTask();
    EXPECT_EQ(failed.status, 37);
    EXPECT_EQ(failed.failedStep, "open target.txt");
    EXPECT_EQ(failed.files.count("target.txt") != 0 ? failed.files.at("target.txt") : "<gone>", "theirs");
}

TEST_F(SystemCallFailures, AFileRenamedToTheMadeNameIsNotTakenAway) {
    // The open makes the file and then cannot lock it. Just before the name
    // is checked for the file made, another process renames a file of its
    // own to that name: the name stands for theirs now, which stays; the
    // file the open made goes with its descriptor.
    runTask();
    const auto calls = injection.calls;
    static std::string renamedTo;
    const struct {
        int back;  // the failing lock, counted back from the last
        const char* made;
    } cases[] = {{1, "new.txt"}, {0, "target.txt"}};
    for (const auto& [back, made] : cases) {
        renamedTo = made;
        injection = Injection{.swept = {.entry = flockEntry, .at = calls[flockEntry] - back, .error = ENOLCK},
                              .meanwhile = [](int entry, int) {
                                  if (entry != lstatEntry) return;
                                  testing_support::writeFile("theirs.tmp", "theirs");
                                  ::rename("theirs.tmp", renamedTo.c_str());
                              }};
        Outcome failed = runTask();
        EXPECT_EQ(failed.status, 37) << made;
        EXPECT_EQ(failed.failedStep, std::string("open ") + made);
        EXPECT_EQ(failed.files.count(made) != 0 ? failed.files.at(made) : "<gone>", "theirs") << made;
        EXPECT_EQ(injection.calls[unlinkEntry], 0) << made << ": a name was taken away";
    }
}

TEST_F(SystemCallFailures, AnOutputThroughLinksIsMadeWhereTheLastOnePoints) {
    const Outcome clean = runTask();
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.values, (std::vector<std::string>{"first line", "-17", "31", "42"}));
    EXPECT_EQ(clean.files.at("out.txt"), pattern(200) + pattern(200) + pattern(200) + pattern(200));
    EXPECT_EQ(clean.files.at("new.txt"), std::string(299, ' ') + "7");
    EXPECT_EQ(clean.files.at("target.txt"), "through links");
    EXPECT_EQ(clean.links,
              (std::map<std::string, std::string>{{"chain.txt", "target.txt"}, {"sub/link.txt", "../chain.txt"}}));
}

TEST_F(SystemCallFailures, StartUpLeavesASigintTheCallerIgnoredAlone) {
    for (bool ignored : {false, true}) {
        injection = Injection{.callerIgnoresSigint = ignored};
        Outcome got = runStartUp();
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.installed[SIGINT], ignored ? Disposition::untouched : Disposition::handled)
            << "caller ignores SIGINT: " << ignored;
        for (int signal : {SIGFPE, SIGSEGV, SIGBUS, SIGILL})
            EXPECT_EQ(got.installed[signal], Disposition::handled)
                << "signal " << signal << ", caller ignores SIGINT: " << ignored;
        for (int signal : {SIGPIPE, SIGXFSZ})
            EXPECT_EQ(got.installed[signal], Disposition::ignored) << "signal " << signal;
    }
}

TEST_F(SystemCallFailures, StartUpChecksEveryCall) {
    // A standard descriptor the test run started without is opened by the
    // first call; the calls are counted once all three are open.
    runStartUp();
    injection = Injection{};
    ASSERT_EQ(runStartUp().status, 0);
    const auto cleanCalls = injection.calls;
    for (int entry : {sigactionEntry, sigaltstackEntry, sigprocmaskEntry, fstatEntry}) {
        ASSERT_GT(cleanCalls[entry], 0) << systemCallNames[entry];
        for (int n = 1; n <= cleanCalls[entry]; ++n) {
            const std::string call = std::string(systemCallNames[entry]) + " call " + std::to_string(n);
            injection = Injection{.swept = {.entry = entry, .at = n, .error = EINTR}};
            EXPECT_EQ(runStartUp().status, 0) << call << " interrupted";
            auto retried = cleanCalls;
            ++retried[entry];
            EXPECT_EQ(injection.calls, retried) << call << " interrupted: made again, and nothing else changes";
            if (entry == fstatEntry) continue;  // a standard descriptor that cannot be examined is open
            injection = Injection{.swept = {.entry = entry, .at = n, .error = EINVAL}};
            Outcome failed = runStartUp();
            EXPECT_EQ(failed.status, EINVAL) << call;
            EXPECT_EQ(reportedCode(failed.report), EINVAL) << call;
        }
    }
}

}  // namespace
