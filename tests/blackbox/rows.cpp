#include "rows.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <set>

#include "emulator.h"
#include "wine.h"

namespace blackbox {

void PrintTo(const Row& row, std::ostream* os) {
    for (const auto& word : row.strace) *os << word << " ";
    *os << row.program;
    for (const auto& arg : row.args) *os << " " << arg;
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

namespace {

std::vector<RowFamily>& listedFamilies() {
    static std::vector<RowFamily> families;
    return families;
}

}  // namespace

const std::vector<RowFamily>& rowFamilies() { return listedFamilies(); }

bool listRowFamily(RowFamily family) {
    listedFamilies().push_back(family);
    return true;
}

TEST(ProgramList, EveryProgramOfTheBuildHasRowsOfItsOwn) {
    std::set<std::string> withRows;
    for (RowFamily family : rowFamilies())
        for (const Row& row : family()) withRows.insert(row.program);
    const std::vector<std::string> programs = taskPrograms();
    ASSERT_FALSE(programs.empty());
    for (const std::string& program : programs)
        EXPECT_EQ(withRows.count(program), 1u) << program << " is built, but no family of rows runs it";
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

// Whether the row fails a read or write of a task file: the calls a Windows
// program under wine makes on them itself (the wine server opens them).
bool injectsReadOrWrite(const Row& row) {
    for (const auto& word : row.strace)
        if (word.rfind("inject=read:", 0) == 0 || word.rfind("inject=write:", 0) == 0) return true;
    return false;
}

// Why the row cannot run where the programs under test run, if it cannot.
std::optional<std::string> cannotRun(const Row& row) {
    if (auto reason = emulator::cannotRunProbe(row.args)) return reason;
    if (!row.strace.empty() && !findTool("strace")) return "strace is not installed";
    if (emulator::runsModules()) {
        if (!row.strace.empty()) return emulator::wasiCannot::injectedSystemCalls;
        if (!row.held.empty()) return emulator::wasiCannot::refuseAHeldFile;
    }
    if (!wine::active()) return std::nullopt;
    if (!row.strace.empty() && !injectsReadOrWrite(row)) return wine::posixOnly::injectedSystemCalls;
    if (!row.options.blockedSignals.empty()) return wine::posixOnly::blockedSignals;
    if (!row.options.ignoredSignals.empty())
        return "a signal left ignored by the parent is a POSIX disposition; a Windows program has none";
    if (row.options.closedDescriptors.size() == 3) return wine::differences::closedStandardDescriptors;
    return std::nullopt;
}

}  // namespace

void expectRun(const Row& row, std::optional<rlim_t> addressSpace) {
    if (auto reason = cannotRun(row)) GTEST_SKIP() << *reason;
    ASSERT_FALSE(row.fails && (row.status != 0 || row.report)) << "a row gives its code by .fails or by .status";
    TestFolder folder;
    folder.populate(row.before);
    if (row.unprivileged) folder.handToUnprivilegedUser();

    std::vector<std::string> command;
    if (!row.strace.empty()) {
        command = {*findTool("strace"), "-f", "-o", folder.aside("strace.log")};
        for (const auto& word : row.strace)
            command.push_back(word.rfind('@', 0) == 0 ? folder.inWork(word.substr(1)) : word);
    }
    command.push_back(programPath(row.program));
    command.insert(command.end(), row.args.begin(), row.args.end());

    RunOptions options = row.options;
    options.unprivileged = options.unprivileged || row.unprivileged;
    if (addressSpace) options.addressSpaceLimit = addressSpace;
    if (row.interrupt) options.interruptOnceExists = probeOut;
    int brokenPipe[2] = {-1, -1};
    if (row.brokenPipe) {
        ASSERT_EQ(::pipe2(brokenPipe, O_CLOEXEC), 0);
        ::close(brokenPipe[0]);
        options.stdoutFd = brokenPipe[1];
    }
    Outcome outcome;
    {
        HeldFiles held(folder, row.held);
        outcome = runIn(folder, command, options);
    }
    if (brokenPipe[1] >= 0) ::close(brokenPipe[1]);

    ASSERT_NO_FATAL_FAILURE(expectEnded(outcome, row.fails.value_or(row.status), row.fails ? row.fails : row.report));
    if (row.strace.empty()) {
        EXPECT_EQ(shown(outcome.err), "") << "standard error";
    } else {
        std::string log = readFile(folder.aside("strace.log")).value_or("");
        EXPECT_NE(log.find("(INJECTED)"), std::string::npos) << "nothing was injected:\n" << log;
    }
    expectFolder(folder, row.before, row.changes, row.madeAndTakenAway);
}

TEST_P(ProgramRun, LeavesStatusReportAndFiles) { expectRun(GetParam()); }

TEST_P(ProgramRunIn16MiB, LeavesStatusReportAndFiles) { expectRun(GetParam(), rlim_t{16} << 20); }

}  // namespace blackbox
