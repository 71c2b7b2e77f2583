// Every program case is one row of the table below: the program and its
// arguments (only probes take any), the folder before the run, the exit
// status, the report code, and the changes the run makes to the folder. The
// folder afterwards must hold exactly `before` with `changes` applied:
//   - an entry not named in `changes` must stay as it was (bytes and
//     modification time);
//   - {"x", file("")} says x must become (or be created) empty;
//   - {"x", file("...")} says x must be replaced by (or created with) these bytes;
//   - {"x", absent()} says x must be gone;
//   - any name in neither `before` nor `changes` must not exist: a row that
//     names no output file says the output must not be created.
// `held` names files this test process opens and holds with flock(LOCK_EX)
// during the run; `unprivileged` runs the program as user 65534 when the
// tests run as root (so that mode 000 means unreadable).
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"

namespace blackbox {
namespace {

struct Row {
    std::string name{};
    std::string program{};
    std::vector<std::string> args{};
    Folder before{};
    int status = 0;
    std::optional<int> report{};  // the code of the report on standard output; none: nothing printed
    Folder changes{};
    std::vector<std::string> held{};
    bool unprivileged = false;
};

// Shown by GoogleTest in place of the row's bytes.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.program;
    for (const auto& arg : row.args) *os << " " << arg;
}

// The ten bytes of "pobeda.out": the digits right-aligned.
std::string ten(const std::string& digits) { return std::string(10 - digits.size(), ' ') + digits; }

// An older output, longer than any answer, so emptying shows.
const std::string oldOutput = [] {
    std::string text;
    for (int i = 0; i < 30; ++i) text += "old line\r\n";
    return text;
}();

// The bytes the probe's text:N writes: blanks up to the width, then the first
// min(N, 255) bytes of the alphabet repeated.
std::string probeText(int width) {
    int length = width > 255 ? 255 : width;
    std::string text(static_cast<std::size_t>(width - length), ' ');
    for (int i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

// The rows of the programs beside pobeda: their own examples, and for each
// the failures every one of them shares, with an older output present.
std::vector<Row> pobedaVariantRows() {
    const std::string spaces999(999, ' ');
    auto wide = [](const std::string& digits) { return std::string(1000 - digits.size(), ' ') + digits; };
    std::vector<Row> rows = {
        {.name = "w1_largest_sum", .program = "pobeda-w1",
         .before = {{"pobeda.in", file("32767 32767 0 0")}, {"pobeda.out", file(oldOutput)}},
         .changes = {{"pobeda.out", file("181")}}},
        {.name = "w1_2_7_1_8", .program = "pobeda-w1", .before = {{"pobeda.in", file("2 7 1 8")}},
         .changes = {{"pobeda.out", file("2")}}},
        {.name = "w1_9901", .program = "pobeda-w1", .before = {{"pobeda.in", file("9901 9901 0 0")}},
         .changes = {{"pobeda.out", file("100")}}},
        {.name = "w1_empty_input", .program = "pobeda-w1", .before = {{"pobeda.in", file("")}},
         .changes = {{"pobeda.out", file("0")}}},

        {.name = "sci_sum_4", .program = "pobeda-sci",
         .before = {{"pobeda.in", file("1 2 3 4")}, {"pobeda.out", file(oldOutput)}},
         .changes = {{"pobeda.out", file(" 2.00000000000000E+000")}}},
        {.name = "sci_sum_100", .program = "pobeda-sci", .before = {{"pobeda.in", file("50 60 50 70")}},
         .changes = {{"pobeda.out", file(" 1.00000000000000E+001")}}},
        {.name = "sci_sum_0", .program = "pobeda-sci", .before = {{"pobeda.in", file("")}},
         .changes = {{"pobeda.out", file(" 0.00000000000000E+000")}}},
        {.name = "sci_sum_93_rounds_up_by_the_allowance", .program = "pobeda-sci",
         .before = {{"pobeda.in", file("93 94 0 0")}}, .changes = {{"pobeda.out", file(" 9.64365076099296E+000")}}},
        {.name = "sci_largest_sum", .program = "pobeda-sci", .before = {{"pobeda.in", file("32767 32767 0 0")}},
         .changes = {{"pobeda.out", file(" 1.81016573826818E+002")}}},

        {.name = "w1000_1_2_3_4", .program = "pobeda-w1000",
         .before = {{"pobeda.in", file("1 2 3 4")}, {"pobeda.out", file(oldOutput)}},
         .changes = {{"pobeda.out", file(spaces999 + "2")}}},
        {.name = "w1000_sum_40000_does_not_wrap", .program = "pobeda-w1000",
         .before = {{"pobeda.in", file("20000 20000 20000 20000")}}, .changes = {{"pobeda.out", file(wide("200"))}}},
        {.name = "w1000_40000_stays_40000", .program = "pobeda-w1000",
         .before = {{"pobeda.in", file("40000 1 40000 1")}}, .changes = {{"pobeda.out", file(wide("1"))}}},
        {.name = "w1000_70000", .program = "pobeda-w1000", .before = {{"pobeda.in", file("70000 70000 0 0")}},
         .changes = {{"pobeda.out", file(wide("265"))}}},
        {.name = "w1000_largest_sum", .program = "pobeda-w1000",
         .before = {{"pobeda.in", file("2147483647 2147483647 0 0")}}, .changes = {{"pobeda.out", file(wide("46341"))}}},
        {.name = "w1000_sum_wraps_at_32_bits_207", .program = "pobeda-w1000",
         .before = {{"pobeda.in", file("2000000000 2000000000 2000000000 2000000000")},
                    {"pobeda.out", file(oldOutput)}},
         .status = 207, .report = 207},

        {.name = "int_9901_writes_0", .program = "pobeda-int",
         .before = {{"pobeda.in", file("9901 9901 0 0")}, {"pobeda.out", file(oldOutput)}},
         .changes = {{"pobeda.out", file("0")}}},
        {.name = "int_1_2_3_4_writes_0", .program = "pobeda-int", .before = {{"pobeda.in", file("1 2 3 4")}},
         .changes = {{"pobeda.out", file("0")}}},

        {.name = "empty_empties_the_output", .program = "pobeda-empty",
         .before = {{"pobeda.in", file("1 2 3 4")}, {"pobeda.out", file(oldOutput)}},
         .changes = {{"pobeda.out", file("")}}},
        {.name = "empty_creates_an_empty_output", .program = "pobeda-empty",
         .before = {{"pobeda.in", file("9901 9901 0 0")}}, .changes = {{"pobeda.out", file("")}}},

        {.name = "root_valid_input_no_output", .program = "pobeda-root", .before = {{"pobeda.in", file("1 2 3 4")}}},
        {.name = "root_leaves_the_output", .program = "pobeda-root",
         .before = {{"pobeda.in", file("1 2 3 4")}, {"pobeda.out", file(oldOutput)}}},

        {.name = "read_valid_input_no_output", .program = "pobeda-read",
         .before = {{"pobeda.in", file("1 2 3 4")}, {"pobeda.out", file(oldOutput)}}},
        {.name = "read_negative_sum_is_no_failure", .program = "pobeda-read",
         .before = {{"pobeda.in", file("3 -2 5 1")}, {"pobeda.out", file(oldOutput)}}},
        {.name = "read_output_cannot_matter", .program = "pobeda-read",
         .before = {{"pobeda.in", file("1 2 3 4")}, {"pobeda.out", directory()}}},
    };
    const char* all[] = {"pobeda-w1", "pobeda-sci", "pobeda-w1000", "pobeda-int",
                         "pobeda-empty", "pobeda-root", "pobeda-read"};
    const char* creating[] = {"pobeda-w1", "pobeda-sci", "pobeda-w1000", "pobeda-int", "pobeda-empty"};
    for (std::string program : all) {
        rows.push_back({.name = program + "_missing_input_2", .program = program,
                        .before = {{"pobeda.out", file(oldOutput)}}, .status = 2, .report = 2});
        rows.push_back({.name = program + "_malformed_token_106", .program = program,
                        .before = {{"pobeda.in", file("1 2 12abc 4")}, {"pobeda.out", file(oldOutput)}},
                        .status = 106, .report = 106});
        if (program != "pobeda-read")
            rows.push_back({.name = program + "_negative_sum_207", .program = program,
                            .before = {{"pobeda.in", file("3 -2 5 1")}, {"pobeda.out", file(oldOutput)}},
                            .status = 207, .report = 207});
    }
    for (std::string program : creating)
        rows.push_back({.name = program + "_output_directory_5", .program = program,
                        .before = {{"pobeda.in", file("1 2 3 4")}, {"pobeda.out", directory()}},
                        .status = 5, .report = 5});
    return rows;
}

std::vector<Row> rows() {
    const Folder taskFiles = {
        {"pobeda.in", file("1 2 3 4")},
        {"pobeda.out", file(oldOutput)},
        {"schools.in", file("3\r\nA 1\r\nB 2\r\nC 1\r\n")},
        {"schools.out", file("2\r\n1\r\n2\r\n")},
    };
    const std::vector<std::string> writeOut = {"bind-out", "open-out"};
    auto probe = [&](std::vector<std::string> ops) {
        std::vector<std::string> args = writeOut;
        args.insert(args.end(), ops.begin(), ops.end());
        return args;
    };

    std::vector<Row> table = {
        // pobeda: the worked examples.
        {.name = "pobeda_1_2_3_4", .program = "pobeda",
         .before = {{"pobeda.in", file("1 2 3 4")}, {"pobeda.out", file(oldOutput)}},
         .changes = {{"pobeda.out", file(ten("2"))}}},
        {.name = "pobeda_two_lines", .program = "pobeda",
         .before = {{"pobeda.in", file("5 3\r\n8 9\r\n")}},
         .changes = {{"pobeda.out", file(ten("3"))}}},
        {.name = "pobeda_16_20_9_9", .program = "pobeda",
         .before = {{"pobeda.in", file("16 20 9 9")}, {"pobeda.out", file("")}},
         .changes = {{"pobeda.out", file(ten("5"))}}},
        {.name = "pobeda_2_7_1_8_rounds_up", .program = "pobeda",
         .before = {{"pobeda.in", file("2 7 1 8")}},
         .changes = {{"pobeda.out", file(ten("2"))}}},
        {.name = "pobeda_9901_rounds_to_100", .program = "pobeda",
         .before = {{"pobeda.in", file("9901 9901 0 0")}, {"pobeda.out", file(oldOutput)}},
         .changes = {{"pobeda.out", file(ten("100"))}}},
        {.name = "pobeda_largest_sum", .program = "pobeda",
         .before = {{"pobeda.in", file("32767 32767 0 0")}},
         .changes = {{"pobeda.out", file(ten("181"))}}},
        {.name = "pobeda_negative_sum_wraps_positive", .program = "pobeda",
         .before = {{"pobeda.in", file("-20000 -20000 -20000 -20000")}},
         .changes = {{"pobeda.out", file(ten("160"))}}},
        {.name = "pobeda_70000_wraps_to_4464", .program = "pobeda",
         .before = {{"pobeda.in", file("70000 5 5 5")}},
         .changes = {{"pobeda.out", file(ten("3"))}}},
        {.name = "pobeda_negative_inputs_sum_0", .program = "pobeda",
         .before = {{"pobeda.in", file("1 1 -1 5")}, {"pobeda.out", file(oldOutput)}},
         .changes = {{"pobeda.out", file(ten("0"))}}},
        {.name = "pobeda_empty_input", .program = "pobeda",
         .before = {{"pobeda.in", file("")}, {"pobeda.out", file(oldOutput)}},
         .changes = {{"pobeda.out", file(ten("0"))}}},
        {.name = "pobeda_negative_sum_207", .program = "pobeda",
         .before = {{"pobeda.in", file("3 -2 5 1")}, {"pobeda.out", file(oldOutput)}},
         .status = 207, .report = 207},
        {.name = "pobeda_40000_sum_wraps_negative_207", .program = "pobeda",
         .before = {{"pobeda.in", file("20000 20000 20000 20000")}},
         .status = 207, .report = 207},
        {.name = "pobeda_40000_input_wraps_negative_207", .program = "pobeda",
         .before = {{"pobeda.in", file("40000 1 1 1")}, {"pobeda.out", file(oldOutput)}},
         .status = 207, .report = 207},
        {.name = "pobeda_32768_wraps_207", .program = "pobeda",
         .before = {{"pobeda.in", file("32767 32767 1 1")}},
         .status = 207, .report = 207},

        // pobeda: edge cases.
        {.name = "pobeda_text_after_fourth_ignored", .program = "pobeda",
         .before = {{"pobeda.in", file("1 2 3 4 and then letters 12abc $ -")}},
         .changes = {{"pobeda.out", file(ten("2"))}}},
        {.name = "pobeda_malformed_first_106", .program = "pobeda",
         .before = {{"pobeda.in", file("12abc 2 3 4")}, {"pobeda.out", file(oldOutput)}},
         .status = 106, .report = 106},
        {.name = "pobeda_malformed_fourth_106", .program = "pobeda",
         .before = {{"pobeda.in", file("1 2 3 1.5")}},
         .status = 106, .report = 106},
        {.name = "pobeda_beyond_32_bits_106", .program = "pobeda",
         .before = {{"pobeda.in", file("2147483648 1 1 1")}, {"pobeda.out", file(oldOutput)}},
         .status = 106, .report = 106},
        {.name = "pobeda_four_lines", .program = "pobeda",
         .before = {{"pobeda.in", file("1\r\n2\n3\r4\r\n")}},
         .changes = {{"pobeda.out", file(ten("2"))}}},
        {.name = "pobeda_blanks_of_every_kind", .program = "pobeda",
         .before = {{"pobeda.in", file(std::string("\t 16\x01\x1f" "20\0" "9\r\n\r\n  9", 17))}},
         .changes = {{"pobeda.out", file(ten("5"))}}},
        {.name = "pobeda_ctrl_z_ends_input", .program = "pobeda",
         .before = {{"pobeda.in", file("1 2\x1a" "3 4")}},
         .changes = {{"pobeda.out", file(ten("1"))}}},
        {.name = "pobeda_short_input_reads_zeros", .program = "pobeda",
         .before = {{"pobeda.in", file("7 9")}},
         .changes = {{"pobeda.out", file(ten("3"))}}},
        {.name = "pobeda_sum_2_rounds_down", .program = "pobeda",
         .before = {{"pobeda.in", file("1 1 1 1")}},
         .changes = {{"pobeda.out", file(ten("1"))}}},
        {.name = "pobeda_sum_3_rounds_up", .program = "pobeda",
         .before = {{"pobeda.in", file("1 1 2 2")}},
         .changes = {{"pobeda.out", file(ten("2"))}}},
        {.name = "pobeda_other_bases", .program = "pobeda",
         .before = {{"pobeda.in", file("$1F 0x10 %101 &17")}},
         .changes = {{"pobeda.out", file(ten("5"))}}},  // 16 + 5 = 21

        // pobeda: failures of the files.
        {.name = "pobeda_missing_input_2", .program = "pobeda",
         .before = {}, .status = 2, .report = 2},
        {.name = "pobeda_missing_input_keeps_output_2", .program = "pobeda",
         .before = {{"pobeda.out", file(oldOutput)}}, .status = 2, .report = 2},
        {.name = "pobeda_input_directory_5", .program = "pobeda",
         .before = {{"pobeda.in", directory()}, {"pobeda.out", file(oldOutput)}},
         .status = 5, .report = 5},
        {.name = "pobeda_input_unreadable_5", .program = "pobeda",
         .before = {{"pobeda.in", unreadable("1 2 3 4")}, {"pobeda.out", file(oldOutput)}},
         .status = 5, .report = 5, .unprivileged = true},
        {.name = "pobeda_input_held_5", .program = "pobeda",
         .before = {{"pobeda.in", file("1 2 3 4")}, {"pobeda.out", file(oldOutput)}},
         .status = 5, .report = 5, .held = {"pobeda.in"}},
        {.name = "pobeda_output_held_5", .program = "pobeda",
         .before = {{"pobeda.in", file("1 2 3 4")}, {"pobeda.out", file(oldOutput)}},
         .status = 5, .report = 5, .held = {"pobeda.out"}},
        {.name = "pobeda_output_read_only_5", .program = "pobeda",
         .before = {{"pobeda.in", file("1 2 3 4")}, {"pobeda.out", readOnly(oldOutput)}},
         .status = 5, .report = 5, .unprivileged = true},
        {.name = "pobeda_output_directory_5", .program = "pobeda",
         .before = {{"pobeda.in", file("1 2 3 4")}, {"pobeda.out", directory()}},
         .status = 5, .report = 5},
        {.name = "pobeda_output_full_device_101", .program = "pobeda",
         .before = {{"pobeda.in", file("1 2 3 4")}, {"pobeda.out", symlinkTo("/dev/full")}},
         .status = 101, .report = 101},

        // scratch touches nothing.
        {.name = "scratch_empty_folder", .program = "scratch", .before = {}},
        {.name = "scratch_among_task_files", .program = "scratch", .before = taskFiles},

        // The frame's state errors.
        {.name = "probe_write_before_open_103", .program = "taskio-probe",
         .args = {"bind-out", "text:5"}, .status = 103, .report = 103},
        {.name = "probe_close_twice_103", .program = "taskio-probe",
         .args = probe({"text:5", "close-out", "close-out"}), .status = 103, .report = 103,
         .changes = {{"probe.out", file("abcde")}}},
        {.name = "probe_read_on_output_104", .program = "taskio-probe",
         .args = probe({"read-out"}), .before = {{"probe.out", file(oldOutput)}},
         .status = 104, .report = 104, .changes = {{"probe.out", file("")}}},
        {.name = "probe_write_on_input_105", .program = "taskio-probe",
         .args = {"bind-in", "open-in", "write-in"}, .before = {{"probe.in", file("abc\r\n")}},
         .status = 105, .report = 105},
        {.name = "probe_open_unbound_102", .program = "taskio-probe",
         .args = {"open-unbound"}, .status = 102, .report = 102},
        {.name = "probe_input_left_open_ends_0", .program = "taskio-probe",
         .args = {"bind-in", "open-in"}, .before = {{"probe.in", file("abc")}}},
        {.name = "probe_reopen_output_starts_empty", .program = "taskio-probe",
         .args = probe({"text:5", "open-out", "text:3", "close-out"}),
         .changes = {{"probe.out", file("abc")}}},

        // Output reaches the disk in 256-byte blocks and the tail at closeFile.
        {.name = "probe_emptied_then_error_stays_empty", .program = "taskio-probe",
         .args = probe({"text:100", "read-out"}), .before = {{"probe.out", file(oldOutput)}},
         .status = 104, .report = 104, .changes = {{"probe.out", file("")}}},
        {.name = "probe_300_then_error_keeps_256", .program = "taskio-probe",
         .args = probe({"text:300", "read-out"}), .status = 104, .report = 104,
         .changes = {{"probe.out", file(probeText(300).substr(0, 256))}}},
        {.name = "probe_300_then_exit_keeps_256", .program = "taskio-probe",
         .args = probe({"text:300", "exit"}),
         .changes = {{"probe.out", file(probeText(300).substr(0, 256))}}},
        {.name = "probe_300_then_fault_keeps_256", .program = "taskio-probe",
         .args = probe({"text:300", "sqrt-neg"}), .status = 207, .report = 207,
         .changes = {{"probe.out", file(probeText(300).substr(0, 256))}}},
        {.name = "probe_256_then_error_keeps_none", .program = "taskio-probe",
         .args = probe({"text:256", "read-out"}), .status = 104, .report = 104,
         .changes = {{"probe.out", file("")}}},
        {.name = "probe_256_then_exit_keeps_none", .program = "taskio-probe",
         .args = probe({"text:200", "text:56"}), .changes = {{"probe.out", file("")}}},
        {.name = "probe_600_closed_whole", .program = "taskio-probe",
         .args = probe({"text:600", "close-out"}), .changes = {{"probe.out", file(probeText(600))}}},
        {.name = "probe_numbers_and_line_ends", .program = "taskio-probe",
         .args = probe({"int:5:-42", "eol", "int:0:7", "text:3", "eol", "close-out"}),
         .changes = {{"probe.out", file("  -42\r\n7abc\r\n")}}},

        // Processor exceptions.
        {.name = "probe_square_root_of_minus_one_207", .program = "taskio-probe",
         .args = {"sqrt-neg"}, .status = 207, .report = 207},
        {.name = "probe_division_by_zero_200", .program = "taskio-probe",
         .args = {"fdiv-zero"}, .status = 200, .report = 200},
        {.name = "probe_x87_division_by_zero_200", .program = "taskio-probe",
         .args = {"fdiv-zero-x87"}, .status = 200, .report = 200},
        {.name = "probe_overflow_205", .program = "taskio-probe",
         .args = {"foverflow"}, .status = 205, .report = 205},
        {.name = "probe_x87_overflow_205", .program = "taskio-probe",
         .args = {"foverflow-x87"}, .status = 205, .report = 205},
        {.name = "probe_integer_division_by_zero_200", .program = "taskio-probe",
         .args = {"idiv-zero"}, .status = 200, .report = 200},
        {.name = "probe_null_write_216", .program = "taskio-probe",
         .args = {"null-write"}, .status = 216, .report = 216},
        {.name = "probe_stack_overflow_202", .program = "taskio-probe",
         .args = {"recurse"}, .status = 202, .report = 202},
        {.name = "probe_illegal_instruction_216", .program = "taskio-probe",
         .args = {"ud2"}, .status = 216, .report = 216},
        {.name = "probe_interrupt_217", .program = "taskio-probe",
         .args = {"sigint"}, .status = 217, .report = 217},
    };
    for (auto& row : pobedaVariantRows()) table.push_back(std::move(row));
    return table;
}

class ProgramRun : public ::testing::TestWithParam<Row> {};

TEST_P(ProgramRun, LeavesStatusReportAndFiles) {
    const Row& row = GetParam();
    TestFolder folder;
    folder.populate(row.before);
    if (row.unprivileged) folder.handToUnprivilegedUser();

    std::vector<std::string> command = {programPath(row.program)};
    command.insert(command.end(), row.args.begin(), row.args.end());
    Outcome outcome;
    {
        HeldFiles held(folder, row.held);
        outcome = runIn(folder, command, {.unprivileged = row.unprivileged});
    }

    ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.signal;
    EXPECT_EQ(outcome.status, row.status);
    if (row.report) {
        auto report = parseReport(outcome.out);
        ASSERT_TRUE(report) << "not a four-line report: \"" << shown(outcome.out) << "\"";
        EXPECT_EQ(report->code, *row.report);
    } else {
        EXPECT_EQ(shown(outcome.out), "") << "standard output";
    }
    EXPECT_EQ(shown(outcome.err), "") << "standard error";
    expectFolder(folder, row.before, row.changes);
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, ProgramRun, ::testing::ValuesIn(rows()), rowName);

}  // namespace
}  // namespace blackbox
