/*
 * Runs a program once for a table row and compares what it leaves behind with what the row says.
 * expectRun drives this: a folder is filled from the row, commandOf and optionsOf build the
 * command line and the limits, runIn executes it, and then the exit, the output and the folder are
 * checked. Rows pass through runnableHere or sandboxable before they become tests, and both rest
 * on platformCannotShow, which expectRun asks again. Families of rows are listed during static
 * initialisation, and the ProgramList test walks that list later. Code that inserts words into a
 * command relies on commandIn putting the program and its arguments last.
 */
#include "rows.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <set>
#include <sstream>

#include "emulator.h"
#include "wine.h"

namespace blackbox {

void PrintTo(const Row& row, std::ostream* os) {
    for (const auto& word : row.strace) *os << word << " ";
    *os << row.program;
    for (const auto& arg : row.args) *os << " " << arg;
}

// GoogleTest takes only letters, digits and underscores here, so "text:300 wide" becomes
// "text_300_wide". Names within a family must still differ after this: "a-b" and "a b" would both
// give "a_b", and GoogleTest refuses duplicate names.
std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

namespace {

std::vector<RowFamily>& listedFamilies() {
    // Built on the first call, so a family listed from another file's static initialiser finds the
    // vector ready whatever the order of initialisation.
    static std::vector<RowFamily> families;
    return families;
}

}  // namespace

const std::vector<RowFamily>& rowFamilies() { return listedFamilies(); }

bool listRowFamily(RowFamily family) {
    listedFamilies().push_back(family);
    // The value carries no news; it lets PROGRAM_ROWS make the call as the initialiser of a
    // constant at namespace scope.
    return true;
}

TEST(ProgramList, EveryProgramOfTheBuildHasRowsOfItsOwn) {
    std::set<std::string> withRows;
    // The rows are first built here, in the test body, when the static strings they use exist. The
    // set folds the many rows of one program into one entry, so the count below is 0 or 1.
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

std::string probeText(int width) {
    // At most 255 letters are written and blanks in front make up the rest: width 300 gives 45
    // blanks and 255 letters, the last one 'u' (254 % 26 = 20), while width 10 gives "abcdefghij"
    // with no blank.
    int length = width > 255 ? 255 : width;
    std::string text(static_cast<std::size_t>(width - length), ' ');
    for (int i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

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
    // Built once, on first use, so that rows in other files can take it during their own
    // initialisation; the reference stays good until the program ends.
    static const std::string input = distinctParticipantsEndedBy("\r\n");
    return input;
}

const std::string& distinctParticipantsLf() {
    static const std::string input = distinctParticipantsEndedBy("\n");
    return input;
}

const std::vector<std::string>& distinctAnswers() {
    static const std::vector<std::string> lines = [] {
        // The count stands at index 0, so the number i is found at index i + 1.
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
    // rfind from position 0 tests for a prefix only. The colon belongs to it, so that
    // "inject=readv:" does not pass for a read.
    for (const auto& word : row.strace)
        if (word.rfind("inject=read:", 0) == 0 || word.rfind("inject=write:", 0) == 0) return true;
    return false;
}

// Why the platform of the programs under test cannot show the row, if it
// cannot.
std::optional<std::string> platformCannotShow(const Row& row) {
    // The first reason found is returned, and an empty optional means that the row can run.
    if (auto reason = emulator::cannotRunProbe(row.args)) return reason;
    if (auto reason = emulator::cannotHoldPending(row.options.pendingSignals)) return reason;
    if (emulator::runsModules()) {
        if (!row.strace.empty()) return emulator::wasiCannot::injectedSystemCalls;
        if (!row.held.empty()) return emulator::wasiCannot::refuseAHeldFile;
        // A link to another file of the folder: one file under two names.
        for (const auto& [name, entry] : row.before) {
            // The bytes of a symlink entry are looked up as the name of another entry: a link "b"
            // with bytes "a" counts when "a" is a plain file of the same folder, but not when "a"
            // is absent or is itself a link.
            auto target = row.before.find(entry.bytes);
            if (entry.kind == Entry::Kind::symlink && target != row.before.end() &&
                target->second.kind == Entry::Kind::file)
                return emulator::wasiCannot::refuseItsOwnInput;
        }
    }
    if (!wine::active()) return std::nullopt;
    if (!row.strace.empty() && !injectsReadOrWrite(row)) return wine::posixOnly::injectedSystemCalls;
    if (!row.options.blockedSignals.empty()) return wine::posixOnly::blockedSignals;
    if (!row.options.ignoredSignals.empty())
        return "a signal left ignored by the parent is a POSIX disposition; a Windows program has none";
    // Only the number is looked at: a row that closes one or two descriptors still runs under
    // wine.
    if (row.options.closedDescriptors.size() == 3) return wine::differences::closedStandardDescriptors;
    return std::nullopt;
}

// The names of the system calls the list allows.
std::set<std::string> allowedCalls() {
    std::set<std::string> names;
    // A list that cannot be read counts as empty, and then every call seen is reported as
    // unlisted.
    std::stringstream lines(readFile(SYSCALL_LIST).value_or(""));
    for (std::string line; std::getline(lines, line);) {
        std::stringstream words(line);
        std::string name;
        // Only the first word of a line counts. Blank lines yield no word, and lines whose first
        // word starts with '#' are passed over.
        if (words >> name && name[0] != '#') names.insert(name);
    }
    return names;
}

// The command of the row's run, with the sandbox and its list in front of
// the program when asked for.
std::vector<std::string> commandOf(const Row& row, const TestFolder& folder, bool sandboxed) {
    std::vector<std::string> command = commandIn(folder, row.strace, row.program, row.args);
    // The program stands just before its arguments, at end - 1 - args.size(): with two arguments
    // that is end - 3. The launcher and its list go in there, hence behind any strace words, and
    // strace then starts the launcher.
    if (sandboxed)
        command.insert(command.end() - 1 - static_cast<long>(row.args.size()), {SANDBOX_LAUNCHER, SYSCALL_LIST});
    return command;
}

RunOptions optionsOf(const Row& row, RunKind kind) {
    RunOptions options = row.options;
    options.unprivileged = options.unprivileged || row.unprivileged;
    // 16 << 20 is 16777216 bytes; it replaces a limit the row may have set itself.
    if (kind == RunKind::in16MiB) options.addressSpaceLimit = rlim_t{16} << 20;
    if (row.interrupt) options.interruptOnceExists = probeOut;
    return options;
}

// The calls the row's program makes that the list does not allow: the row
// run again without the filter, under strace, in a fresh folder.
std::string unlistedCalls(const Row& row) {
    auto strace = findTool("strace");
    if (!strace) return "(strace is not installed to name the call)";
    // The first run may have changed its folder, so the second starts from the row's own entries
    // again.
    TestFolder folder;
    folder.populate(row.before);
    if (row.unprivileged) folder.handToUnprivilegedUser();
    std::vector<std::string> command = commandOf(row, folder, false);
    if (row.strace.empty()) {
        // With -f and -o strace begins each line with the pid, which the parsing below expects;
        // -qq leaves out its messages on attaching and exit. A row with strace words already has
        // -f and the same log from commandIn.
        command.insert(command.begin(), {*strace, "-f", "-qq", "-o", folder.aside("strace.log")});
    } else {
        // Every call the row's paths see, not only those its strace shows:
        // strace takes the last set of calls to trace.
        command.insert(command.end() - 1 - static_cast<long>(row.args.size()), {"-e", "trace=all"});
    }
    HeldFiles held(folder, row.held);
    runIn(folder, command, optionsOf(row, RunKind::plain));
    const std::set<std::string> allowed = allowedCalls();
    std::set<std::string> unlisted;
    std::stringstream log(readFile(folder.aside("strace.log")).value_or(""));
    for (std::string line; std::getline(log, line);) {
        // "PID name(arguments) = result": the pid, blanks, the call's name.
        std::size_t start = line.find_first_not_of(' ', line.find(' '));
        // From "1234  openat(AT_FDCWD, ...) = 3" this takes "openat". Exit lines have no
        // parenthesis and are skipped, and resumed calls begin with '<', which the test for a
        // letter drops.
        std::size_t open = line.find('(', start);
        if (start == std::string::npos || open == std::string::npos) continue;
        std::string name = line.substr(start, open - start);
        if (!name.empty() && std::isalpha(static_cast<unsigned char>(name[0])) && allowed.count(name) == 0)
            unlisted.insert(name);
    }
    std::string names;
    for (const auto& name : unlisted) names += (names.empty() ? "" : ", ") + name;
    return names.empty() ? "none seen when the row runs again unconfined under strace (its file-size limit or its "
                           "strace's path filter may keep the call from the log)"
                         : names;
}

}  // namespace

// For "read", "schools.in", "EIO" and 2 the last word is "inject=read:error=EIO:when=2", the form
// that injectsReadOrWrite looks for. The path with "@" in front is made absolute later by
// commandIn.
std::vector<std::string> inject(const std::string& call, const std::string& path, const std::string& error, int when) {
    // The path as the open names it, and as the descriptor's path for the
    // calls on it.
    return {"-P", path,
            "-P", "@" + path,
            "-e", "trace=" + call,
            "-e", "inject=" + call + ":error=" + error + ":when=" + std::to_string(when)};
}

std::vector<std::string> commandIn(const TestFolder& folder, const std::vector<std::string>& strace,
                                   const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> command;
    if (!strace.empty()) {
        // strace must be installed when words are given, since the result is dereferenced at once;
        // expectRun and unlistedCalls look for it first.
        command = {*findTool("strace"), "-f", "-o", folder.aside("strace.log")};
        for (const auto& word : strace)
            command.push_back(word.rfind('@', 0) == 0 ? folder.inWork(word.substr(1)) : word);
    }
    command.push_back(programPath(program));
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

std::vector<Row> runnableHere(const std::vector<Row>& rows) {
    std::vector<Row> runnable;
    // Rows are dropped before the tests are made, so they do not show up as skipped. The order is
    // kept.
    for (const Row& row : rows)
        if (!platformCannotShow(row)) runnable.push_back(row);
    return runnable;
}

std::vector<Row> sandboxable(const std::vector<Row>& rows) {
    std::vector<Row> inSandbox;
    if (wine::active() || emulator::active() || !SANDBOX_APPLIES) return inSandbox;
    const std::vector<std::string> programs = taskPrograms();
    for (const Row& row : runnableHere(rows))
        if (std::find(programs.begin(), programs.end(), row.program) != programs.end()) inSandbox.push_back(row);
    return inSandbox;
}

void expectRun(const Row& row, RunKind kind) {
    // runnableHere should have dropped such a row, so reaching this point is a failure and not a
    // skip.
    if (auto reason = platformCannotShow(row)) FAIL() << "a row that cannot run here, made a test: " << *reason;
    if (!row.strace.empty() && !findTool("strace")) GTEST_SKIP() << "strace is not installed";
    if (kind == RunKind::sandboxed && std::string(SANDBOX_LAUNCHER).empty())
        GTEST_SKIP() << "libseccomp-dev is not installed: the sandbox launcher is not built";
    ASSERT_FALSE(row.fails && (row.status != 0 || row.report)) << "a row gives its code by .fails or by .status";
    TestFolder folder;
    folder.populate(row.before);
    if (row.unprivileged) folder.handToUnprivilegedUser();

    const std::vector<std::string> command = commandOf(row, folder, kind == RunKind::sandboxed);
    RunOptions options = optionsOf(row, kind);
    // -1 marks that no pipe was made, which the close after the run tests.
    int brokenPipe[2] = {-1, -1};
    if (row.brokenPipe) {
        // The read end is closed before the program starts, so its first write finds no reader.
        // O_CLOEXEC keeps these descriptors themselves from staying open in an executed program.
        ASSERT_EQ(::pipe2(brokenPipe, O_CLOEXEC), 0);
        ::close(brokenPipe[0]);
        options.stdoutFd = brokenPipe[1];
    }
    Outcome outcome;
    {
        // The block ends the life of the held files right after the run, before the folder is
        // checked.
        HeldFiles held(folder, row.held);
        outcome = runIn(folder, command, options);
    }
    // Closed ahead of the checks, as a failing one returns from the function.
    if (brokenPipe[1] >= 0) ::close(brokenPipe[1]);

    // SIGSYS is how a seccomp filter kills. It is tested before the general check of the ending so
    // that the message can name the call; the second run happens only in this case.
    if (kind == RunKind::sandboxed && !outcome.exited && outcome.signal == SIGSYS)
        FAIL() << row.program << " made a system call that " << SYSCALL_LIST
               << " does not list, and the sandbox killed it: " << unlistedCalls(row);
    // `.fails = 207` asks for status 207 and report 207; otherwise `.status` and `.report` are
    // used. The macro is needed because a fatal failure inside expectEnded returns only from
    // there.
    ASSERT_NO_FATAL_FAILURE(expectEnded(outcome, row.fails.value_or(row.status), row.fails ? row.fails : row.report));
    if (row.strace.empty()) {
        EXPECT_EQ(shown(outcome.err), "") << "standard error";
    } else {
        // strace marks the calls it tampers with. Without this check a `when` beyond the number of
        // calls made would leave the row testing an ordinary run.
        std::string log = readFile(folder.aside("strace.log")).value_or("");
        EXPECT_NE(log.find("(INJECTED)"), std::string::npos) << "nothing was injected:\n" << log;
    }
    expectFolder(folder, row.before, row.changes, row.madeAndTakenAway);
}

TEST_P(ProgramRun, LeavesStatusReportAndFiles) { expectRun(GetParam()); }

TEST_P(ProgramRunIn16MiB, LeavesStatusReportAndFiles) { expectRun(GetParam(), RunKind::in16MiB); }

TEST_P(FixedImageSandboxedRun, LeavesStatusReportAndFiles) { expectRun(GetParam(), RunKind::sandboxed); }
// Where the programs run under wine or qemu, no row runs in the sandbox.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FixedImageSandboxedRun);

}  // namespace blackbox
