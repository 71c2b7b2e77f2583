#include "rows.h"

#include <cctype>

#include "emulator.h"

namespace blackbox {

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.program;
    for (const auto& arg : row.args) *os << " " << arg;
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

const std::string oldOutput = [] {
    std::string text;
    for (int i = 0; i < 30; ++i) text += "old line\r\n";
    return text;
}();

std::string crlfLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

const std::string sevenParticipants = "7\nIvanov\nPetrov\nSidorov\nA 1\nB 2\nC 1\nD\n";

namespace {

std::string distinctParticipantsEndedBy(const std::string& lineEnd) {
    std::string text = "32767" + lineEnd;
    for (int i = 0; i < 32767; ++i) text += std::to_string(i) + lineEnd;
    return text;
}

}  // namespace

const std::string& distinctParticipantsCrlf() {
    static const std::string input = distinctParticipantsEndedBy("\r\n");
    return input;
}

const std::string& distinctParticipantsLf() {
    static const std::string input = distinctParticipantsEndedBy("\n");
    return input;
}

const std::vector<std::string>& distinctAnswers() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> numbers = {"32767"};
        for (int i = 0; i < 32767; ++i) numbers.push_back(std::to_string(i));
        return numbers;
    }();
    return lines;
}

namespace {

// Runs the row's program in a fresh folder and checks all it leaves behind.
void expectRun(const Row& row, std::optional<rlim_t> addressSpace = {}) {
    if (auto reason = emulator::cannotRunProbe(row.args)) GTEST_SKIP() << *reason;
    TestFolder folder;
    folder.populate(row.before);
    if (row.unprivileged) folder.handToUnprivilegedUser();

    std::vector<std::string> command = {programPath(row.program)};
    command.insert(command.end(), row.args.begin(), row.args.end());
    Outcome outcome;
    {
        HeldFiles held(folder, row.held);
        outcome = runIn(folder, command,
                        {.unprivileged = row.unprivileged,
                         .addressSpaceLimit = addressSpace,
                         .interruptOnceExists = row.interrupt ? probeOut : ""});
    }

    ASSERT_NO_FATAL_FAILURE(expectEnded(outcome, row.status, row.report));
    EXPECT_EQ(shown(outcome.err), "") << "standard error";
    expectFolder(folder, row.before, row.changes);
}

}  // namespace

TEST_P(ProgramRun, LeavesStatusReportAndFiles) { expectRun(GetParam()); }

TEST_P(ProgramRunIn16MiB, LeavesStatusReportAndFiles) { expectRun(GetParam(), rlim_t{16} << 20); }

}  // namespace blackbox
