// The run-time error report across runs: one return point of the main
// routine per program, one failure point per failing step, the same report on
// every run, what the addresses name in the executable, and how the report
// reaches standard output when it is a file, a terminal or a full device.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "emulator.h"
#include "harness.h"
#include "rows.h"
#include "task_files.h"
#include "wine.h"

namespace blackbox {
namespace {

// A program failing at one of its failing steps: the step of its main
// routine and the layer's operation in it whose check, or whose trap, ends
// the run. Failures at the same step and operation are reported at the same
// point, failures elsewhere at different points, and every failure of a
// program shows the same frame line.
struct FailurePoint {
    std::string program;
    std::string step;       // the step's function
    std::string operation;  // the layer's call in it that fails
    std::string name;
    Folder files;
    int code;
    // strace words that fail a call of the run, as a row's are.
    std::vector<std::string> strace{};
};

const std::vector<FailurePoint>& failurePoints() {
    // wine::differences::readErrorIsNotReady
    static const int readFault = wine::active() ? 152 : 161;
    // A count alone on a line longer than a block, and participant lines
    // that reach into the second and the third block.
    static const std::string longCountLine = "1" + std::string(300, ' ') + "\n7\n";
    static const std::string intoSecondBlock = "1\n" + std::string(300, 'x') + "\n";
    static const std::string intoThirdBlock = "1\n" + std::string(600, 'x') + "\n";
    // "schools.out" fills its first block with the end of the one number's
    // text, or exactly with it, so that the line end after it overflows.
    static const std::string numberPastTheBlock = "1\n" + std::string(254, '7') + "\n";
    static const std::string numberFillingTheBlock = "1\n" + std::string(253, '7') + "\n";
    static const std::vector<FailurePoint> points = {
        {"pobeda", "openInputFile", "openInput", "missing input", {}, 2},
        {"pobeda", "openInputFile", "openInput", "input a directory", {{pobedaIn, directory()}}, 5},
        {"pobeda", "readNumbers", "readInteger", "malformed first token", {{pobedaIn, file("12abc 1 1 1")}}, 106},
        {"pobeda", "readNumbers", "readInteger", "malformed fourth token", {{pobedaIn, file("1 1 1 12abc")}}, 106},
        {"pobeda", "takeRoot", "squareRoot", "negative sum", {{pobedaIn, file("3 -2 5 1")}}, 207},
        {"pobeda",
         "createOutputFile",
         "openOutput",
         "output a directory",
         {{pobedaIn, file("1 2 3 4")}, {pobedaOut, directory()}},
         5},
        {"pobeda",
         "writeAnswer",
         "writeReal",
         "output a full device",
         {{pobedaIn, file("1 2 3 4")}, {pobedaOut, symlinkTo("/dev/full")}},
         101},
        {"pobeda",
         "closeOutputFile",
         "closeFile",
         "the tail's write fails",
         {{pobedaIn, file("1 2 3 4")}},
         101,
         inject("write", pobedaOut, "EIO", 1)},
        {"schools", "openInputFile", "openInput", "missing input", {}, 2},
        {"schools", "openInputFile", "openInput", "input a directory", {{schoolsIn, directory()}}, 5},
        {"schools", "readCountWithoutSkipping", "readInteger", "count a word", {{schoolsIn, file("abc\n1\n")}}, 106},
        {"schools",
         "readCountWithoutSkipping",
         "readInteger",
         "count beyond 32 bits",
         {{schoolsIn, file("2147483648\n1\n")}},
         106},
        {"schools",
         "readCount",
         "skipLine",
         "the count line's second block fails",
         {{schoolsIn, file(longCountLine)}},
         readFault,
         inject("read", schoolsIn, "EIO", 2)},
        {"schools",
         "readParticipantLines",
         "readLine",
         "a participant line's second block fails",
         {{schoolsIn, file(intoSecondBlock)}},
         readFault,
         inject("read", schoolsIn, "EIO", 2)},
        {"schools",
         "readParticipantLines",
         "skipLine",
         "the block past a participant line's first 255 bytes fails",
         {{schoolsIn, file(intoThirdBlock)}},
         readFault,
         inject("read", schoolsIn, "EIO", 3)},
        {"schools",
         "createOutputFile",
         "openOutput",
         "output a directory",
         {{schoolsIn, file("1\n7\n")}, {schoolsOut, directory()}},
         5},
        {"schools",
         "writeCountAndNumbers",
         "writeInteger",
         "output a full device",
         {{schoolsIn, file("1\n7\n")}, {schoolsOut, symlinkTo("/dev/full")}},
         101},
        {"schools",
         "writeCountAndNumbers",
         "writeText",
         "the first block fails within a number",
         {{schoolsIn, file(numberPastTheBlock)}},
         101,
         inject("write", schoolsOut, "EIO", 1)},
        {"schools",
         "writeCountAndNumbers",
         "writeLineEnd",
         "the first block fails at a line end",
         {{schoolsIn, file(numberFillingTheBlock)}},
         101,
         inject("write", schoolsOut, "EIO", 1)},
        {"schools",
         "closeOutputFile",
         "closeFile",
         "the tail's write fails",
         {{schoolsIn, file("1\n7\n")}},
         101,
         inject("write", schoolsOut, "EIO", 1)},
        {"schools-readonly",
         "readParticipantLinesWithoutSkipping",
         "readLine",
         "the count line's second block fails",
         {{schoolsIn, file(std::string(10, ' ') + longCountLine)}},
         readFault,
         inject("read", schoolsIn, "EIO", 2)},
    };
    return points;
}

// The failure points this run can make: one that fails a call needs strace,
// and strace fails node's calls, not a module's
// (emulator::wasiCannot::injectedSystemCalls).
std::vector<FailurePoint> runnableFailurePoints() {
    std::vector<FailurePoint> points = failurePoints();
    if (emulator::runsModules() || !findTool("strace"))
        std::erase_if(points, [](const FailurePoint& point) { return !point.strace.empty(); });
    return points;
}

Report runForReport(const std::string& program, const std::vector<std::string>& args, const Folder& files, int code,
                    const RunOptions& options = {}, const std::vector<std::string>& strace = {}) {
    TestFolder folder;
    folder.populate(files);
    Outcome outcome = runIn(folder, commandIn(folder, strace, program, args), options);
    EXPECT_EQ(outcome.status, code) << program;
    auto report = parseReport(outcome.out);
    EXPECT_TRUE(report) << program << ": \"" << shown(outcome.out) << "\"";
    if (!report) return {};
    EXPECT_EQ(report->code, code);
    return *report;
}

Report runForReport(const FailurePoint& point) {
    return runForReport(point.program, {}, point.files, point.code, {}, point.strace);
}

std::string hex(std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", address);
    return text;
}

TEST(FixedImageReportAddresses, OneFramePointPerProgramAndOneFailurePointPerStep) {
    struct Seen {
        std::string name;
        Report report;
    };
    // The failing steps by their step and operation.
    auto stepOf = [](const FailurePoint& point) { return point.step + ", " + point.operation; };
    std::map<std::string, std::map<std::string, std::vector<Seen>>> byProgramAndStep;
    for (const auto& point : runnableFailurePoints())
        byProgramAndStep[point.program][stepOf(point)].push_back({point.name, runForReport(point)});

    for (const auto& [program, steps] : byProgramAndStep) {
        const std::uint32_t frame = steps.begin()->second.front().report.frameAddress;
        std::map<std::uint32_t, std::string> stepAt;
        for (const auto& [step, seen] : steps) {
            for (const auto& one : seen) {
                EXPECT_EQ(hex(one.report.frameAddress), hex(frame))
                    << program << ", " << one.name << ": the main routine returns to one point only";
                EXPECT_EQ(hex(one.report.failureAddress), hex(seen.front().report.failureAddress))
                    << program << ", " << one.name << " and " << seen.front().name << " fail at the same step";
            }
            auto [it, fresh] = stepAt.emplace(seen.front().report.failureAddress, step);
            EXPECT_TRUE(fresh) << program << ": the steps " << step << " and " << it->second
                               << " share the failure address " << hex(seen.front().report.failureAddress);
        }
    }

    // The same failure gives the same report on every run, wherever the
    // executable was loaded.
    for (const auto& point : runnableFailurePoints()) {
        Report first = byProgramAndStep[point.program][stepOf(point)].front().report;
        Report again = runForReport(point);
        EXPECT_EQ(hex(again.failureAddress), hex(first.failureAddress)) << point.program << ", " << point.name;
        EXPECT_EQ(hex(again.frameAddress), hex(first.frameAddress)) << point.program << ", " << point.name;
    }
}

TEST(FixedImageReportAddresses, ProbeFaultsAndChecksShareTheMainRoutinesFrame) {
    // Also the faults deep in a recursion or inside the C library report the
    // main routine's return point as their frame.
    std::vector<std::pair<std::vector<std::string>, int>> cases = {
        {{"open-unbound"}, 102}, {{"bind-out", "text:1"}, 103},
        {{"sqrt-neg"}, 207},     {{"idiv-zero"}, 200},
        {{"ud2"}, 216},          {{"recurse"}, 202},
        {{"null-write"}, 216},   {{"bind-out", "open-out", "spin"}, 217},
    };
    // A Windows program cannot interrupt itself as Ctrl-C does.
    if (!wine::active()) cases.push_back({{"sigint"}, 217});
    std::set<std::uint32_t> frames;
    std::map<std::uint32_t, int> failures;
    for (const auto& [args, code] : cases) {
        // Under emulation for aarch64 the x86 faults have no counterpart
        // (emulator::cannot::trapWithoutX86); the other cases run.
        if (emulator::cannotRunProbe(args)) continue;
        // A spinning probe is interrupted from outside once its output exists.
        RunOptions options;
        if (args.back() == "spin") options.interruptOnceExists = probeOut;
        Report report = runForReport("taskio-probe", args, {}, code, options);
        frames.insert(report.frameAddress);
        auto [it, fresh] = failures.emplace(report.failureAddress, code);
        EXPECT_TRUE(fresh) << "codes " << code << " and " << it->second << " share the failure address";
    }
    EXPECT_EQ(frames.size(), 1u);
}

// One frame of the chain that addr2line gives for an address, innermost
// first: the function, as the symbol names it (a member function's mangled
// name holds its identifier as its length and the identifier, which the
// tool chains' addr2line do not all demangle), and its source file and line
// there, the file as the debug information names it, from the source root.
struct Frame {
    std::string function;
    std::string file;
    int line = 0;
};

std::vector<Frame> framesAt(const std::string& addr2line, const std::string& program, std::uint32_t address) {
    TestFolder folder;
    Outcome outcome = runIn(folder, {addr2line, "-f", "-i", "-e", program, hex(address)});
    // "file:line", maybe followed by " (discriminator N)".
    static const std::regex place(R"(^(.*):([0-9]+)( \(discriminator [0-9]+\))?$)");
    std::vector<Frame> frames;
    std::stringstream lines(outcome.out);
    for (std::string function, at; std::getline(lines, function) && std::getline(lines, at);) {
        Frame frame{function, "", 0};
        std::smatch match;
        if (std::regex_match(at, match, place)) {
            frame.file = match[1];
            frame.line = std::stoi(match[2]);
        }
        frames.push_back(frame);
    }
    return frames;
}

// The functions addr2line names for an address, innermost first.
std::vector<std::string> functionsAt(const std::string& addr2line, const std::string& program, std::uint32_t address) {
    std::vector<std::string> functions;
    for (const Frame& frame : framesAt(addr2line, program, address)) functions.push_back(frame.function);
    return functions;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : " < ") + name;
    return text;
}

TEST(FixedImageReportAddresses, NameTheStartUpAndTheMainRoutine) {
    auto addr2line = installedAddressTool();
    if (!addr2line) GTEST_SKIP() << addressTool() << " is not installed";
    for (const auto& failing : runnableFailurePoints()) {
        const std::string program = programPath(failing.program);
        Report report = runForReport(failing);
        auto frame = functionsAt(*addr2line, program, report.frameAddress);
        ASSERT_FALSE(frame.empty());
        const std::string startUp = emulator::runsModules() ? emulator::wasiDifferences::startUpFunction
                                                            : wine::startUpFunction();
        EXPECT_EQ(frame.front(), startUp) << failing.name << ": " << joined(frame);
        // The failure point lies in the main routine, maybe in a step inlined
        // into it: main is the outermost function at that address.
        auto failure = functionsAt(*addr2line, program, report.failureAddress);
        ASSERT_FALSE(failure.empty());
        EXPECT_EQ(failure.back(), "main") << failing.name << ": " << joined(failure);
    }
}

// The lines of a source file of the tree, named as the debug information
// names it.
std::vector<std::string> sourceLines(const std::string& file) {
    std::vector<std::string> lines;
    std::stringstream text(readFile(std::string(SOURCE_ROOT) + "/" + file).value_or(""));
    for (std::string line; std::getline(text, line);) {
        const auto first = line.find_first_not_of(" \t");
        lines.push_back(first == std::string::npos ? "" : line.substr(first));
    }
    return lines;
}

// The statement that ends on the line (1-based, blank and comment lines
// before it passed over), with the lines it begins on.
std::string statementEndingAt(const std::vector<std::string>& lines, int line) {
    std::string statement;
    for (int i = line - 1; i >= 0 && i < static_cast<int>(lines.size()); --i) {
        const std::string& text = lines[static_cast<std::size_t>(i)];
        if (text.empty() || text.rfind("//", 0) == 0) {
            if (statement.empty()) continue;
            break;
        }
        if (!statement.empty() && (text.back() == ';' || text.back() == '{' || text.back() == '}')) break;
        statement = statement.empty() ? text : text + " " + statement;
    }
    return statement;
}

TEST(FixedImageReportAddresses, NameTheStepAndTheOperationThatFailed) {
    auto addr2line = installedAddressTool();
    if (!addr2line) GTEST_SKIP() << addressTool() << " is not installed";
    for (const auto& failing : runnableFailurePoints()) {
        SCOPED_TRACE(failing.program + ", " + failing.name);
        Report report = runForReport(failing);
        // The failure address is the return point of the failing call, or the
        // instruction after the trapping one: the byte before it belongs to
        // the failing step.
        const auto frames = framesAt(*addr2line, programPath(failing.program), report.failureAddress - 1);
        std::vector<std::string> chain;
        for (const Frame& frame : frames)
            chain.push_back(frame.function + " at " + frame.file + ":" + std::to_string(frame.line));
        // The innermost frame of that step, whose line is the step's own
        // there: the step's identifier ends the member's mangled nested name
        // (E) or comes before its template arguments (I).
        auto step = std::find_if(frames.begin(), frames.end(), [&](const Frame& frame) {
            const std::string identifier = std::to_string(failing.step.size()) + failing.step;
            return frame.function.find(identifier + "E") != std::string::npos ||
                   frame.function.find(identifier + "I") != std::string::npos;
        });
        ASSERT_NE(step, frames.end()) << failing.step << " is not among " << joined(chain);
        // The line is the operation's own, or the check that follows it.
        const auto lines = sourceLines(step->file);
        std::string statement = statementEndingAt(lines, step->line);
        if (statement.find("checkIo()") != std::string::npos) statement = statementEndingAt(lines, step->line - 1);
        EXPECT_NE(statement.find(failing.operation + "("), std::string::npos)
            << step->file << ":" << step->line << " points to \"" << statement << "\", not to a call of "
            << failing.operation;
    }
}

// A Ctrl-C that meets the program outside its own code, in the C library
// or in the kernel, is reported at the return point into that code, which
// addr2line names as a line of its sources: while a read of a FIFO waits in
// the kernel, and while the program copies with memcpy.
TEST(FixedImageReportAddresses, ACtrlCOutsideTheProgramsCodeNamesALineOfIt) {
    // No test under wine (CMakeLists.txt): wine::posixOnly::fifo.
    auto addr2line = installedAddressTool();
    if (!addr2line) GTEST_SKIP() << addressTool() << " is not installed";
    const struct {
        const char* how;
        std::string program;
        std::vector<std::string> args;
        std::string fifo;         // a FIFO the program reads, held open by the test
        std::string interruptAt;  // the entry that shows how far the program has got
    } cases[] = {
        // schools-nodedup-early has made schools.out before it reads.
        {"schools-nodedup-early waiting in a read of its input", "schools-nodedup-early", {}, schoolsIn, schoolsOut},
        {"the probe copying with memcpy", "taskio-probe", {"bind-out", "open-out", "copy-spin"}, "", probeOut},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.how);
        TestFolder folder;
        folder.populate(one.fifo.empty() ? Folder{} : Folder{{one.fifo, fifo()}});
        const int writer = one.fifo.empty() ? -1 : ::open(folder.inWork(one.fifo).c_str(), O_RDWR | O_CLOEXEC);
        const std::string program = programPath(one.program);
        std::vector<std::string> command = {program};
        command.insert(command.end(), one.args.begin(), one.args.end());
        Outcome outcome = runIn(folder, command,
                                {.stdoutThroughPipe = true,
                                 .interruptOnceExists = one.interruptAt,
                                 .interruptOnceReading = !one.fifo.empty(),
                                 .closeAfterInterrupt = writer});
        ASSERT_NO_FATAL_FAILURE(expectEnded(outcome, 217, 217));
        const Report report = *parseReport(outcome.out);
        const auto frames = framesAt(*addr2line, program, report.failureAddress);
        ASSERT_FALSE(frames.empty());
        const Frame& innermost = frames.front();
        EXPECT_FALSE(sourceLines(innermost.file).empty() || innermost.line == 0)
            << hex(report.failureAddress) << " is " << innermost.function << " at " << innermost.file << ":"
            << innermost.line << ", no line of the sources";
    }
}

std::string expectedMissingInputReport(const Report& report) {
    char text[128];
    std::snprintf(text, sizeof text, "Runtime error 2 at $%08X\r\n  $%08X\r\n  $%08X\r\n\r\n", report.failureAddress,
                  report.failureAddress, report.frameAddress);
    return text;
}

TEST(FixedImageReportOutput, RedirectedToAFileArrivesWholeInOneWrite) {
    auto strace = findTool("strace");
    if (!strace) GTEST_SKIP() << "strace is not installed";
    TestFolder folder;
    std::vector<Call> calls;
    Outcome outcome = runTraced(folder, {programPath("pobeda")}, "read,write", calls);
    calls = programCalls(calls, folder);
    EXPECT_EQ(outcome.status, 2);
    auto report = parseReport(outcome.out);
    ASSERT_TRUE(report) << shown(outcome.out);
    auto writes = callsOn(calls, "write", "/stdout");
    ASSERT_EQ(writes.size(), 1u) << "the report to a file is passed on once, at the end";
    // wine writes the standard output handle through a descriptor of its own.
    if (!wine::active()) {
        EXPECT_EQ(writes[0].fd, 1);
    }
    EXPECT_EQ(writes[0].size, static_cast<long>(outcome.out.size()));
    EXPECT_EQ(calls.size(), 1u) << "nothing else is read or written";
}

// Everything the master side of a pseudo-terminal holds.
std::string drain(int master) {
    std::string bytes;
    char block[512];
    for (;;) {
        ssize_t n = ::read(master, block, sizeof block);
        if (n <= 0) break;
        bytes.append(block, static_cast<std::size_t>(n));
    }
    return bytes;
}

TEST(ReportOutput, OnATerminalArrivesWholeLineByLine) {
    int master = -1, slave = -1;
    termios raw{};
    cfmakeraw(&raw);  // no CR inserted before LF: the bytes pass as written
    ASSERT_EQ(::openpty(&master, &slave, nullptr, &raw, nullptr), 0);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);

    TestFolder folder;
    std::vector<Call> calls;
    // Under wine the console, not the program, writes the terminal.
    std::optional<std::string> strace;
    if (!wine::active()) strace = findTool("strace");
    Outcome outcome = strace ? runTraced(folder, {programPath("pobeda")}, "read,write", calls, nullptr,
                                         {.stdoutFd = slave})
                             : runIn(folder, {programPath("pobeda")}, {.stdoutFd = slave});
    ::close(slave);
    std::string received = drain(master);
    ::close(master);

    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(shown(outcome.err), "");
    if (wine::active()) {
        // wine::differences::terminalIsAConsole: wine's console draws what
        // each write brings between escapes that hide and show the cursor.
        std::vector<std::string> drawn;
        std::string text;
        std::size_t at = 0;
        while (at < received.size()) {
            std::size_t escape = received.find("\x1b[?25", at);
            std::string part = received.substr(at, escape == std::string::npos ? std::string::npos : escape - at);
            if (!part.empty()) drawn.push_back(part);
            text += part;
            at = escape == std::string::npos ? received.size() : escape + 6;  // ESC [ ? 2 5 and h or l
        }
        auto report = parseReport(text);
        ASSERT_TRUE(report) << "\"" << shown(received) << "\"";
        EXPECT_EQ(text, expectedMissingInputReport(*report));
        EXPECT_EQ(drawn.size(), 4u) << "each line is passed on as soon as it ends: \"" << shown(received) << "\"";
        return;
    }
    auto report = parseReport(received);
    ASSERT_TRUE(report) << "\"" << shown(received) << "\"";
    EXPECT_EQ(received, expectedMissingInputReport(*report));
    if (!strace) GTEST_SKIP() << "strace is not installed: the report arrived whole, its writes are not counted";

    std::vector<long> sizes;
    for (const auto& call : calls)
        if (call.name == "write" && call.fd == 1) sizes.push_back(call.size);
    // Each line, with its CR LF, is passed on as soon as it ends.
    const long first = static_cast<long>(received.find("\r\n") + 2);
    EXPECT_EQ(sizes, (std::vector<long>{first, 13, 13, 2}));
}

TEST(ReportOutput, AFailingStandardOutputStillEndsWithTheCode) {
    int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0) GTEST_SKIP() << "no /dev/full";
    TestFolder folder;
    Outcome outcome = runIn(folder, {programPath("pobeda")}, {.stdoutFd = full});
    ::close(full);
    ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.signal;
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(shown(outcome.err), "");
}

}  // namespace
}  // namespace blackbox
