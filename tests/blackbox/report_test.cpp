// The run-time error report across runs: one return point of the main
// routine per program, one failure point per failing step, the same report on
// every run, what the addresses name in the executable, and how the report
// reaches standard output when it is a file, a terminal or a full device.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "emulator.h"
#include "harness.h"
#include "task_files.h"
#include "wine.h"

namespace blackbox {
namespace {

// A program failing at one of its failing steps. Failures at the same step
// are reported at the same point, failures at different steps at different
// points, and every failure of a program shows the same frame line.
struct FailurePoint {
    std::string program;
    std::string step;
    std::string name;
    Folder files;
    int code;
};

const std::vector<FailurePoint>& failurePoints() {
    static const std::vector<FailurePoint> points = {
        {"pobeda", "open input", "missing input", {}, 2},
        {"pobeda", "open input", "input a directory", {{pobedaIn, directory()}}, 5},
        {"pobeda", "read", "malformed token", {{pobedaIn, file("12abc 1 1 1")}}, 106},
        {"pobeda", "root", "negative sum", {{pobedaIn, file("3 -2 5 1")}}, 207},
        {"pobeda", "open output", "output a directory", {{pobedaIn, file("1 2 3 4")}, {pobedaOut, directory()}}, 5},
        {"pobeda",
         "write",
         "output a full device",
         {{pobedaIn, file("1 2 3 4")}, {pobedaOut, symlinkTo("/dev/full")}},
         101},
        {"schools", "open input", "missing input", {}, 2},
        {"schools", "open input", "input a directory", {{schoolsIn, directory()}}, 5},
        {"schools", "read count", "count a word", {{schoolsIn, file("abc\n1\n")}}, 106},
        {"schools", "read count", "count beyond 32 bits", {{schoolsIn, file("2147483648\n1\n")}}, 106},
        {"schools", "open output", "output a directory", {{schoolsIn, file("1\n7\n")}, {schoolsOut, directory()}}, 5},
        {"schools",
         "write count",
         "output a full device",
         {{schoolsIn, file("1\n7\n")}, {schoolsOut, symlinkTo("/dev/full")}},
         101},
    };
    return points;
}

Report runForReport(const std::string& program, const std::vector<std::string>& args, const Folder& files, int code,
                    const RunOptions& options = {}) {
    TestFolder folder;
    folder.populate(files);
    std::vector<std::string> command = {programPath(program)};
    command.insert(command.end(), args.begin(), args.end());
    Outcome outcome = runIn(folder, command, options);
    EXPECT_EQ(outcome.status, code) << program;
    auto report = parseReport(outcome.out);
    EXPECT_TRUE(report) << program << ": \"" << shown(outcome.out) << "\"";
    if (!report) return {};
    EXPECT_EQ(report->code, code);
    return *report;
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
    std::map<std::string, std::map<std::string, std::vector<Seen>>> byProgramAndStep;
    for (const auto& point : failurePoints())
        byProgramAndStep[point.program][point.step].push_back(
            {point.name, runForReport(point.program, {}, point.files, point.code)});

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
    for (const auto& point : failurePoints()) {
        Report first = byProgramAndStep[point.program][point.step].front().report;
        Report again = runForReport(point.program, {}, point.files, point.code);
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

// The functions addr2line names for an address, innermost first.
std::vector<std::string> functionsAt(const std::string& addr2line, const std::string& program, std::uint32_t address) {
    TestFolder folder;
    Outcome outcome = runIn(folder, {addr2line, "-f", "-i", "-e", program, hex(address)});
    std::vector<std::string> functions;
    std::stringstream lines(outcome.out);
    std::string line;
    for (int i = 0; std::getline(lines, line); ++i)
        if (i % 2 == 0) functions.push_back(line);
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
    for (const auto& failing : failurePoints()) {
        const std::string program = programPath(failing.program);
        Report report = runForReport(failing.program, {}, failing.files, failing.code);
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
