// The Windows programs under wine: the exceptions that only 32-bit Windows
// code raises, each giving its run-time error through the filter,
// and the places where wine differs from Windows, checked as wine behaves.
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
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
