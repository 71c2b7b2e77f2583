// The Windows programs under wine: the exceptions that only 32-bit Windows
// code raises, each giving its run-time error through the filter, Ctrl-C at
// every moment of a run, and the places where wine differs from Windows,
// checked as wine behaves.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "task_files.h"
#include "wine.h"

namespace blackbox {
namespace {

struct FaultRow {
    std::string op;
    int code;
};

void PrintTo(const FaultRow& row, std::ostream* os) { *os << "taskio-probe " << row.op; }

class Win32Fault : public ::testing::TestWithParam<FaultRow> {};

TEST_P(Win32Fault, EndsWithItsCodeAndTheReport) {
    const FaultRow& row = GetParam();
    const Folder before = {{probeIn, file("1 2 3 4")}};
    TestFolder folder;
    folder.populate(before);
    Outcome outcome = runIn(folder, {programPath("taskio-probe"), row.op});
    ASSERT_NO_FATAL_FAILURE(expectEnded(outcome, row.code, row.code));
    EXPECT_EQ(shown(outcome.err), "") << "standard error";
    expectFolder(folder, before, {});
}

INSTANTIATE_TEST_SUITE_P(Exceptions, Win32Fault,
                         ::testing::Values(FaultRow{"into", 215}, FaultRow{"bound", 201}, FaultRow{"hlt", 218},
                                           FaultRow{"int3", 255}, FaultRow{"raise-error", 217},
                                           FaultRow{"raise-info", 255}, FaultRow{"sse-sqrt", 217}),
                         [](const ::testing::TestParamInfo<FaultRow>& info) {
                             std::string name = info.param.op;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

// ---- Ctrl-C at every moment -------------------------------------------
//
// Under wine a Ctrl-C is SIGINT to the wine process, which starts a thread
// for it: the program's console control handler runs there a millisecond or
// two after the signal (wine::differences::sigintBeforeWineCatchesIt). Each
// row sends it many times, at random moments spread around the one it names,
// and every run must end as the run itself ends, or with 217 and the report:
// never by a signal, with another status, or not at all.

using Clock = std::chrono::steady_clock;

// Enough tries at one moment to meet a failure that one try in thirty
// meets with a chance of more than 99 in 100.
constexpr int tries = 150;

// Waits until the moment, without the scheduler's slack.
void spinUntil(Clock::time_point moment) {
    while (Clock::now() < moment) {
    }
}

// Waits, for ten seconds at most, until the condition holds.
template <class Condition>
bool awaitCondition(Condition condition) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!condition())
        if (Clock::now() > deadline) return false;
    return true;
}

void interrupt(pid_t pid) { ::kill(pid, SIGINT); }

// How the tries of a row ended: a count for each allowed ending, and for
// each other one.
struct Tally {
    int ownResult = 0, interrupted = 0;
    std::map<std::string, int> others;
    std::vector<std::uint32_t> failureAddresses;  // of the reports of 217
};

std::ostream& operator<<(std::ostream& os, const Tally& tally) {
    os << tally.interrupted << " with 217 and the report, " << tally.ownResult << " as the run itself ends";
    for (const auto& [ending, count] : tally.others) os << ", " << count << " " << ending;
    return os;
}

// How the run ends by itself: its status, with no report, and what its
// output then holds.
struct OwnEnding {
    int status;
    std::string output;
};

// Checks one try's ending against the two allowed, and counts it: the run's
// own, or 217 with the report and the output in one of the states it may be
// in then.
void tallyEnding(Tally& tally, const Outcome& outcome, const std::optional<OwnEnding>& own,
                 const std::string& outputNow, const std::vector<std::string>& outputsOn217, const std::string& what) {
    auto other = [&](const std::string& ending) {
        ++tally.others[ending];
        ADD_FAILURE() << what << ": " << ending << ", standard output \"" << shown(outcome.out) << "\", the output \""
                      << shown(outputNow) << "\"";
    };
    if (!outcome.exited) return other("ended by signal " + std::to_string(outcome.signal));
    EXPECT_EQ(shown(outcome.err), "") << what << ": standard error";
    auto report = parseReport(outcome.out);
    if (own && outcome.status == own->status && outcome.out.empty()) {
        if (outputNow != own->output)
            return other("with status " + std::to_string(outcome.status) + " but another output");
        ++tally.ownResult;
    } else if (outcome.status == 217 && report && report->code == 217) {
        if (std::find(outputsOn217.begin(), outputsOn217.end(), outputNow) == outputsOn217.end())
            return other("with 217 but another output");
        ++tally.interrupted;
        tally.failureAddresses.push_back(report->failureAddress);
    } else {
        other("with status " + std::to_string(outcome.status));
    }
}

// The output file's bytes, or a mark that it is missing.
const std::string missingFile = "(missing)";
std::string outputOf(const TestFolder& folder, const std::string& name) {
    return readFile(folder.inWork(name)).value_or(missingFile);
}

// The functions addr2line names for each address of the program, innermost
// inlined first.
std::vector<std::vector<std::string>> functionsAt(const std::string& program,
                                                  const std::vector<std::uint32_t>& addresses) {
    auto addr2line = installedAddressTool();
    std::vector<std::vector<std::string>> functions;
    if (!addr2line || addresses.empty()) return functions;
    std::vector<std::string> command = {*addr2line, "-a", "-f", "-i", "-e", program};
    for (std::uint32_t address : addresses) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", address);
        command.push_back(hex);
    }
    TestFolder folder;
    Outcome outcome = runIn(folder, command);
    // Each address, then a function and its file and line for each frame.
    std::stringstream text(outcome.out);
    std::size_t line = 0;
    for (std::string words; std::getline(text, words); ++line) {
        if (words.rfind("0x", 0) == 0) {
            functions.emplace_back();
            line = 0;
        } else if (!functions.empty() && line % 2 == 1) {
            functions.back().push_back(words);
        }
    }
    return functions;
}

// The function and source line addr2line names for an address of the program.
std::vector<std::string> placeOf(const std::string& program, std::uint32_t address) {
    auto addr2line = installedAddressTool();
    if (!addr2line) return {};
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", address);
    TestFolder folder;
    Outcome outcome = runIn(folder, {*addr2line, "-f", "-e", program, hex});
    std::vector<std::string> lines;
    std::stringstream text(outcome.out);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

// Every report's failure address names a function of the program, not an
// address inside a system library: where the main thread was, or where it
// called into the system.
void expectAddressesInTheProgram(const std::string& program, const Tally& tally) {
    if (!installedAddressTool()) return;
    const auto functions = functionsAt(program, tally.failureAddresses);
    ASSERT_EQ(functions.size(), tally.failureAddresses.size());
    for (std::size_t i = 0; i < functions.size(); ++i)
        EXPECT_TRUE(!functions[i].empty() && functions[i][0] != "??")
            << "the failure address " << std::hex << tally.failureAddresses[i] << " names no function of " << program;
}

// schools-nodedup-early reading a FIFO as schools.in: it creates schools.out
// before it reads, and then waits in the read for the writer.
struct FifoRun {
    TestFolder folder;
    int writer = -1;

    FifoRun() {
        folder.populate({});
        const std::string fifo = folder.inWork(schoolsIn);
        if (::mkfifo(fifo.c_str(), 0644) != 0) ADD_FAILURE() << "mkfifo " << fifo;
        writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    }
    ~FifoRun() { finishInput(); }
    void finishInput() {
        if (writer < 0) return;
        ::close(writer);
        writer = -1;
    }
    void writeInput(const std::string& bytes) {
        if (::write(writer, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) ADD_FAILURE() << "write";
        finishInput();
    }

    // Runs the program; once it waits in the read, the action has the
    // program's process id.
    Outcome run(const std::function<void(pid_t)>& whileReading) {
        const std::string out = folder.inWork(schoolsOut);
        RunOptions options{.stdoutThroughPipe = true};
        options.whileRunning = [&](pid_t pid) {
            if (!awaitCondition([&] { return ::access(out.c_str(), F_OK) == 0; })) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // into the read
            whileReading(pid);
        };
        Outcome outcome = runIn(folder, {programPath("schools-nodedup-early")}, options);
        finishInput();
        struct stat status;
        EXPECT_TRUE(::lstat(folder.inWork(schoolsIn).c_str(), &status) == 0 && S_ISFIFO(status.st_mode))
            << "schools.in is no longer the FIFO";
        return outcome;
    }
};

const std::string schoolsInput = "3\r\n11 x\r\n12\r\n11\r\n";

// Ctrl-Cs sent from `earliest` to `latest` after the writer writes the
// input and closes (before it, when negative), one try at each moment.
Tally ctrlCAroundTheInput(std::chrono::microseconds earliest, std::chrono::microseconds latest) {
    FifoRun clean;
    const Outcome cleanRun = clean.run([&](pid_t) { clean.writeInput(schoolsInput); });
    EXPECT_EQ(cleanRun.status, 0) << shown(cleanRun.out);
    const OwnEnding own{cleanRun.status, outputOf(clean.folder, schoolsOut)};
    Tally tally;
    std::mt19937 random(19);
    std::uniform_int_distribution<long> spread(earliest.count(), latest.count());
    for (int i = 0; i < tries; ++i) {
        const std::chrono::microseconds offset(spread(random));
        FifoRun fifo;
        const Outcome outcome = fifo.run([&](pid_t pid) {
            const auto written = Clock::now() + std::max(-offset, std::chrono::microseconds(0));
            if (offset.count() < 0) interrupt(pid);
            spinUntil(written);
            fifo.writeInput(schoolsInput);
            spinUntil(written + offset);
            if (offset.count() >= 0) interrupt(pid);
        });
        std::ostringstream what;
        what << "a Ctrl-C " << offset.count() << " us after the input";
        tallyEnding(tally, outcome, own, outputOf(fifo.folder, schoolsOut), {"", own.output}, what.str());
    }
    return tally;
}

TEST(Win32CtrlC, WhileAReadWaitsEndsTheRunAtOnceWithTheReport) {
    // No input ever comes: the run can only end by the Ctrl-C, reported at
    // the program's call into the system (the report's third line, as
    // always, in the C start-up).
    Tally tally;
    std::mt19937 random(17);
    std::uniform_int_distribution<int> delay(0, 3000);
    for (int i = 0; i < tries; ++i) {
        FifoRun fifo;
        const int after = delay(random);
        const Outcome outcome = fifo.run([&](pid_t pid) {
            std::this_thread::sleep_for(std::chrono::microseconds(after));
            interrupt(pid);
        });
        tallyEnding(tally, outcome, std::nullopt, outputOf(fifo.folder, schoolsOut), {""},
                    "a Ctrl-C " + std::to_string(after) + " us into the read");
        if (i == 0 && installedAddressTool()) {
            auto report = parseReport(outcome.out);
            ASSERT_TRUE(report);
            auto frame = placeOf(programPath("schools-nodedup-early"), report->frameAddress);
            ASSERT_FALSE(frame.empty());
            EXPECT_EQ(frame[0], wine::startUpFunction());
        }
    }
    std::cout << "[ Ctrl-C   ] while a read waits, " << tries << " tries: " << tally << "\n";
    expectAddressesInTheProgram(programPath("schools-nodedup-early"), tally);
}

TEST(Win32CtrlC, AsAReadEndsEndsAsTheRunDoesOrWith217) {
    // The handler meets the waiting read, its end, or the work after it.
    const Tally tally = ctrlCAroundTheInput(std::chrono::microseconds(-3000), std::chrono::microseconds(-1000));
    std::cout << "[ Ctrl-C   ] as a read ends, " << tries << " tries: " << tally << "\n";
    expectAddressesInTheProgram(programPath("schools-nodedup-early"), tally);
}

TEST(Win32CtrlC, AsTheRunEndsEndsAsTheRunDoesOrWith217) {
    // The handler meets the run's last work, its exit, or comes after it.
    // A signal in the last microseconds of the run can still start wine's
    // thread as the process ends (wine::differences::threadStartingAtTheEndFaults):
    // about once in some tens of thousands of tries like these.
    const Tally tally = ctrlCAroundTheInput(std::chrono::microseconds(-1000), std::chrono::microseconds(1000));
    std::cout << "[ Ctrl-C   ] as the run ends, " << tries << " tries: " << tally << "\n";
    expectAddressesInTheProgram(programPath("schools-nodedup-early"), tally);
}

// Whether wine has put its SIGINT handler in place in the process: before
// that, SIGINT ends wine itself (wine::differences::sigintBeforeWineCatchesIt).
bool catchesSigint(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
    return true;  // gone: the signal finds nothing
}

TEST(Win32CtrlC, InTheFirstMomentsEndsWith217AtTheStartUpOrAsTheRunDoes) {
    // From the moment wine catches SIGINT, through the loading of the image,
    // the C start-up and the layer's, into the run's work: a Ctrl-C before
    // the start-up is done is reported at the start-up's call, once it is.
    const std::string program = programPath("pobeda");
    const Folder before = {{pobedaIn, file("1 2 3 4")}};
    TestFolder clean;
    clean.populate(before);
    const Outcome cleanRun = runIn(clean, {program});
    ASSERT_EQ(cleanRun.status, 0);
    const OwnEnding own{cleanRun.status, outputOf(clean, pobedaOut)};
    Tally tally;
    std::mt19937 random(23);
    std::uniform_int_distribution<int> delay(0, 15000);
    for (int i = 0; i < tries; ++i) {
        TestFolder folder;
        folder.populate(before);
        const int after = delay(random);
        RunOptions options;
        options.whileRunning = [&](pid_t pid) {
            if (!awaitCondition([&] { return catchesSigint(pid); })) return;
            std::this_thread::sleep_for(std::chrono::microseconds(after));
            interrupt(pid);
        };
        const Outcome outcome = runIn(folder, {program}, options);
        tallyEnding(tally, outcome, own, outputOf(folder, pobedaOut), {missingFile, "", own.output},
                    "a Ctrl-C " + std::to_string(after) + " us after wine caught SIGINT");
    }
    std::cout << "[ Ctrl-C   ] in the first moments, " << tries << " tries: " << tally << "\n";
    expectAddressesInTheProgram(program, tally);
    // The start-up's call is the instruction before the address reported.
    if (!installedAddressTool()) return;
    std::vector<std::uint32_t> calls;
    for (std::uint32_t address : tally.failureAddresses) calls.push_back(address - 1);
    int atStartUp = 0;
    for (const auto& functions : functionsAt(program, calls))
        if (!functions.empty() && functions[0] == "_ZN6taskio10frameStartEv") ++atStartUp;
    std::cout << "[ Ctrl-C   ] reported at the start-up's call: " << atStartUp << "\n";
    EXPECT_GT(atStartUp, 0) << "no Ctrl-C came before the start-up was done";
}

TEST(WineDifference, RootEmptiesAReadOnlyOutputAndWritesIt) {
    // wine::differences::readOnlyFileAsRoot: Windows ends this run with 5.
    if (::geteuid() != 0) GTEST_SKIP() << "only root may write a read-only file";
    const Folder before = {{pobedaIn, file("1 2 3 4")}, {pobedaOut, readOnly("old answer")}};
    TestFolder folder;
    folder.populate(before);
    Outcome outcome = runIn(folder, {programPath("pobeda")});
    EXPECT_EQ(outcome.status, 0) << wine::differences::readOnlyFileAsRoot;
    EXPECT_EQ(shown(outcome.out), "");
    Entry answer = readOnly("         2");
    expectFolder(folder, before, {{pobedaOut, answer}});
}

TEST(WineDifference, AHiddenOrSystemOutputIsOverwritten) {
    // wine::differences::hiddenOrSystemOutputOverwritten: Windows ends these
    // runs with 5 and leaves pobeda.out as it was. wine keeps a file's DOS
    // attributes in this extended attribute, as a hexadecimal number.
    for (const char* attributes : {"0x2", "0x4"}) {
        const Folder before = {{pobedaIn, file("1 2 3 4")}, {pobedaOut, file("old answer")}};
        TestFolder folder;
        folder.populate(before);
        const std::string out = folder.inWork(pobedaOut);
        if (::setxattr(out.c_str(), "user.DOSATTRIB", attributes, std::strlen(attributes), 0) != 0)
            GTEST_SKIP() << "the test folder's file system keeps no user extended attributes";
        Outcome outcome = runIn(folder, {programPath("pobeda")});
        EXPECT_EQ(outcome.status, 0) << attributes << ": " << wine::differences::hiddenOrSystemOutputOverwritten;
        EXPECT_EQ(shown(outcome.out), "");
        expectFolder(folder, before, {{pobedaOut, file("         2")}});
    }
}

TEST(WineDifference, AnUnhandledControlCExceptionEndsTheRunWithStatus1) {
    // wine::differences::controlCExceptionEndsTheRun: the filter would
    // report 217. A Ctrl-C itself gives 217 (probe_ctrl_c_217).
    TestFolder folder;
    folder.populate({});
    Outcome outcome = runIn(folder, {programPath("taskio-probe"), "raise-ctrl-c"});
    ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.signal;
    EXPECT_EQ(outcome.status, 1) << wine::differences::controlCExceptionEndsTheRun;
    EXPECT_EQ(shown(outcome.out), "");
    expectFolder(folder, {}, {});
}

}  // namespace
}  // namespace blackbox
