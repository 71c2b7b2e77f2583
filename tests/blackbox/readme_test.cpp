// The README's commands that turn a report into the failing step, run as the
// README gives them on reports that the tests provoke: each must name the
// step that failed, at its source line, inlined into the main routine.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "task_files.h"

namespace blackbox {
namespace {

// A failure, and the step it must be traced to: the line of `path` after the
// one that holds `call`, or that line itself, and the function there.
struct Failing {
    std::string name;
    std::string program;
    Folder files;
    int code;
    std::string function;  // as addr2line -C names it
    std::string path;      // below the source root
    std::string call;      // the text of the failing call's line
    int after;             // 1 when the step is the check on the next line
};

const std::vector<Failing>& failures() {
    static const std::vector<Failing> all = {
        {"negative sum",
         "pobeda",
         {{pobedaIn, file("3 -2 5 1")}},
         207,
         "takeRoot()",
         "pobeda/pobeda_steps.h",
         "root = taskio::squareRoot(sum);",
         0},
        {"missing input",
         "pobeda",
         {},
         2,
         "openInputFile()",
         "taskio/include/task_file_steps.h",
         "openInput(inFile);",
         1},
        {"count a word",
         "schools",
         {{schoolsIn, file("abc\n1\n")}},
         106,
         "readCountWithoutSkipping()",
         "schools/schools_steps.h",
         "participantCount = static_cast<std::int16_t>(taskio::readInteger(inFile));",
         1},
    };
    return all;
}

// The number of the line of the source file that holds the text.
int lineOf(const std::string& path, const std::string& text) {
    std::ifstream source(std::string(SOURCE_DIR) + "/" + path);
    std::string line;
    for (int number = 1; std::getline(source, line); ++number)
        if (line.find(text) != std::string::npos) return number;
    return 0;
}

// The README's commands: the lines of its shell blocks that set the address
// and run addr2line on it.
std::vector<std::string> readmeCommands() {
    std::ifstream readme(README);
    std::vector<std::string> commands;
    bool inShell = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("```", 0) == 0) {
            inShell = line == "```sh";
            continue;
        }
        if (inShell && line.rfind("a=", 0) == 0 && line.find("addr2line") != std::string::npos)
            commands.push_back(line);
    }
    return commands;
}

// The command with the report's address and the program under test in place
// of the README's.
std::string withAddressAndProgram(std::string command, std::uint32_t address, const std::string& program) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", address);
    command.replace(2, command.find(';') - 2, hex);
    const std::size_t path = command.find("-e ") + 3;
    command.replace(path, command.find(' ', path) - path, program);
    return command;
}

TEST(FixedImageReadmeCommands, NameTheFailingStepAtItsLine) {
    const std::vector<std::string> commands = readmeCommands();
    ASSERT_EQ(commands.size(), 2u) << "the README gives a command for a build and one for an installed program";
    if (!installedAddressTool()) GTEST_SKIP() << addressTool() << " is not installed";
    for (const Failing& failing : failures()) {
        SCOPED_TRACE(failing.name);
        TestFolder folder;
        folder.populate(failing.files);
        Outcome outcome = runIn(folder, {programPath(failing.program)}, {.stdoutThroughPipe = true});
        auto report = parseReport(outcome.out);
        ASSERT_TRUE(report && report->code == failing.code) << shown(outcome.out);
        const int line = lineOf(failing.path, failing.call);
        ASSERT_NE(line, 0) << failing.path << " holds no line " << failing.call;
        const std::string step = failing.function + " at ./" + failing.path + ":" +
                                 std::to_string(line + failing.after) + "\n";
        const std::string main = "main at ./" + failing.program + "/" + failing.program + ".cpp:";
        for (const std::string& command : commands) {
            SCOPED_TRACE(command);
            const std::string run = withAddressAndProgram(command, report->failureAddress,
                                                          programPath(failing.program));
            Outcome named = runIn(folder, {"/bin/sh", "-c", run}, {.stdoutThroughPipe = true});
            EXPECT_EQ(named.status, 0) << named.err;
            EXPECT_NE(named.out.find(step), std::string::npos) << run << "\nnames\n" << named.out;
            EXPECT_NE(named.out.find(main), std::string::npos) << run << "\nnames\n" << named.out;
            EXPECT_EQ(named.out.find("??"), std::string::npos) << run << "\nnames\n" << named.out;
            EXPECT_EQ(named.out.find("./."), std::string::npos) << "a path printed twice:\n" << named.out;
        }
    }
}

}  // namespace
}  // namespace blackbox
