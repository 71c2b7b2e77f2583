// The programs in hostile surroundings: a file-size limit, a standard output
// that is a pipe nobody reads, closed standard descriptors, an output that is
// a FIFO whose reader left, calls that fail or are interrupted (injected by
// strace on the task files), start-up calls that fail, outputs through
// symbolic links to missing files, fault signals the parent left blocked and
// a SIGINT it left ignored. No run may end by a signal, no report may land in a
// task file, and every file keeps what it held or whole 256-byte blocks.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "emulator.h"
#include "harness.h"
#include "rows.h"
#include "task_files.h"
#include "wine.h"

namespace blackbox {
namespace {

// "schools.in" of 300 distinct numbers, and the whole "schools.out" it gives.
const std::string threeHundredSchools = [] {
    std::string text = "300\r\n";
    for (int i = 0; i < 300; ++i) text += "pupil " + std::to_string(i) + "\r\n";
    return text;
}();
const std::string threeHundredAnswers = [] {
    std::string text = "300\r\n";
    for (int i = 0; i < 300; ++i) text += std::to_string(i) + "\r\n";
    return text;
}();

std::string spaces(std::size_t count) { return std::string(count, ' '); }

// pobeda-w1000's input for its widest answer: 995 blanks and "46341".
const Folder wideInput = {{pobedaIn, file("2147483647 2147483647 0 0")}};

std::vector<Row> rows() {
    const RunOptions piped{.stdoutThroughPipe = true};
    auto limited = [](rlim_t bytes) { return RunOptions{.stdoutThroughPipe = true, .fileSizeLimit = bytes}; };
    const RunOptions noStandard{.closedDescriptors = {0, 1, 2}};
    const std::vector<std::string> writeFive = {"bind-out", "open-out", "text:5", "close-out"};
    // A probe run that a fault signal, sent while the parent blocked it,
    // waits for at exec.
    auto pendingSent = [&](const char* name, int signal) {
        return Row{.name = name,
                   .program = "taskio-probe",
                   .args = writeFive,
                   .options = {.blockedSignals = {signal}, .pendingSignals = {signal}},
                   .fails = 217};
    };
    return {
        // A write beyond the file-size limit is a disk write error; the file
        // keeps the whole blocks before it.
        {.name = "fsize_0_pobeda_101",
         .program = "pobeda",
         .before = {{pobedaIn, file("1 2 3 4")}},
         .options = limited(0),
         .fails = 101,
         .changes = {{pobedaOut, file("")}}},
        {.name = "fsize_0_pobeda_empties_the_old_output_101",
         .program = "pobeda",
         .before = {{pobedaIn, file("1 2 3 4")}, {pobedaOut, file(oldOutput)}},
         .options = limited(0),
         .fails = 101,
         .changes = {{pobedaOut, file("")}}},
        {.name = "fsize_256_w1000_101",
         .program = "pobeda-w1000",
         .before = wideInput,
         .options = limited(256),
         .fails = 101,
         .changes = {{pobedaOut, file(spaces(256))}}},
        {.name = "fsize_300_w1000_cut_back_to_256_101",
         .program = "pobeda-w1000",
         .before = wideInput,
         .options = limited(300),
         .fails = 101,
         .changes = {{pobedaOut, file(spaces(256))}}},
        {.name = "fsize_600_w1000_cut_back_to_512_101",
         .program = "pobeda-w1000",
         .before = wideInput,
         .options = limited(600),
         .fails = 101,
         .changes = {{pobedaOut, file(spaces(512))}}},
        {.name = "fsize_1000_schools_cut_back_to_768_101",
         .program = "schools",
         .before = {{schoolsIn, file(threeHundredSchools)}},
         .options = limited(1000),
         .fails = 101,
         .changes = {{schoolsOut, file(threeHundredAnswers.substr(0, 768))}}},
        {.name = "fsize_1000_nodedup_early_cut_back_to_768_101",
         .program = "schools-nodedup-early",
         .before = {{schoolsIn, file(threeHundredSchools)}},
         .options = limited(1000),
         .fails = 101,
         .changes = {{schoolsOut, file(threeHundredAnswers.substr(0, 768))}}},

        // A report that nobody reads is still the code.
        {.name = "broken_pipe_pobeda_missing_input_2", .program = "pobeda", .brokenPipe = true, .status = 2},
        {.name = "broken_pipe_pobeda_normal_run_0",
         .program = "pobeda",
         .before = {{pobedaIn, file("1 2 3 4")}},
         .brokenPipe = true,
         .changes = {{pobedaOut, file(spaces(9) + "2")}}},
        {.name = "broken_pipe_schools_malformed_count_106",
         .program = "schools",
         .before = {{schoolsIn, file("abc\n")}},
         .brokenPipe = true,
         .status = 106},

        // Started without descriptors 0 to 2: task files never take their
        // place, so a report cannot land in one.
        {.name = "closed_standard_descriptors_pobeda_0",
         .program = "pobeda",
         .before = {{pobedaIn, file("1 2 3 4")}},
         .options = noStandard,
         .changes = {{pobedaOut, file(spaces(9) + "2")}}},
        {.name = "closed_standard_descriptors_nodedup_early_106",
         .program = "schools-nodedup-early",
         .before = {{schoolsIn, file("abc\n1\n")}},
         .options = noStandard,
         .status = 106,
         .changes = {{schoolsOut, file("")}}},
        {.name = "closed_stdout_nodedup_early_106",
         .program = "schools-nodedup-early",
         .before = {{schoolsIn, file("abc\n1\n")}},
         .options = {.closedDescriptors = {1}},
         .status = 106,
         .changes = {{schoolsOut, file("")}}},
        {.name = "closed_stdout_w1000_failed_write_101",
         .program = "pobeda-w1000",
         .before = wideInput,
         .options = {.closedDescriptors = {1}},
         .strace = inject("write", pobedaOut, "EIO", 2),
         .status = 101,
         .changes = {{pobedaOut, file(spaces(256))}}},
        {.name = "closed_stdout_schools_failed_write_101",
         .program = "schools",
         .before = {{schoolsIn, file(threeHundredSchools)}},
         .options = {.closedDescriptors = {1}},
         .strace = inject("write", schoolsOut, "EIO", 2),
         .status = 101,
         .changes = {{schoolsOut, file(threeHundredAnswers.substr(0, 256))}}},
        {.name = "closed_stdout_nodedup_failed_write_101",
         .program = "schools-nodedup",
         .before = {{schoolsIn, file(threeHundredSchools)}},
         .options = {.closedDescriptors = {1}},
         .strace = inject("write", schoolsOut, "EIO", 3),
         .status = 101,
         .changes = {{schoolsOut, file(threeHundredAnswers.substr(0, 512))}}},

        // An interrupted call is made again: the run is as if undisturbed.
        {.name = "eintr_open_input",
         .program = "pobeda",
         .before = {{pobedaIn, file("1 2 3 4")}},
         .options = piped,
         .strace = inject("openat", pobedaIn, "EINTR", 1),
         .changes = {{pobedaOut, file(spaces(9) + "2")}}},
        {.name = "eintr_lock_input",
         .program = "pobeda",
         .before = {{pobedaIn, file("1 2 3 4")}},
         .options = piped,
         .strace = inject("flock", pobedaIn, "EINTR", 1),
         .changes = {{pobedaOut, file(spaces(9) + "2")}}},
        {.name = "eintr_examine_input",
         .program = "pobeda",
         .before = {{pobedaIn, file("1 2 3 4")}},
         .options = piped,
         .strace = inject("newfstatat", pobedaIn, "EINTR", 1),
         .changes = {{pobedaOut, file(spaces(9) + "2")}}},
        {.name = "eintr_read_input",
         .program = "pobeda",
         .before = {{pobedaIn, file("1 2 3 4")}},
         .options = piped,
         .strace = inject("read", pobedaIn, "EINTR", 1),
         .changes = {{pobedaOut, file(spaces(9) + "2")}}},
        {.name = "eintr_read_schools_second_block",
         .program = "schools",
         .before = {{schoolsIn, file(threeHundredSchools)}},
         .options = piped,
         .strace = inject("read", schoolsIn, "EINTR", 2),
         .changes = {{schoolsOut, file(threeHundredAnswers)}}},
        {.name = "eintr_create_output",
         .program = "pobeda",
         .before = {{pobedaIn, file("1 2 3 4")}},
         .options = piped,
         .strace = inject("openat", pobedaOut, "EINTR", 1),
         .changes = {{pobedaOut, file(spaces(9) + "2")}}},
        {.name = "eintr_lock_output",
         .program = "pobeda",
         .before = {{pobedaIn, file("1 2 3 4")}},
         .options = piped,
         .strace = inject("flock", pobedaOut, "EINTR", 1),
         .changes = {{pobedaOut, file(spaces(9) + "2")}}},
        {.name = "eintr_empty_old_output",
         .program = "pobeda",
         .before = {{pobedaIn, file("1 2 3 4")}, {pobedaOut, file(oldOutput)}},
         .options = piped,
         .strace = inject("ftruncate", pobedaOut, "EINTR", 1),
         .changes = {{pobedaOut, file(spaces(9) + "2")}}},
        {.name = "eintr_write_w1000_second_block",
         .program = "pobeda-w1000",
         .before = wideInput,
         .options = piped,
         .strace = inject("write", pobedaOut, "EINTR", 2),
         .changes = {{pobedaOut, file(spaces(995) + "46341")}}},

        // Calls that keep failing: the code, the report, whole blocks.
        {.name = "eio_write_w1000_second_block_101",
         .program = "pobeda-w1000",
         .before = wideInput,
         .options = piped,
         .strace = inject("write", pobedaOut, "EIO", 2),
         .fails = 101,
         .changes = {{pobedaOut, file(spaces(256))}}},
        {.name = "enospc_write_w1000_tail_101",
         .program = "pobeda-w1000",
         .before = wideInput,
         .options = piped,
         .strace = inject("write", pobedaOut, "ENOSPC", 4),
         .fails = 101,
         .changes = {{pobedaOut, file(spaces(768))}}},
        // wine::differences::readErrorIsNotReady
        {.name = "eio_read_input_161",
         .program = "pobeda",
         .before = {{pobedaIn, file("1 2 3 4")}, {pobedaOut, file(oldOutput)}},
         .options = piped,
         .strace = inject("read", pobedaIn, "EIO", 1),
         .fails = wine::active() ? 152 : 161},
        {.name = "eacces_open_input_5",
         .program = "schools",
         .before = {{schoolsIn, file(threeHundredSchools)}},
         .options = piped,
         .strace = inject("openat", schoolsIn, "EACCES", 1),
         .fails = 5},
        {.name = "eacces_create_output_5",
         .program = "pobeda",
         .before = {{pobedaIn, file("1 2 3 4")}},
         .options = piped,
         .strace = inject("openat", pobedaOut, "EACCES", 1),
         .fails = 5},
        {.name = "eio_empty_old_output_keeps_it_161",
         .program = "pobeda",
         .before = {{pobedaIn, file("1 2 3 4")}, {pobedaOut, file(oldOutput)}},
         .options = piped,
         .strace = inject("ftruncate", pobedaOut, "EIO", 1),
         .fails = 161},

        // A new output that cannot be locked or examined is taken away again.
        {.name = "enolck_lock_new_output_leaves_none_37",
         .program = "pobeda",
         .before = {{pobedaIn, file("1 2 3 4")}},
         .options = piped,
         .strace = inject("flock", pobedaOut, "ENOLCK", 1),
         .fails = 37,
         .madeAndTakenAway = true},
        {.name = "eio_examine_new_output_leaves_none_161",
         .program = "schools-nodedup-early",
         .before = {{schoolsIn, file(threeHundredSchools)}},
         .options = piped,
         .strace = inject("newfstatat", schoolsOut, "EIO", 1),
         .fails = 161,
         .madeAndTakenAway = true},
        // An output that is a symbolic link to a missing file: the file the
        // failed open made where the link points is taken away, the link stays.
        {.name = "enolck_lock_through_dangling_link_leaves_no_target_37",
         .program = "pobeda",
         .before = {{pobedaIn, file("1 2 3 4")}, {pobedaOut, symlinkTo("missing.out")}},
         .options = piped,
         .strace = inject("flock", "missing.out", "ENOLCK", 1),
         .fails = 37,
         .madeAndTakenAway = true},
        {.name = "eio_examine_through_link_chain_leaves_no_target_161",
         .program = "pobeda",
         .before = {{pobedaIn, file("1 2 3 4")},
                    {pobedaOut, symlinkTo("links/next")},
                    {"links", directory()},
                    {"links/next", symlinkTo("../missing.out")}},
         .options = piped,
         .strace = inject("newfstatat", "missing.out", "EIO", 1),
         .fails = 161,
         .madeAndTakenAway = true},
        {.name = "link_chain_to_missing_file_is_written_where_it_points",
         .program = "pobeda",
         .before = {{pobedaIn, file("1 2 3 4")},
                    {pobedaOut, symlinkTo("links/next")},
                    {"links", directory()},
                    {"links/next", symlinkTo("../missing.out")}},
         .options = piped,
         .changes = {{"missing.out", file(spaces(9) + "2")}}},
        {.name = "enolck_lock_old_output_keeps_it_37",
         .program = "pobeda",
         .before = {{pobedaIn, file("1 2 3 4")}, {pobedaOut, file(oldOutput)}},
         .options = piped,
         .strace = inject("flock", pobedaOut, "ENOLCK", 1),
         .fails = 37},

        // A missing directory part of the output's path
        // (wine::differences::linkIntoMissingFolderIs2).
        {.name = "output_in_a_missing_folder_3",
         .program = "pobeda",
         .before = {{pobedaIn, file("1 2 3 4")}, {pobedaOut, symlinkTo("missing/pobeda.out")}},
         .options = piped,
         .fails = wine::active() ? 2 : 3},
        {.name = "schools_output_in_a_missing_folder_3",
         .program = "schools",
         .before = {{schoolsIn, file(threeHundredSchools)}, {schoolsOut, symlinkTo("missing/schools.out")}},
         .options = piped,
         .fails = wine::active() ? 2 : 3},

        // A fault signal the parent left blocked still reaches the handler.
        {.name = "blocked_sigfpe_negative_sum_207",
         .program = "pobeda",
         .before = {{pobedaIn, file("3 -2 5 1")}},
         .options = {.blockedSignals = {SIGFPE}},
         .fails = 207},
        {.name = "blocked_sigsegv_null_write_216",
         .program = "taskio-probe",
         .args = {"null-write"},
         .options = {.blockedSignals = {SIGSEGV}},
         .fails = 216},
        {.name = "blocked_sigill_ud2_216",
         .program = "taskio-probe",
         .args = {"ud2"},
         .options = {.blockedSignals = {SIGILL}},
         .fails = 216},
        {.name = "blocked_sigint_217",
         .program = "taskio-probe",
         .args = {"sigint"},
         .options = {.blockedSignals = {SIGINT}},
         .fails = 217},

        // A signal already pending at exec, sent while the parent blocked
        // it, meets the handler a later one meets: SIGINT ends the run with
        // its report, and so does a fault signal that a process sent; a
        // SIGINT left ignored stays ignored.
        {.name = "pending_sigint_217",
         .program = "taskio-probe",
         .args = writeFive,
         .options = {.blockedSignals = {SIGINT}, .pendingSignals = {SIGINT}},
         .fails = 217},
        {.name = "pending_ignored_sigint_0",
         .program = "taskio-probe",
         .args = writeFive,
         .options = {.blockedSignals = {SIGINT}, .ignoredSignals = {SIGINT}, .pendingSignals = {SIGINT}},
         .changes = {{probeOut, file("abcde")}}},
        pendingSent("pending_sent_sigsegv_217", SIGSEGV),
        pendingSent("pending_sent_sigfpe_217", SIGFPE),
        pendingSent("pending_sent_sigbus_217", SIGBUS),
        pendingSent("pending_sent_sigill_217", SIGILL),

        // A SIGINT the caller left ignored, as a shell starts a background
        // job, stays ignored: the run goes on and ends as usual.
        {.name = "ignored_sigint_stays_ignored_0",
         .program = "taskio-probe",
         .args = {"bind-out", "open-out", "sigint", "text:5", "close-out"},
         .options = {.ignoredSignals = {SIGINT}},
         .changes = {{probeOut, file("abcde")}}},
        {.name = "ignored_and_blocked_sigint_stays_ignored_0",
         .program = "taskio-probe",
         .args = {"bind-out", "open-out", "sigint", "text:5", "close-out"},
         .options = {.blockedSignals = {SIGINT}, .ignoredSignals = {SIGINT}},
         .changes = {{probeOut, file("abcde")}}},
    };
}

class HostileRun : public ::testing::TestWithParam<Row> {};

TEST_P(HostileRun, EndsWithTheCodeAndWholeBlocks) { expectRun(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Rows, HostileRun, ::testing::ValuesIn(runnableHere(rows())), rowName);
INSTANTIATE_TEST_SUITE_P(Hostile, FixedImageSandboxedRun, ::testing::ValuesIn(sandboxable(rows())), rowName);

// A program started as a background job of a non-interactive shell, which
// starts it with SIGINT ignored: a SIGINT does not end it, against the
// program started at the shell's foreground. A signal left ignored by the
// parent is a POSIX disposition: no test under wine (CMakeLists.txt).
TEST(BackgroundJob, IsNotEndedBySigint) {
    // The shell starts the probe itself, under the emulator when there is one.
    std::string probe;
    for (const auto& word :
         emulator::launched({programPath("taskio-probe"), "bind-out", "open-out", "sigint", "text:5", "close-out"}))
        probe += (probe.empty() ? "" : " ") + word;
    const struct {
        const char* how;
        std::string script;
        int status;
        std::optional<int> report;
        Folder changes;
    } jobs[] = {{"in the background", probe + " & wait $!", 0, std::nullopt, {{probeOut, file("abcde")}}},
                {"in the foreground", probe, 217, 217, {{probeOut, file("")}}}};
    for (const auto& job : jobs) {
        SCOPED_TRACE(job.how);
        TestFolder folder;
        folder.populate({});
        Outcome outcome = runIn(folder, {"/bin/sh", "-c", job.script}, {.stdoutThroughPipe = true});
        ASSERT_NO_FATAL_FAILURE(expectEnded(outcome, job.status, job.report));
        expectFolder(folder, {}, job.changes);
    }
}

// What a signal sent by another process does to a run, by its number.
enum class Answer {
    endsTheRun,  // the signal's own default action: the run ends by it, no report
    ctrlC,       // 217 and its report
    none,        // the run goes on and ends as it would have
    stops,       // the run stops, and goes on at SIGCONT
};

struct SignalRow {
    std::string name;
    int signal;
    Answer answer;
};

void PrintTo(const SignalRow& row, std::ostream* os) { *os << row.name << " (" << row.signal << ")"; }

// Every signal number, 1 to 31 and the real-time signals, which Linux
// numbers from 32 (the C library keeps the first two for its threads, so
// its SIGRTMIN is higher).
std::vector<SignalRow> everySignal() {
    std::vector<SignalRow> table = {
        {"sighup", SIGHUP, Answer::endsTheRun},
        {"sigint", SIGINT, Answer::ctrlC},
        {"sigquit", SIGQUIT, Answer::endsTheRun},
        {"sigill", SIGILL, Answer::ctrlC},  // the fault signals when a process sends them
        {"sigtrap", SIGTRAP, Answer::endsTheRun},
        {"sigabrt", SIGABRT, Answer::endsTheRun},
        {"sigbus", SIGBUS, Answer::ctrlC},
        {"sigfpe", SIGFPE, Answer::ctrlC},
        {"sigkill", SIGKILL, Answer::endsTheRun},
        {"sigusr1", SIGUSR1, Answer::endsTheRun},
        {"sigsegv", SIGSEGV, Answer::ctrlC},
        {"sigusr2", SIGUSR2, Answer::endsTheRun},
        {"sigpipe", SIGPIPE, Answer::none},  // ignored: the write that meets it fails with 101
        {"sigalrm", SIGALRM, Answer::endsTheRun},
        {"sigterm", SIGTERM, Answer::endsTheRun},
        {"sigstkflt", SIGSTKFLT, Answer::endsTheRun},
        {"sigchld", SIGCHLD, Answer::none},
        {"sigcont", SIGCONT, Answer::none},
        {"sigstop", SIGSTOP, Answer::stops},
        {"sigtstp", SIGTSTP, Answer::stops},
        {"sigttin", SIGTTIN, Answer::stops},
        {"sigttou", SIGTTOU, Answer::stops},
        {"sigurg", SIGURG, Answer::none},
        {"sigxcpu", SIGXCPU, Answer::endsTheRun},
        {"sigxfsz", SIGXFSZ, Answer::none},  // ignored: the write beyond the limit fails with 101
        {"sigvtalrm", SIGVTALRM, Answer::endsTheRun},
        {"sigprof", SIGPROF, Answer::endsTheRun},
        {"sigwinch", SIGWINCH, Answer::none},
        {"sigio", SIGIO, Answer::endsTheRun},
        {"sigpwr", SIGPWR, Answer::endsTheRun},
        {"sigsys", SIGSYS, Answer::endsTheRun},
    };
    for (int signal = 32; signal <= SIGRTMAX; ++signal)
        table.push_back({"real_time_" + std::to_string(signal), signal, Answer::endsTheRun});
    return table;
}

TEST(EverySignal, HasOneRowPerNumber) {
    std::vector<int> numbers;
    for (const auto& row : everySignal()) numbers.push_back(row.signal);
    std::vector<int> expected;
    for (int signal = 1; signal <= SIGRTMAX; ++signal) expected.push_back(signal);
    EXPECT_EQ(numbers, expected);
}

class SentSignal : public ::testing::TestWithParam<SignalRow> {};

// The probe has written 300 bytes, one block passed on and 44 in its
// buffer, and waits in a read of probe.in, a FIFO this test holds open for
// writing; the signal comes while it waits, and the FIFO is then closed, so
// that a run the signal did not end reads the end of its input and closes
// its output.
TEST_P(SentSignal, EndsTheRunAsDocumentedLeavingWholeBlocks) {
    // No test under wine (CMakeLists.txt): wine::posixOnly::signals.
    const SignalRow& row = GetParam();
    if (auto reason = emulator::cannotSend(row.signal))
        FAIL() << "a signal that cannot be sent here, made a test: " << *reason;
    const Folder before = {{probeIn, fifo()}};
    TestFolder folder;
    folder.populate(before);
    const int writer = ::open(folder.inWork(probeIn).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    Outcome outcome = runIn(
        folder,
        {programPath("taskio-probe"), "bind-out", "open-out", "text:300", "bind-in", "open-in", "read-in", "close-out"},
        {.stdoutThroughPipe = true,
         .interruptOnceExists = probeOut,
         .interruptSignal = row.signal,
         .interruptOnceReading = true,
         .closeAfterInterrupt = writer});
    const std::string whole = probeText(300);
    switch (row.answer) {
        case Answer::endsTheRun:
            EXPECT_FALSE(outcome.exited) << "exit status " << outcome.status;
            EXPECT_EQ(outcome.signal, row.signal);
            EXPECT_EQ(shown(outcome.out), "") << "standard output";
            expectFolder(folder, before, {{probeOut, file(whole.substr(0, 256))}});
            break;
        case Answer::ctrlC:
            ASSERT_NO_FATAL_FAILURE(expectEnded(outcome, 217, 217));
            expectFolder(folder, before, {{probeOut, file(whole.substr(0, 256))}});
            break;
        case Answer::none:
        case Answer::stops:
            ASSERT_NO_FATAL_FAILURE(expectEnded(outcome, 0, std::nullopt));
            expectFolder(folder, before, {{probeOut, file(whole)}});
            // SIGTSTP, SIGTTIN and SIGTTOU stop a run too, unless its
            // process group has no parent in the session to resume it;
            // SIGSTOP always does.
            if (row.signal == SIGSTOP) {
                EXPECT_TRUE(outcome.stopped);
            }
            if (row.answer == Answer::none) {
                EXPECT_FALSE(outcome.stopped);
            }
            break;
    }
    // qemu-user says on standard error which signal ended the program.
    if (!emulator::active()) {
        EXPECT_EQ(shown(outcome.err), "") << "standard error";
    }
}

// The signals the platform of the programs cannot answer as a native one
// does are no tests there (emulator::cannotSend).
std::vector<SignalRow> sendableSignals() {
    std::vector<SignalRow> rows;
    for (const auto& row : everySignal())
        if (!emulator::cannotSend(row.signal)) rows.push_back(row);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Numbers, SentSignal, ::testing::ValuesIn(sendableSignals()),
                         [](const ::testing::TestParamInfo<SignalRow>& info) { return info.param.name; });

// An output that is a FIFO whose reader leaves after the program opened it:
// the write fails (EPIPE), which is a disk write error, not a signal. The
// write is held back by strace until the reader is gone. No test under wine
// (CMakeLists.txt): wine::posixOnly::fifo.
TEST(FifoOutput, WhoseReaderLeftGives101) {
    auto strace = findTool("strace");
    if (!strace) GTEST_SKIP() << "strace is not installed";
    TestFolder folder;
    folder.populate({{pobedaIn, file("1 2 3 4")}});
    const std::string fifo = folder.inWork(pobedaOut);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Opens as soon as the program opens the writing end, and leaves at once.
    std::thread reader([&] {
        int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    });
    Outcome outcome = runIn(folder,
                            {*strace, "-f", "-o", folder.aside("strace.log"), "-e", "trace=write", "-e",
                             "inject=write:delay_enter=300000", programPath("pobeda")},
                            {.stdoutThroughPipe = true});
    // Should the program not have opened it, the reader is still waiting.
    int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (unblock >= 0) ::close(unblock);
    reader.join();

    ASSERT_NO_FATAL_FAILURE(expectEnded(outcome, 101, 101));
    struct stat status;
    ASSERT_EQ(::lstat(fifo.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the FIFO was replaced";
}

// A Ctrl-C while a failed run writes its report: the report comes once and
// whole, and the run ends with its own code. Standard output is a pipe
// filled to the brim beforehand, so the report's write waits until the test
// drains it, and the Ctrl-C meets the program inside that write. It waits
// in the pipe's write as wine would not show it from /proc: POSIX only
// (CMakeLists.txt).
TEST(ReportUnderway, IsNotRepeatedByACtrlC) {
    TestFolder folder;
    folder.populate({});  // no pobeda.in: the run fails with 2
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK), 0);
    std::string filler;
    const std::string block(4096, 'x');
    for (ssize_t wrote; (wrote = ::write(pipeEnds[1], block.data(), block.size())) > 0;)
        filler.append(block, 0, static_cast<std::size_t>(wrote));
    // The program's writes must wait, not fail: the flag is the pipe's own.
    ASSERT_EQ(::fcntl(pipeEnds[1], F_SETFL, 0), 0);
    ASSERT_EQ(::fcntl(pipeEnds[0], F_SETFL, 0), 0);

    std::string drained;
    std::thread drain;
    bool metInTheWrite = false;
    Outcome outcome = runIn(
        folder, {programPath("pobeda")},
        {.stdoutFd = pipeEnds[1], .whileRunning = [&](pid_t pid) {
             ::close(pipeEnds[1]);
             const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             while (!(metInTheWrite = insideCall(pid, SYS_write)) && std::chrono::steady_clock::now() < deadline)
                 std::this_thread::sleep_for(std::chrono::microseconds(200));
             ::kill(pid, SIGINT);
             // Time for a handler that would write a report of its own.
             std::this_thread::sleep_for(std::chrono::milliseconds(100));
             drain = std::thread([&] {
                 char bytes[4096];
                 for (ssize_t got; (got = ::read(pipeEnds[0], bytes, sizeof bytes)) > 0;)
                     drained.append(bytes, static_cast<std::size_t>(got));
             });
         }});
    if (drain.joinable()) drain.join();
    ::close(pipeEnds[0]);

    EXPECT_TRUE(metInTheWrite) << "the program was never seen waiting in the report's write";
    ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.signal;
    EXPECT_EQ(outcome.status, 2);
    ASSERT_EQ(drained.compare(0, filler.size(), filler), 0) << "the pipe's filler came back altered";
    auto report = parseReport(drained.substr(filler.size()));
    ASSERT_TRUE(report) << "not one well-formed report: " << shown(drained.substr(filler.size()));
    EXPECT_EQ(report->code, 2);
}

// Start-up calls failed by strace, counted from the first call of the
// process, which in a static executable is the program's own.
struct StartUpRow {
    std::string name;
    std::vector<std::string> strace;
    std::vector<int> closed;
    int status;
    // When set: the start of the call that strace failed, as its log shows it.
    std::string failedCall{};
    std::vector<int> ignoredSignals{};
};

void PrintTo(const StartUpRow& row, std::ostream* os) {
    for (const auto& word : row.strace) *os << word << " ";
    *os << "pobeda";
}

class FixedImageStartUp : public ::testing::TestWithParam<StartUpRow> {};

// No test under wine (CMakeLists.txt: wine::posixOnly::injectedSystemCalls;
// the Win32 layer's start-up failures are Win32ExceptionHook's unit tests),
// nor under qemu, whose own calls the injection would fail as much as the
// program's (emulator::cannot::traceTheProgramAlone).
TEST_P(FixedImageStartUp, AFailedCallEndsTheRunWithItsCodeAndTheReport) {
    auto strace = findTool("strace");
    if (!strace) GTEST_SKIP() << "strace is not installed";
    const StartUpRow& row = GetParam();
    TestFolder folder;
    // A negative sum: a handler that is not in place would let SIGFPE end the run.
    const Folder before = {{pobedaIn, file("3 -2 5 1")}};
    folder.populate(before);
    std::vector<std::string> command = {*strace, "-f", "-o", folder.aside("strace.log")};
    command.insert(command.end(), row.strace.begin(), row.strace.end());
    command.push_back(programPath("pobeda"));
    Outcome outcome = runIn(
        folder, command,
        {.stdoutThroughPipe = true, .closedDescriptors = row.closed, .ignoredSignals = row.ignoredSignals});
    ASSERT_NO_FATAL_FAILURE(expectEnded(outcome, row.status, row.status));
    expectFolder(folder, before, {});
    if (!row.failedCall.empty()) {
        std::string log = readFile(folder.aside("strace.log")).value_or("");
        std::string injected;
        for (std::size_t at = 0, end; at < log.size(); at = end + 1) {
            end = log.find('\n', at);
            if (end == std::string::npos) end = log.size();
            std::string line = log.substr(at, end - at);
            if (line.find("(INJECTED)") != std::string::npos) injected = line;
        }
        EXPECT_NE(injected.find(row.failedCall), std::string::npos) << "the failed call was: " << injected;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Injected, FixedImageStartUp,
    ::testing::Values(
        StartUpRow{"first_handler_einval_22", {"-e", "inject=rt_sigaction:error=EINVAL:when=1"}, {}, 22},
        StartUpRow{"last_fault_handler_einval_22",
                   {"-e", "inject=rt_sigaction:error=EINVAL:when=4"},
                   {},
                   22,
                   "rt_sigaction(SIGILL, {"},
        StartUpRow{"asking_sigint_disposition_einval_22",
                   {"-e", "inject=rt_sigaction:error=EINVAL:when=5"},
                   {},
                   22,
                   "rt_sigaction(SIGINT, NULL, "},
        StartUpRow{"last_handler_einval_22",
                   {"-e", "inject=rt_sigaction:error=EINVAL:when=6"},
                   {},
                   22,
                   "rt_sigaction(SIGINT, {"},
        StartUpRow{"ignoring_sigpipe_einval_22",
                   {"-e", "inject=rt_sigaction:error=EINVAL:when=7"},
                   {},
                   22,
                   "rt_sigaction(SIGPIPE, {"},
        StartUpRow{"ignoring_sigxfsz_einval_22",
                   {"-e", "inject=rt_sigaction:error=EINVAL:when=8"},
                   {},
                   22,
                   "rt_sigaction(SIGXFSZ, {"},
        // SIGINT left ignored gets no handler: the call after the query ignores SIGPIPE.
        StartUpRow{"ignored_sigint_then_sigpipe_einval_22",
                   {"-e", "inject=rt_sigaction:error=EINVAL:when=6"},
                   {},
                   22,
                   "rt_sigaction(SIGPIPE, {",
                   {SIGINT}},
        StartUpRow{"handler_interrupted_still_207", {"-e", "inject=rt_sigaction:error=EINTR:when=1"}, {}, 207},
        StartUpRow{"alternate_stack_enomem_12", {"-e", "inject=sigaltstack:error=ENOMEM:when=1"}, {}, 12},
        StartUpRow{"unblocking_einval_22", {"-e", "inject=rt_sigprocmask:error=EINVAL:when=1"}, {}, 22},
        StartUpRow{"dev_null_for_closed_stdin_emfile_4", {"-e", "inject=openat:error=EMFILE:when=1"}, {0}, 4}),
    [](const ::testing::TestParamInfo<StartUpRow>& info) { return info.param.name; });

}  // namespace
}  // namespace blackbox
