// The Windows programs under wine: the exceptions that only 32-bit Windows
// code raises, each giving its run-time error through the filter, Ctrl-C
// while the program waits inside a system call, and the places where wine
// differs from Windows, checked as wine behaves.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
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

TEST(Win32CtrlC, WhileAReadWaitsEndsTheRunAtOnceWithTheReport) {
    // schools.in is a FIFO whose writer never writes, so the read of the
    // count waits inside the system; schools-nodedup-early has created
    // schools.out before it, and is interrupted once that exists.
    if (!installedAddressTool()) GTEST_SKIP() << addressTool() << " is not installed";
    TestFolder folder;
    folder.populate({});
    const std::string fifo = folder.inWork(schoolsIn);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::string program = programPath("schools-nodedup-early");
    Outcome outcome = runIn(folder, {program}, {.stdoutThroughPipe = true, .interruptOnceExists = schoolsOut});
    ::close(writer);
    ASSERT_NO_FATAL_FAILURE(expectEnded(outcome, 217, 217));
    EXPECT_EQ(shown(outcome.err), "") << "standard error";
    EXPECT_EQ(readFile(folder.inWork(schoolsOut)), std::optional<std::string>(""));
    struct stat status;
    ASSERT_EQ(::lstat(fifo.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));

    // The failure address is the program's own code (where it called into
    // the system), never an address inside a system library.
    auto report = parseReport(outcome.out);
    ASSERT_TRUE(report);
    auto failure = placeOf(program, report->failureAddress);
    ASSERT_EQ(failure.size(), 2u) << shown(outcome.out);
    EXPECT_NE(failure[0], "??") << shown(outcome.out);
    EXPECT_TRUE(failure[1].find("/taskio/") != std::string::npos || failure[1].find("/schools/") != std::string::npos)
        << failure[0] << " at " << failure[1];
    auto frame = placeOf(program, report->frameAddress);
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(frame[0], wine::startUpFunction());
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
