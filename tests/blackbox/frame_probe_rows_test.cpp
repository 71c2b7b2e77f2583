// The rows of the frame, run through the test-only probe: the state errors
// of the task files, how output reaches the disk around a failure or the end
// of the run, and the processor exceptions with their codes.
#include "rows.h"

#include <algorithm>

#include "emulator.h"
#include "wine.h"

namespace blackbox {
namespace {

std::vector<Row> buildFrameProbeRows() {
    const std::vector<std::string> writeOut = {"bind-out", "open-out"};
    auto probe = [&](std::vector<std::string> ops) {
        std::vector<std::string> args = writeOut;
        args.insert(args.end(), ops.begin(), ops.end());
        return args;
    };

    std::vector<Row> table = {
        // The frame's state errors.
        {.name = "probe_write_before_open_103",
         .program = "taskio-probe",
         .args = {"bind-out", "text:5"},
         .fails = 103},
        {.name = "probe_close_twice_103",
         .program = "taskio-probe",
         .args = probe({"text:5", "close-out", "close-out"}),
         .fails = 103,
         .changes = {{probeOut, file("abcde")}}},
        {.name = "probe_read_on_output_104",
         .program = "taskio-probe",
         .args = probe({"read-out"}),
         .before = {{probeOut, file(oldOutput)}},
         .fails = 104,
         .changes = {{probeOut, file("")}}},
        {.name = "probe_write_on_input_105",
         .program = "taskio-probe",
         .args = {"bind-in", "open-in", "write-in"},
         .before = {{probeIn, file("abc\r\n")}},
         .fails = 105},
        {.name = "probe_open_unbound_102", .program = "taskio-probe", .args = {"open-unbound"}, .fails = 102},
        {.name = "probe_input_left_open_ends_0",
         .program = "taskio-probe",
         .args = {"bind-in", "open-in"},
         .before = {{probeIn, file("abc")}}},
        {.name = "probe_reopen_output_starts_empty",
         .program = "taskio-probe",
         .args = probe({"text:5", "open-out", "text:3", "close-out"}),
         .changes = {{probeOut, file("abc")}}},

        // Output reaches the disk in 256-byte blocks and the tail at closeFile.
        {.name = "probe_emptied_then_error_stays_empty",
         .program = "taskio-probe",
         .args = probe({"text:100", "read-out"}),
         .before = {{probeOut, file(oldOutput)}},
         .fails = 104,
         .changes = {{probeOut, file("")}}},
        {.name = "probe_300_then_error_keeps_256",
         .program = "taskio-probe",
         .args = probe({"text:300", "read-out"}),
         .fails = 104,
         .changes = {{probeOut, file(probeText(300).substr(0, 256))}}},
        {.name = "probe_300_then_exit_keeps_256",
         .program = "taskio-probe",
         .args = probe({"text:300", "exit"}),
         .changes = {{probeOut, file(probeText(300).substr(0, 256))}}},
        {.name = "probe_300_then_fault_keeps_256",
         .program = "taskio-probe",
         .args = probe({"text:300", "sqrt-neg"}),
         .fails = 207,
         .changes = {{probeOut, file(probeText(300).substr(0, 256))}}},
        {.name = "probe_256_then_error_keeps_none",
         .program = "taskio-probe",
         .args = probe({"text:256", "read-out"}),
         .fails = 104,
         .changes = {{probeOut, file("")}}},
        {.name = "probe_256_then_exit_keeps_none",
         .program = "taskio-probe",
         .args = probe({"text:200", "text:56"}),
         .changes = {{probeOut, file("")}}},
        {.name = "probe_600_closed_whole",
         .program = "taskio-probe",
         .args = probe({"text:600", "close-out"}),
         .changes = {{probeOut, file(probeText(600))}}},
        // An open closes the file first: a close whose pass-on fails ends
        // the run there, and the file keeps the blocks it was given.
        {.name = "probe_reopen_whose_close_fails_keeps_the_blocks_101",
         .program = "taskio-probe",
         .args = probe({"text:300", "open-out"}),
         .strace = inject("write", probeOut, "EIO", 2),
         .fails = 101,
         .changes = {{probeOut, file(probeText(300).substr(0, 256))}}},
        {.name = "probe_numbers_and_line_ends",
         .program = "taskio-probe",
         .args = probe({"int:5:-42", "eol", "int:0:7", "text:3", "eol", "close-out"}),
         .changes = {{probeOut, file("  -42\r\n7abc\r\n")}}},

        // Processor exceptions.
        {.name = "probe_square_root_of_minus_one_207", .program = "taskio-probe", .args = {"sqrt-neg"}, .fails = 207},
        {.name = "probe_division_by_zero_200", .program = "taskio-probe", .args = {"fdiv-zero"}, .fails = 200},
        {.name = "probe_x87_division_by_zero_200", .program = "taskio-probe", .args = {"fdiv-zero-x87"}, .fails = 200},
        {.name = "probe_overflow_205", .program = "taskio-probe", .args = {"foverflow"}, .fails = 205},
        {.name = "probe_x87_overflow_205", .program = "taskio-probe", .args = {"foverflow-x87"}, .fails = 205},
        {.name = "probe_integer_division_by_zero_200", .program = "taskio-probe", .args = {"idiv-zero"}, .fails = 200},
        {.name = "probe_null_write_216", .program = "taskio-probe", .args = {"null-write"}, .fails = 216},
        {.name = "probe_stack_overflow_202", .program = "taskio-probe", .args = {"recurse"}, .fails = 202},
        {.name = "probe_illegal_instruction_216", .program = "taskio-probe", .args = {"ud2"}, .fails = 216},
        {.name = "probe_interrupt_217", .program = "taskio-probe", .args = {"sigint"}, .fails = 217},
        // A signal or a fault between a failed write and its check ends the
        // run with its own report: the code the write left pending does not
        // hold the report back.
        {.name = "probe_interrupt_after_a_failed_write_217",
         .program = "taskio-probe",
         .args = probe({"unchecked-text:300", "sigint"}),
         .before = {{probeOut, symlinkTo("/dev/full")}},
         .fails = 217},
        {.name = "probe_fault_after_a_failed_write_207",
         .program = "taskio-probe",
         .args = probe({"unchecked-text:300", "sqrt-neg"}),
         .before = {{probeOut, symlinkTo("/dev/full")}},
         .fails = 207},
        {.name = "probe_ctrl_c_217",
         .program = "taskio-probe",
         .args = probe({"spin"}),
         .fails = 217,
         .changes = {{probeOut, file("")}},
         .interrupt = true},
        {.name = "probe_integer_overflow_200",
         .program = "taskio-probe",  // INT_MIN / -1
         .args = {"idiv-overflow"},
         .fails = emulator::runsModules() ? emulator::wasiDifferences::integerOverflowCode : 200},
        {.name = "probe_x87_stack_overflow_207", .program = "taskio-probe", .args = {"fstack"}, .fails = 207},
        {.name = "probe_denormal_operand_unmasked_206", .program = "taskio-probe", .args = {"fdenormal"}, .fails = 206},
        {.name = "probe_underflow_unmasked_206", .program = "taskio-probe", .args = {"funderflow"}, .fails = 206},
        {.name = "probe_inexact_unmasked_207", .program = "taskio-probe", .args = {"finexact"}, .fails = 207},
        {.name = "probe_masked_exceptions_do_not_trap", .program = "taskio-probe", .args = {"fmasked"}},
    };
    // A Windows program cannot interrupt itself as Ctrl-C does: its Ctrl-C
    // comes from outside, as in probe_ctrl_c_217. And INT_MIN / -1 is
    // integer overflow on Windows (215) and in a module, division by zero
    // under wine (wine::differences::integerOverflowIsDivisionByZero) as on
    // Linux.
    if (wine::active())
        std::erase_if(table, [](const Row& row) { return std::ranges::count(row.args, "sigint") != 0; });
    return table;
}

// Built at the first call and shared from then on: the reference handed out stays valid for later
// callers, and wine::active() is asked once, while the table is being made.
const std::vector<Row>& frameProbeRows() {
    static const std::vector<Row> rows = buildFrameProbeRows();
    return rows;
}

PROGRAM_ROWS(frameProbeRows());

}  // namespace
}  // namespace blackbox
