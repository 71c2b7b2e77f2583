// Every entry of the WASI call table failed in turn, on every call that a
// run of task files makes of it, through the platform functions themselves
// (a module cannot come back from its exit to look): an interrupted call
// (INTR) is made again and the run goes on undisturbed; a call that fails
// once or for good makes the operation that made it return its code, every
// file holds what it held or whole 256-byte blocks of its output, and no file
// made by a failed open is left behind. The calls whose failure an operation
// does not report (closing, taking a new file away again, cutting a short
// write back) leave its code as it was.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/platform.h"
#include "platform/wasi/system_calls.h"
#include "temp_folder.h"

namespace platform = taskio::platform;
using platform::wasi::systemCallCount;
using platform::wasi::systemCallNames;
using platform::wasi::SystemCalls;
using platform::wasi::systemCalls;
using testing_support::asWorkingFolder;
using testing_support::TempFolder;

namespace {

enum Entry {
#define ENTRY_INDEX(name, call) name##Entry,
    TASKIO_WASI_SYSTEM_CALLS(ENTRY_INDEX)
#undef ENTRY_INDEX
        entryCount
};
static_assert(entryCount == systemCallCount);

// The Nth call of an entry to fail, and every later one when persistent; or,
// for fd_write, to pass on only half its bytes.
struct Fault {
    int entry = -1;
    int at = 0;
    __wasi_errno_t error = __WASI_ERRNO_IO;
    bool persistent = false;
    bool shortWrite = false;
};

struct Injection {
    Fault scripted{};  // part of the sequence itself
    Fault swept{};     // the failure under test
    std::array<int, entryCount> calls{};
    // The calls as the scripted failure counts them: a call interrupted and
    // made again is one call to it.
    std::array<int, entryCount> scriptedCalls{};
    int sweptHits = 0;
    bool scriptedFailed = false;
    bool sweptAfterScripted = false;  // the swept call cleaned up after the scripted failure
} injection;

SystemCalls defaults;

bool hits(const Fault& fault, int entry, int seen) {
    return fault.entry == entry && (seen == fault.at || (fault.persistent && seen > fault.at));
}

template <class Function>
struct Hook;

template <class R, class... A>
struct Hook<R (*)(A...)> {
    template <int entry, auto member>
    static R call(A... args) {
        if (hits(injection.swept, entry, ++injection.calls[entry])) {
            if (injection.sweptHits++ == 0) injection.sweptAfterScripted = injection.scriptedFailed;
            if (injection.swept.error != __WASI_ERRNO_INTR) ++injection.scriptedCalls[entry];
            return failed<entry, member>(injection.swept, args...);
        }
        if (hits(injection.scripted, entry, ++injection.scriptedCalls[entry])) {
            injection.scriptedFailed = true;
            return failed<entry, member>(injection.scripted, args...);
        }
        return (defaults.*member)(args...);
    }

    template <int entry, auto member>
    static R failed(const Fault& fault, A... args) {
        if constexpr (entry == find_relpathEntry) {
            // The C library's lookup sets errno, as a call of libc does.
            errno = fault.error;
            return -1;
        } else {
            if constexpr (entry == fd_writeEntry) {
                if (fault.shortWrite) {
                    auto [fd, buffers, count, written] = std::tuple<A...>(args...);
                    const __wasi_ciovec_t half{buffers[0].buf, buffers[0].buf_len / 2};
                    return (defaults.*member)(fd, &half, 1, written);
                }
            }
            // The host releases the descriptor whatever fd_close answers.
            if constexpr (entry == fd_closeEntry) (defaults.*member)(args...);
            return fault.error;
        }
    }
};

class WasiSystemCallFailures : public ::testing::Test {
protected:
    void SetUp() override {
        defaults = systemCalls;
#define SWAP_IN_HOOK(name, function) \
    systemCalls.name = Hook<decltype(SystemCalls::name)>::call<name##Entry, &SystemCalls::name>;
        TASKIO_WASI_SYSTEM_CALLS(SWAP_IN_HOOK)
#undef SWAP_IN_HOOK
    }
    void TearDown() override { systemCalls = defaults; }
};

const std::string oldOutput(1000, 'o');
const std::string input = std::string(300, 'i') + "\r\n" + std::string(298, 'j');

std::string pattern(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

// The outputs a run writes, each 600 bytes in blocks of 256, 256 and 88: an
// old file emptied, a new one, and one made where a chain of links points,
// the first link in a folder of its own with a target relative to it.
const char* const outputs[] = {"out.txt", "new.txt", "sub/link.txt"};
const char* const fileNames[] = {"in.txt", "out.txt", "new.txt", "target.txt"};

struct Outcome {
    std::vector<std::string> steps;            // each operation with its code
    std::uint16_t code = 0;                    // the code of the operation that failed, 0 for none
    std::string read;                          // what the input gave
    std::map<std::string, std::string> files;  // every file afterwards
    std::string links;                         // the links' targets afterwards
};

// A run as a program makes it: each operation's code is looked at once, and
// the first that is not 0 ends the run, as its checkIo would.
Outcome runTask() {
    TempFolder dir{asWorkingFolder};
    dir.write("in.txt", input);
    dir.write("out.txt", oldOutput);
    EXPECT_EQ(::mkdir("sub", 0700), 0);
    EXPECT_EQ(::symlink("../chain.txt", "sub/link.txt"), 0);
    EXPECT_EQ(::symlink("target.txt", "chain.txt"), 0);

    Outcome outcome;
    auto step = [&](const std::string& what, std::uint16_t code) {
        outcome.steps.push_back(what + " " + std::to_string(code));
        outcome.code = code;
        return code == 0;
    };
    [&] {
        platform::Handle handle = 0;
        if (!step("open in.txt", platform::openForReading("in.txt", handle))) return;
        std::uint8_t block[256];
        for (std::uint32_t got = 1; got != 0;) {
            if (!step("read in.txt", platform::readBlock(handle, block, sizeof block, got))) return;
            outcome.read.append(reinterpret_cast<const char*>(block), got);
        }
        platform::closeHandle(handle);
        const std::string text = pattern(600);
        for (const char* name : outputs) {
            bool device = true;
            if (!step(std::string("open ") + name, platform::createForWriting(name, handle, device))) return;
            EXPECT_FALSE(device) << name;
            for (std::size_t at = 0; at < text.size(); at += 256) {
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data() + at);
                const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(256, text.size() - at));
                if (!step(std::string("write ") + name, platform::writeBlock(handle, bytes, size))) return;
            }
            platform::closeHandle(handle);
        }
    }();
    for (const char* name : fileNames)
        if (dir.exists(name)) outcome.files[name] = dir.read(name);
    for (const char* name : {"sub/link.txt", "chain.txt"}) {
        char target[256];
        const ssize_t length = ::readlink(name, target, sizeof target);
        outcome.links += std::string(name) + " -> " + (length < 0 ? "?" : std::string(target, length)) + "; ";
    }
    return outcome;
}

// The sequences the sweep runs: undisturbed, and with a scripted failure
// that reaches the calls only a failure makes.
struct Sequence {
    const char* name;
    Fault scripted;
};

const Sequence sequences[] = {
    {"task files", {}},
    // The file made where the links point cannot be examined: it is taken away.
    {"task files, the linked output not examined", {.entry = fd_filestat_getEntry, .at = 4}},
    // The second block of out.txt is passed on short: the file is cut back.
    {"task files, a short write", {.entry = fd_writeEntry, .at = 2, .shortWrite = true}},
};

Outcome runWith(const Fault& scripted, const Fault& swept) {
    injection = Injection{.scripted = scripted, .swept = swept};
    return runTask();
}

// Whole 256-byte blocks of the 600 bytes an output receives, all of them, or
// what the file held before.
bool heldAsAllowed(const std::string& bytes, const std::string* before) {
    if (before != nullptr && bytes == *before) return true;
    const std::string full = pattern(600);
    return (bytes.size() % 256 == 0 || bytes == full) && full.compare(0, bytes.size(), bytes) == 0;
}

// The calls whose failure no operation reports: a close, and what cleans up
// after a failure (taking a new file away again, cutting a short write back).
bool quiet(int entry) { return entry == fd_closeEntry || injection.sweptAfterScripted; }

void expectSwept(const Outcome& got, const Outcome& base, const Fault& fault, const std::string& what) {
    ASSERT_GT(injection.sweptHits, 0) << what << ": the call was not made";
    EXPECT_EQ(got.links, base.links) << what << ": a link changed";
    EXPECT_EQ(got.files.at("in.txt"), input) << what << ": the input changed";
    if (fault.error == __WASI_ERRNO_INTR || quiet(fault.entry)) {
        EXPECT_EQ(got.code, base.code) << what;
        EXPECT_EQ(got.read, base.read) << what;
        if (fault.error == __WASI_ERRNO_INTR) {
            EXPECT_EQ(got.steps, base.steps) << what;
            EXPECT_EQ(got.files, base.files) << what;
        }
        // What the failed open made stays only when it cannot be taken away.
        for (const auto& [name, bytes] : got.files)
            if (base.files.count(name) == 0)
                EXPECT_TRUE(injection.sweptAfterScripted && bytes.empty()) << what << ": " << name << " was left";
        return;
    }
    // The lookup finds no folder for the path: its directory is not there.
    const std::uint16_t code = fault.entry == find_relpathEntry ? 3 : fault.entry == fd_writeEntry ? 101 : 161;
    EXPECT_EQ(got.code, code) << what;
    for (const auto& [name, bytes] : got.files) {
        if (name == "in.txt") continue;
        EXPECT_TRUE(heldAsAllowed(bytes, name == "out.txt" ? &oldOutput : nullptr))
            << what << ": " << name << " holds " << bytes.size() << " bytes, not whole blocks of its output";
        if (name != "out.txt") {
            EXPECT_NE(got.steps.back(), "open " + (name == "target.txt" ? std::string("sub/link.txt") : name) + " " +
                                            std::to_string(code))
                << what << ": the failed open left " << name;
        }
    }
    EXPECT_EQ(got.files.count("out.txt"), 1u) << what << ": out.txt is gone";
}

TEST_F(WasiSystemCallFailures, AnUndisturbedRunWritesEveryOutput) {
    const Outcome clean = runWith({}, {});
    EXPECT_EQ(clean.code, 0) << ::testing::PrintToString(clean.steps);
    EXPECT_EQ(clean.read, input);
    for (const char* name : {"out.txt", "new.txt", "target.txt"}) EXPECT_EQ(clean.files.at(name), pattern(600)) << name;
    EXPECT_EQ(clean.links, "sub/link.txt -> ../chain.txt; chain.txt -> target.txt; ");
}

TEST_F(WasiSystemCallFailures, EveryCallOfEveryEntryFailedInTurn) {
    std::array<bool, entryCount> failedSomewhere{};
    for (const Sequence& sequence : sequences) {
        const Outcome base = runWith(sequence.scripted, {});
        const auto calls = injection.calls;
        if (sequence.scripted.entry >= 0) {
            ASSERT_NE(base.code, 0) << sequence.name << ": the scripted failure was no failure";
        }
        for (int entry = 0; entry < entryCount; ++entry) {
            for (int n = 1; n <= calls[entry]; ++n) {
                const std::string call = std::string(sequence.name) + ": " + systemCallNames[entry] + " call " +
                                         std::to_string(n) + " of " + std::to_string(calls[entry]);
                const struct {
                    const char* how;
                    __wasi_errno_t error;
                    bool persistent;
                } failures[] = {{"interrupted", __WASI_ERRNO_INTR, false},
                                {"failing once", __WASI_ERRNO_IO, false},
                                {"failing from then on", __WASI_ERRNO_IO, true}};
                for (const auto& failure : failures) {
                    // The C library's lookup is no call to the host: nothing interrupts it.
                    if (entry == find_relpathEntry && failure.error == __WASI_ERRNO_INTR) continue;
                    const Fault fault{
                        .entry = entry, .at = n, .error = failure.error, .persistent = failure.persistent};
                    const Outcome got = runWith(sequence.scripted, fault);
                    expectSwept(got, base, fault, call + " " + failure.how);
                    failedSomewhere[entry] = true;
                }
            }
        }
    }
    for (int entry = 0; entry < entryCount; ++entry)
        EXPECT_TRUE(failedSomewhere[entry]) << systemCallNames[entry] << ": no sequence makes this call";
}

TEST_F(WasiSystemCallFailures, AShortWriteIsCutBackToTheBlocksBeforeIt) {
    for (int n = 1; n <= 9; ++n) {
        const Outcome failed = runWith({}, {.entry = fd_writeEntry, .at = n, .shortWrite = true});
        const std::string what = "write " + std::to_string(n) + " short";
        EXPECT_EQ(failed.code, 101) << what;
        for (const auto& [name, bytes] : failed.files)
            if (name != "in.txt")
                EXPECT_TRUE(heldAsAllowed(bytes, name == "out.txt" ? &oldOutput : nullptr))
                    << what << ": " << name << " holds " << bytes.size() << " bytes";
        EXPECT_EQ(injection.calls[fd_filestat_set_sizeEntry], 2) << what << ": emptying out.txt, then the cut";
    }
}

TEST_F(WasiSystemCallFailures, ErrorsGiveTheirCodes) {
    // The WASI error of a call that keeps failing decides the code, by the
    // one mapping; an error no rule names gives the number Linux gives it.
    const struct {
        __wasi_errno_t error;
        std::uint16_t reading, creating;
    } errors[] = {
        {__WASI_ERRNO_NOENT, 2, 3},    {__WASI_ERRNO_NOTDIR, 3, 3},        {__WASI_ERRNO_ACCES, 5, 5},
        {__WASI_ERRNO_ISDIR, 5, 5},    {__WASI_ERRNO_NOTCAPABLE, 5, 5},    {__WASI_ERRNO_MFILE, 4, 4},
        {__WASI_ERRNO_BADF, 6, 6},     {__WASI_ERRNO_NOSPC, 101, 101},     {__WASI_ERRNO_ROFS, 150, 150},
        {__WASI_ERRNO_NXIO, 152, 152}, {__WASI_ERRNO_IO, 161, 161},        {__WASI_ERRNO_INVAL, 22, 22},
        {__WASI_ERRNO_LOOP, 40, 40},   {__WASI_ERRNO_NAMETOOLONG, 36, 36}, {__WASI_ERRNO_NOMEM, 12, 12},
        {__WASI_ERRNO_XDEV, 18, 18},   {__WASI_ERRNO_2BIG, 7, 7},          {1000, 255, 255},
    };
    for (const auto& [error, reading, creating] : errors) {
        EXPECT_EQ(platform::wasi::codeFromErrno(error), reading) << "errno " << error;
        EXPECT_EQ(platform::wasi::codeFromErrno(error, true), creating) << "errno " << error << ", creating";
        const Outcome failed = runWith({}, {.entry = path_openEntry, .at = 1, .error = error, .persistent = true});
        EXPECT_EQ(failed.code, reading) << "the input's open failing with errno " << error;
    }
}

}  // namespace
