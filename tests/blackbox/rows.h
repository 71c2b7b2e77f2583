// The program rows: each case of a program is one row, the program and its
// arguments (only probes take any), the folder before the run, how the run
// is made, the exit status, the report code, and the changes the run makes
// to the folder. The folder afterwards must hold exactly `before` with
// `changes` applied:
//   - an entry not named in `changes` must stay as it was (bytes and
//     modification time);
//   - {"x", file("")} says x must become (or be created) empty;
//   - {"x", file("...")} says x must be replaced by (or created with) these bytes;
//   - {"x", absent()} says x must be gone;
//   - any name in neither `before` nor `changes` must not exist: a row that
//     names no output file says the output must not be created.
// A failed run that prints its report says its code once, `.fails = 207`:
// exit status 207 and the report of 207; `.status` alone is a status with
// nothing printed.
//
// Each family of programs has a file of its rows, which it passes to
// PROGRAM_ROWS: every row runs once as it is, once in 16 MiB of address
// space and once in the sandbox. The rows of hostile surroundings run as they
// are, and those of task programs in the sandbox too.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"
#include "task_files.h"

namespace blackbox {

struct Row {
    std::string name{};
    std::string program{};
    std::vector<std::string> args{};
    Folder before{};
    // The limits, closed descriptors and signal set-up the run starts with.
    RunOptions options{};
    // Run under strace with these arguments; "@name" stands for the absolute
    // path of that entry of the folder.
    std::vector<std::string> strace{};
    bool brokenPipe = false;  // standard output a pipe whose reader is gone
    // The exit status and the code of the report, when both are this code.
    std::optional<int> fails{};
    int status = 0;
    std::optional<int> report{};  // the code of the report on standard output; none: nothing printed
    Folder changes{};
    // Files this test process opens and holds with flock(LOCK_EX) during the
    // run.
    std::vector<std::string> held{};
    // Runs the program as user 65534 when the tests run as root (so that
    // mode 000 means unreadable).
    bool unprivileged = false;
    // Sends the program SIGINT, as Ctrl-C, once it has created the probe's
    // output.
    bool interrupt = false;
    bool madeAndTakenAway = false;  // a file created by the failing open is removed again
};

// How a row's program is run: as it is, within 16 MiB of address space, or
// under the seccomp filter that allows the build's list of system calls.
enum class RunKind { plain, in16MiB, sandboxed };

// Runs the row's program in a fresh folder as `kind` says, and checks all it
// leaves behind.
void expectRun(const Row& row, RunKind kind = RunKind::plain);

// The strace words that fail the when-th call of one kind on one task file
// with the error.
std::vector<std::string> inject(const std::string& call, const std::string& path, const std::string& error, int when);

// The command that runs the program with its arguments in the folder, under
// strace with the words given when there are any ("@name" stands for the
// absolute path of that entry), its log beside the folder.
std::vector<std::string> commandIn(const TestFolder& folder, const std::vector<std::string>& strace,
                                   const std::string& program, const std::vector<std::string>& args = {});

// Shown by GoogleTest in place of the row's bytes.
void PrintTo(const Row& row, std::ostream* os);

// The row's name as a test name.
std::string rowName(const ::testing::TestParamInfo<Row>& info);

class ProgramRun : public ::testing::TestWithParam<Row> {};

// Judges run programs in as little as 16 MiB of address space.
class ProgramRunIn16MiB : public ::testing::TestWithParam<Row> {};

// And in a sandbox that allows the system calls of syscalls.txt alone: every
// row of a task program, where the programs run natively (a filter under an
// emulator would judge the emulator's calls).
class FixedImageSandboxedRun : public ::testing::TestWithParam<Row> {};

// The rows that can run where the programs under test run: a row that the
// platform cannot show (see wine.h and emulator.h) is no test there.
std::vector<Row> runnableHere(const std::vector<Row>& rows);
// Of those, the rows of task programs, when the programs run natively.
std::vector<Row> sandboxable(const std::vector<Row>& rows);

// The families' rows, each listed by PROGRAM_ROWS as a function that gives
// them, so that a test can ask which programs have rows; listing builds no
// row, as the other files' strings may not exist yet.
using RowFamily = std::vector<Row> (*)();
const std::vector<RowFamily>& rowFamilies();
bool listRowFamily(RowFamily family);

// The three runs of every row of a family; `rows` is evaluated each time, so
// it names rows built once.
#define PROGRAM_ROWS(rows)                                                                                   \
    INSTANTIATE_TEST_SUITE_P(Rows, ProgramRun, ::testing::ValuesIn(runnableHere(rows)), rowName);            \
    INSTANTIATE_TEST_SUITE_P(Rows, ProgramRunIn16MiB, ::testing::ValuesIn(runnableHere(rows)), rowName);     \
    INSTANTIATE_TEST_SUITE_P(Rows, FixedImageSandboxedRun, ::testing::ValuesIn(sandboxable(rows)), rowName); \
    [[maybe_unused]] const bool rowFamilyListed = listRowFamily([]() -> std::vector<Row> { return rows; })

// What the families' rows share.

// An older output of thirty lines, 300 bytes: longer than any answer and
// than one block, so emptying and cutting back show.
extern const std::string oldOutput;

// The bytes the probe's text:N writes: blanks up to the width, then the first
// min(N, 255) bytes of the alphabet repeated.
std::string probeText(int width);

// The lines as "schools.out" holds them: every line, the last one included,
// ended by CR LF.
std::string crlfLines(const std::vector<std::string>& lines);

// "schools.in" of seven participants whose numbers are "", "", "", 1, 2, 1
// and "": three lines without a digit and the number 1 twice.
extern const std::string sevenParticipants;

// "schools.in" of the largest count, 32767 participants, each with a number
// of its own, 0 to 32766 in order, on CR LF or on LF ended lines; and the
// lines that list every one of them after their count.
const std::string& distinctParticipantsCrlf();
const std::string& distinctParticipantsLf();
const std::vector<std::string>& distinctAnswers();

}  // namespace blackbox
