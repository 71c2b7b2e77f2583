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
// tests run as root (so that mode 000 means unreadable); `interrupt` sends
// the program SIGINT, as Ctrl-C, once it has created "probe.out".
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "harness.h"
#include "wine.h"

namespace blackbox {
namespace {

// Runs a table of program cases and compares what each run leaves behind with what its row
// promises. The builders below return vectors of this type, rows() joins them, and expectRun takes
// one row through filling a folder, running the program and checking status, report and files.
// Fields left out of a row keep defaults that describe a silent, successful run that changes
// nothing. Rows use designated initializers, which C++ accepts only in declaration order, so
// moving a member means reordering the rows. Two separate tests at the end check a large random
// input and the system calls of two programs.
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
    bool interrupt = false;
};

// Shown by GoogleTest in place of the row's bytes.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.program;
    // The arguments follow the program as on a command line, so a failing probe row reads, for
    // instance, "taskio-probe bind-out text:5" and can be repeated by hand.
    for (const auto& arg : row.args) *os << " " << arg;
}

// The ten bytes of "pobeda.out": the digits right-aligned.
std::string ten(const std::string& digits) { return std::string(10 - digits.size(), ' ') + digits; }

// An older output, longer than any answer, so emptying shows.
const std::string oldOutput = [] {
    std::string text;
    // Each piece is ten bytes, so the whole is 300 bytes. A program that overwrote the start of
    // the file without emptying it first would leave some of these lines behind a short answer.
    for (int i = 0; i < 30; ++i) text += "old line\r\n";
    return text;
}();

// The bytes the probe's text:N writes: blanks up to the width, then the first
// min(N, 255) bytes of the alphabet repeated.
std::string probeText(int width) {
    // Only the letters are capped at 255; the total stays at width. For 5 the result is "abcde"
    // with no blanks. For 300 it is 45 blanks and 255 letters, so the first 256 bytes that some
    // probe rows expect are 45 blanks and 211 letters.
    int length = width > 255 ? 255 : width;
    std::string text(static_cast<std::size_t>(width - length), ' ');
    for (int i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

// "schools.out" as it is written: every line, the last one included, ended
// by CR LF.
std::string crlfLines(const std::vector<std::string>& lines) {
    // An empty entry still gives a line of its own: {"1", ""} becomes "1", CR LF, CR LF. That is
    // how a row expects the empty school number to be written. An empty list gives an empty text.
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

// "schools.in" of a count line and one participant line each, LF ended.
std::string participants(const std::vector<std::string>& lines) {
    // The count line is taken from the list itself, so the count and the number of lines cannot
    // disagree. Rows that need them to disagree spell out the input bytes instead.
    std::string text = std::to_string(lines.size()) + "\n";
    for (const auto& line : lines) text += line + "\n";
    return text;
}

// The rows of schools: its worked examples, the edges of the count, the line
// ends and the bytes of a line, and every failure with an older output
// present.
std::vector<Row> schoolsRows() {
    const std::string in = "schools.in", out = "schools.out";
    // A line of 300 bytes: 250 digits, 5 letters reaching byte 255, then 45
    // digits that lie beyond what a line read takes.
    const std::string line300 = std::string(250, '1') + std::string(5, 'x') + std::string(45, '9');
    // Byte 255 is a digit and byte 256 another one.
    const std::string line256 = std::string(254, 'a') + "12";
    // NUL, TAB, bytes above 127 (superscript digits and a digit of another
    // script among them) are no digits.
    const std::string oddBytes1 = std::string("\x00" "9\x80\xb9 0", 6);
    // The only ASCII digit here is the 7, which is what the row expects of this line. It holds no
    // NUL, so a plain literal will do. The string above needs its explicit length of 6, or it
    // would end at its first byte, and its literal is split after \x00 because a hex escape would
    // otherwise take in the 9 that follows.
    const std::string oddBytes2 = "\t7\xb2\xb3\xbd\xff\xd9\xa3";
    std::vector<std::string> names102, numbers102;
    // 37 and 1000 share no factor, so i * 37 % 1000 does not repeat within 102 steps: 37, 74, and
    // so on, with 1036 giving 36 at i = 28 and 3774 giving 774 at the end. The numbers are
    // therefore distinct but not sorted, and a program that sorted its answer would fail. The
    // words around the number hold no digits, so they add nothing to it.
    for (int i = 1; i <= 102; ++i) {
        names102.push_back("participant " + std::to_string(i * 37 % 1000) + " of school");
        numbers102.push_back(std::to_string(i * 37 % 1000));
    }
    // The count line goes in after the loop so that it stands first. It equals the number of names
    // because no number repeats and so each one is written.
    numbers102.insert(numbers102.begin(), "102");
    // Counts above 102 are served by lists for every 16-bit count.
    std::string distinctIn = "32767\r\n";
    // 32767 is the largest count a signed 16-bit integer holds. The participants are numbered 0 to
    // 32766, each once, so the output lists all of them in input order after the count.
    std::vector<std::string> distinctOut = {"32767"};
    for (int i = 0; i < 32767; ++i) {
        distinctIn += std::to_string(i) + "\r\n";
        distinctOut.push_back(std::to_string(i));
    }
    // The opposite extreme to the distinct list: one number shared by 32767 lines. That is far
    // beyond the four sharers allowed, so the answer is the single line "0".
    std::string copiesIn = "32767\n";
    for (int i = 0; i < 32767; ++i) copiesIn += "42\n";

    std::vector<Row> rows = {
        // The worked examples.
        {.name = "schools_1_2_1_2_3_3", .program = "schools",
         .before = {{in, file("6\r\n1\r\n2\r\n1\r\n2\r\n3\r\n3\r\n")}, {out, file(oldOutput)}},
         .changes = {{out, file(crlfLines({"3", "1", "2", "3"}))}}},
        {.name = "schools_empty_number_shared_by_four", .program = "schools",
         .before = {{in, file("7\nIvanov\nPetrov\nSidorov\nA 1\nB 2\nC 1\nD\n")}},
         .changes = {{out, file(crlfLines({"3", "", "1", "2"}))}}},
        {.name = "schools_007_and_7_apart", .program = "schools", .before = {{in, file("2\nx 007\ny 7\n")}},
         .changes = {{out, file(crlfLines({"2", "007", "7"}))}}},
        {.name = "schools_surname_and_57", .program = "schools", .before = {{in, file("1\nSmirnov 57\n")}},
         .changes = {{out, file(crlfLines({"1", "57"}))}}},
        {.name = "schools_class_10_school_5_runs_together", .program = "schools",
         .before = {{in, file("1\nclass 10 school 5\n")}}, .changes = {{out, file(crlfLines({"1", "105"}))}}},
        {.name = "schools_no_digit_empty_number", .program = "schools", .before = {{in, file("1\nIvanov\n")}},
         .changes = {{out, file(crlfLines({"1", ""}))}}},
        {.name = "schools_four_sharers_written_five_not", .program = "schools",
         .before = {{in, file("9\n4\n4\n4\n4\n5\n5\n5\n5\n5\n")}}, .changes = {{out, file(crlfLines({"1", "4"}))}}},
        {.name = "schools_five_sharers_none", .program = "schools",
         .before = {{in, file("5\n1\n1\n1\n1\n1\n")}, {out, file(oldOutput)}},
         .changes = {{out, file(crlfLines({"0"}))}}},
        {.name = "schools_five_without_digits_no_empty_line", .program = "schools",
         .before = {{in, file("5\nA\nB\nC\nD\nE\n")}}, .changes = {{out, file(crlfLines({"0"}))}}},
        {.name = "schools_102_distinct", .program = "schools",
         .before = {{in, file(participants(names102))}, {out, file(oldOutput)}},
         .changes = {{out, file(crlfLines(numbers102))}}},

        // The count line.
        {.name = "schools_count_line_rest_skipped", .program = "schools",
         .before = {{in, file("3 participants\na1\nb2\nc3\n")}},
         .changes = {{out, file(crlfLines({"3", "1", "2", "3"}))}}},
        {.name = "schools_count_line_of_400_bytes_skipped_whole", .program = "schools",
         .before = {{in, file("3" + std::string(300, ' ') + std::string(99, '7') + "\r\na1\r\nb2\r\nc3\r\n")}},
         .changes = {{out, file(crlfLines({"3", "1", "2", "3"}))}}},
        {.name = "schools_count_after_empty_lines", .program = "schools",
         .before = {{in, file("\r\n \t\r\n2\r\n1\r\n2\r\n")}},
         .changes = {{out, file(crlfLines({"2", "1", "2"}))}}},
        {.name = "schools_count_0", .program = "schools", .before = {{in, file("0\n1\n")}, {out, file(oldOutput)}},
         .changes = {{out, file(crlfLines({"0"}))}}},
        {.name = "schools_count_negative", .program = "schools", .before = {{in, file("-3\n1\n2\n")}},
         .changes = {{out, file(crlfLines({"0"}))}}},
        {.name = "schools_empty_input", .program = "schools", .before = {{in, file("")}, {out, file(oldOutput)}},
         .changes = {{out, file(crlfLines({"0"}))}}},
        {.name = "schools_blanks_and_line_ends_only", .program = "schools", .before = {{in, file("  \r\n\r\n")}},
         .changes = {{out, file(crlfLines({"0"}))}}},
        {.name = "schools_count_65539_is_3", .program = "schools", .before = {{in, file("65539\n1\n2\n3\n4\n")}},
         .changes = {{out, file(crlfLines({"3", "1", "2", "3"}))}}},
        {.name = "schools_count_65535_is_minus_1", .program = "schools", .before = {{in, file("65535\n1\n")}},
         .changes = {{out, file(crlfLines({"0"}))}}},
        {.name = "schools_count_beyond_the_lines", .program = "schools", .before = {{in, file("5\n1\n2\n")}},
         .changes = {{out, file(crlfLines({"3", "1", "2", ""}))}}},

        // The participant lines.
        {.name = "schools_line_of_300_bytes", .program = "schools",
         .before = {{in, file("2\n" + line300 + "\n7\n")}},
         .changes = {{out, file(crlfLines({"2", std::string(250, '1'), "7"}))}}},
        {.name = "schools_digit_at_byte_255_taken_256_not", .program = "schools",
         .before = {{in, file("2\n" + line256 + "\n3\n")}},
         .changes = {{out, file(crlfLines({"2", "1", "3"}))}}},
        {.name = "schools_ctrl_z_ends_the_input", .program = "schools",
         .before = {{in, file("4\n1\n2\x1a" "3\n4\n5\n")}},
         .changes = {{out, file(crlfLines({"3", "1", "2", ""}))}}},
        {.name = "schools_ctrl_z_after_the_count", .program = "schools",
         .before = {{in, file("2\x1a\n1\n2\n")}}, .changes = {{out, file(crlfLines({"1", ""}))}}},
        {.name = "schools_nul_tab_and_high_bytes_no_digits", .program = "schools",
         .before = {{in, file("2\n" + oddBytes1 + "\n" + oddBytes2 + "\n")}},
         .changes = {{out, file(crlfLines({"2", "90", "7"}))}}},
        {.name = "schools_cr_crlf_and_lf_cr_line_ends", .program = "schools",
         .before = {{in, file("3\r1\r\n2\n\r3\n")}},
         .changes = {{out, file(crlfLines({"3", "1", "2", ""}))}}},

        // Counts above 102.
        {.name = "schools_count_32767_three_lines", .program = "schools",
         .before = {{in, file("32767\n1\n2\n3\n")}}, .changes = {{out, file(crlfLines({"3", "1", "2", "3"}))}}},
        {.name = "schools_32767_distinct", .program = "schools",
         .before = {{in, file(distinctIn)}, {out, file(oldOutput)}}, .changes = {{out, file(crlfLines(distinctOut))}}},
        {.name = "schools_32767_copies", .program = "schools", .before = {{in, file(copiesIn)}},
         .changes = {{out, file(crlfLines({"0"}))}}},

        // Failures: nothing is created, and an older output stays as it was
        // unless the output itself fails.
        {.name = "schools_missing_input_2", .program = "schools", .before = {}, .status = 2, .report = 2},
        {.name = "schools_missing_input_keeps_output_2", .program = "schools",
         .before = {{out, file(oldOutput)}}, .status = 2, .report = 2},
        {.name = "schools_input_directory_5", .program = "schools",
         .before = {{in, directory()}, {out, file(oldOutput)}}, .status = 5, .report = 5},
        {.name = "schools_input_unreadable_5", .program = "schools",
         .before = {{in, unreadable("1\n7\n")}, {out, file(oldOutput)}}, .status = 5, .report = 5,
         .unprivileged = true},
        {.name = "schools_input_held_5", .program = "schools",
         .before = {{in, file("1\n7\n")}, {out, file(oldOutput)}}, .status = 5, .report = 5, .held = {in}},
        {.name = "schools_count_a_word_106", .program = "schools",
         .before = {{in, file("abc\n1\n")}, {out, file(oldOutput)}}, .status = 106, .report = 106},
        {.name = "schools_count_a_word_creates_nothing_106", .program = "schools",
         .before = {{in, file("abc\n1\n")}}, .status = 106, .report = 106},
        {.name = "schools_count_beyond_32_bits_106", .program = "schools",
         .before = {{in, file("2147483648\n1\n")}, {out, file(oldOutput)}}, .status = 106, .report = 106},
        {.name = "schools_count_1_5_106", .program = "schools",
         .before = {{in, file("1.5\n1\n")}, {out, file(oldOutput)}}, .status = 106, .report = 106},
        {.name = "schools_output_directory_5", .program = "schools",
         .before = {{in, file("1\n7\n")}, {out, directory()}}, .status = 5, .report = 5},
        {.name = "schools_output_opened_after_the_count_106", .program = "schools",
         .before = {{in, file("abc\n1\n")}, {out, directory()}}, .status = 106, .report = 106},
        {.name = "schools_output_held_5", .program = "schools",
         .before = {{in, file("1\n7\n")}, {out, file(oldOutput)}}, .status = 5, .report = 5, .held = {out}},
        {.name = "schools_output_read_only_5", .program = "schools",
         .before = {{in, file("1\n7\n")}, {out, readOnly(oldOutput)}}, .status = 5, .report = 5,
         .unprivileged = true},
        {.name = "schools_output_full_device_101", .program = "schools",
         .before = {{in, file("1\n7\n")}, {out, symlinkTo("/dev/full")}}, .status = 101, .report = 101},
    };
    // Line ends and the count have traps of their own in the rows above. In "2", LF, CR, "3" the
    // LF ends the line and the lone CR ends another, empty one, so a count of 3 is used up before
    // the 3 is reached. The count is kept in 16 bits after being read in 32: 65539 - 65536 is 3,
    // 65535 becomes -1 and selects nobody, while 2147483648 does not fit the 32-bit read and fails
    // with 106.
    return rows;
}

// The rows of the programs beside schools: their own examples, and for each
// the failures of its table, with an older output present where the row
// says what becomes of it.
std::vector<Row> schoolsVariantRows() {
    const std::string in = "schools.in", out = "schools.out";
    // The empty number has four holders here, just within the limit, so all seven entries are
    // selected. The programs below keep repeats and so expect 7 followed by seven lines, where
    // schools itself expects 3 for the same input.
    const std::string sevenLines = "7\nIvanov\nPetrov\nSidorov\nA 1\nB 2\nC 1\nD\n";  // "", "", "", 1, 2, 1, ""
    // Built once and shared by the rows of several programs. It runs to roughly 185 KB, so each
    // row that uses it carries a sizeable string.
    std::string distinctIn = "32767\n";
    std::vector<std::string> distinctOut = {"32767"};
    for (int i = 0; i < 32767; ++i) {
        distinctIn += std::to_string(i) + "\n";
        distinctOut.push_back(std::to_string(i));
    }
    // The layout of schools-nodedup-noeol: no line end after the last number
    // when there is one.
    auto noEol = [](const std::vector<std::string>& lines) {
        // Starts from the fully terminated layout and cuts the last CR LF, so the two layouts
        // cannot drift apart in anything but the end of the file.
        std::string text = crlfLines(lines);
        // One line means only the count is there, and it keeps its line end: {"0"} stays "0" with
        // CR LF. With numbers present exactly two bytes go: {"1", ""} is first "1", CR LF, CR LF
        // and ends as "1", CR LF, because the empty number adds no bytes of its own.
        return lines.size() > 1 ? text.substr(0, text.size() - 2) : text;
    };

    std::vector<Row> rows;
    // The three programs that write every selected entry, repeats included.
    for (std::string program : {"schools-nodedup", "schools-nodedup-early", "schools-nodedup-noeol"}) {
        // True for schools-nodedup-early and schools-nodedup-noeol, which differ from
        // schools-nodedup in when the output is opened. It decides which group of failure rows the
        // program gets further down.
        const bool early = program != "schools-nodedup";
        // Picks the end-of-file layout for the program of this pass. It captures program by
        // reference and is used only while the loop body runs. The rows that expect just "0" call
        // crlfLines directly, since both layouts agree on a lone count line.
        auto layout = [&](const std::vector<std::string>& lines) {
            return program == "schools-nodedup-noeol" ? noEol(lines) : crlfLines(lines);
        };
        // The rows shared by the three programs. Each name starts with the program's name because
        // GoogleTest needs every parameter name within a suite to be unique. In the row with the
        // 4s and 5s the first "4" expected is the count and the other four are the entries; the
        // five 5s are one too many and drop out.
        std::vector<Row> own = {
            {.name = program + "_1_2_1", .program = program,
             .before = {{in, file("3\nA 1\nB 2\nC 1\n")}, {out, file(oldOutput)}},
             .changes = {{out, file(layout({"3", "1", "2", "1"}))}}},
            {.name = program + "_1_2_1_2_3_3", .program = program,
             .before = {{in, file("6\r\n1\r\n2\r\n1\r\n2\r\n3\r\n3\r\n")}},
             .changes = {{out, file(layout({"6", "1", "2", "1", "2", "3", "3"}))}}},
            {.name = program + "_empty_number_shared_by_four", .program = program,
             .before = {{in, file(sevenLines)}},
             .changes = {{out, file(layout({"7", "", "", "", "1", "2", "1", ""}))}}},
            {.name = program + "_four_sharers_written_five_not", .program = program,
             .before = {{in, file("9\n4\n5\n4\n5\n4\n5\n4\n5\n5\n")}},
             .changes = {{out, file(layout({"4", "4", "4", "4", "4"}))}}},
            {.name = program + "_nothing_selected", .program = program,
             .before = {{in, file("5\n1\n1\n1\n1\n1\n")}, {out, file(oldOutput)}},
             .changes = {{out, file(crlfLines({"0"}))}}},
            {.name = program + "_empty_input", .program = program, .before = {{in, file("")}},
             .changes = {{out, file(crlfLines({"0"}))}}},
            {.name = program + "_count_32767_three_lines", .program = program,
             .before = {{in, file("32767\n1\n2\n3\n")}},
             .changes = {{out, file(layout({"3", "1", "2", "3"}))}}},
            {.name = program + "_32767_distinct", .program = program, .before = {{in, file(distinctIn)}},
             .changes = {{out, file(layout(distinctOut))}}},

            // A missing or unreadable input fails before the output is touched.
            {.name = program + "_missing_input_2", .program = program, .before = {}, .status = 2, .report = 2},
            {.name = program + "_missing_input_keeps_output_2", .program = program,
             .before = {{out, file(oldOutput)}}, .status = 2, .report = 2},
            {.name = program + "_input_unreadable_5", .program = program,
             .before = {{in, unreadable("1\n7\n")}, {out, file(oldOutput)}}, .status = 5, .report = 5,
             .unprivileged = true},
            {.name = program + "_input_held_5", .program = program,
             .before = {{in, file("1\n7\n")}, {out, file(oldOutput)}}, .status = 5, .report = 5, .held = {in}},
            {.name = program + "_output_directory_5", .program = program,
             .before = {{in, file("1\n7\n")}, {out, directory()}}, .status = 5, .report = 5},
            {.name = program + "_output_held_5", .program = program,
             .before = {{in, file("1\n7\n")}, {out, file(oldOutput)}}, .status = 5, .report = 5, .held = {out}},
        };
        // The rows are moved rather than copied, as some hold the long distinct list. own is built
        // anew for the next program, so nothing reads the emptied rows.
        for (auto& row : own) rows.push_back(std::move(row));

        // The two branches pin the order of steps. Here the order is input, output, count; in the
        // other branch it is input, count, output. The same folder, a malformed count with a
        // directory in place of the output, therefore ends with 5 here and with 106 there.
        if (early) {
            // The output is created before the count is read: a malformed
            // count leaves it empty, and an output that cannot be created
            // fails first.
            rows.push_back({.name = program + "_count_a_word_empties_output_106", .program = program,
                            .before = {{in, file("Ivanov\n1\n")}, {out, file(oldOutput)}},
                            .status = 106, .report = 106, .changes = {{out, file("")}}});
            // 2147483648 is one more than a signed 32-bit integer holds, so reading the count
            // fails. No output exists beforehand, yet an empty one must be there afterwards,
            // because it was created before the read.
            rows.push_back({.name = program + "_count_beyond_32_bits_creates_empty_output_106", .program = program,
                            .before = {{in, file("2147483648\n1\n")}}, .status = 106, .report = 106,
                            .changes = {{out, file("")}}});
            // The count is malformed as well, so status 5 rather than 106 shows that the output is
            // opened first. The row lists no changes, so the directory must still be there.
            rows.push_back({.name = program + "_output_directory_before_the_count_5", .program = program,
                            .before = {{in, file("abc\n1\n")}, {out, directory()}}, .status = 5, .report = 5});
            // Again 5 must win over the bad count. As changes is empty, the old bytes have to
            // survive: a program that emptied the file before finding it locked would fail this
            // row.
            rows.push_back({.name = program + "_output_held_before_the_count_5", .program = program,
                            .before = {{in, file("abc\n1\n")}, {out, file(oldOutput)}}, .status = 5, .report = 5,
                            .held = {out}});
        } else {
            // The counterpart of the early programs' row with the same folder. There the output
            // ends up empty; here the count fails before the output is opened, so the old text
            // stays.
            rows.push_back({.name = program + "_count_a_word_106", .program = program,
                            .before = {{in, file("Ivanov\n1\n")}, {out, file(oldOutput)}},
                            .status = 106, .report = 106});
            // With no output beforehand and none in changes, a created file of any size, even an
            // empty one, fails the row.
            rows.push_back({.name = program + "_count_beyond_32_bits_creates_nothing_106", .program = program,
                            .before = {{in, file("2147483648\n1\n")}}, .status = 106, .report = 106});
            // The directory would give 5 if the program got as far as opening its output. Status
            // 106 shows that it stopped at the count.
            rows.push_back({.name = program + "_output_opened_after_the_count_106", .program = program,
                            .before = {{in, file("abc\n1\n")}, {out, directory()}}, .status = 106, .report = 106});
        }
    }

    // schools-nodedup-noeol: the last number ends the file.
    const std::string noeol = "schools-nodedup-noeol";
    // The noeol rows spell out their bytes instead of calling noEol, so they also hold that helper
    // to account. For the numbers 5 and "" the file is "2", CR LF, "5", CR LF: the last CR LF
    // separates the two numbers, and the empty one after it ends the file. Rows below that give
    // neither status nor changes expect a silent run with status 0 and an untouched folder, even
    // where the output is a directory or the count is a word that the program does not read.
    std::vector<Row> own = {
        {.name = "noeol_12_and_7", .program = noeol, .before = {{in, file("2\n12\n7\n")}},
         .changes = {{out, file("2\r\n12\r\n7")}}},
        {.name = "noeol_one_number", .program = noeol, .before = {{in, file("1\n9\n")}},
         .changes = {{out, file("1\r\n9")}}},
        {.name = "noeol_last_number_empty", .program = noeol, .before = {{in, file("2\n5\n\n")}},
         .changes = {{out, file("2\r\n5\r\n")}}},
        {.name = "noeol_only_the_empty_number", .program = noeol, .before = {{in, file("1\nIvanov\n")}},
         .changes = {{out, file("1\r\n")}}},

        // schools-readonly reads the count and the rest of its line, and
        // never creates the output.
        {.name = "readonly_empty_input", .program = "schools-readonly", .before = {{in, file("")}}},
        {.name = "readonly_keeps_the_output", .program = "schools-readonly",
         .before = {{in, file("3\nA 1\nB 2\nC 1\n")}, {out, file(oldOutput)}}},
        {.name = "readonly_output_cannot_matter", .program = "schools-readonly",
         .before = {{in, file("3\nA 1\nB 2\nC 1\n")}, {out, directory()}}},
        {.name = "readonly_count_line_of_600_bytes", .program = "schools-readonly",
         .before = {{in, file("5 " + std::string(600, 'x') + "\n1\n2\n")}}},
        {.name = "readonly_count_32767", .program = "schools-readonly",
         .before = {{in, file(distinctIn)}, {out, file(oldOutput)}}},
        {.name = "readonly_count_a_word_106", .program = "schools-readonly",
         .before = {{in, file("abc\n1\n")}, {out, file(oldOutput)}}, .status = 106, .report = 106},
        {.name = "readonly_count_1_5_106", .program = "schools-readonly",
         .before = {{in, file("1.5\n1\n")}}, .status = 106, .report = 106},
        {.name = "readonly_missing_input_2", .program = "schools-readonly",
         .before = {{out, file(oldOutput)}}, .status = 2, .report = 2},
        {.name = "readonly_input_unreadable_5", .program = "schools-readonly",
         .before = {{in, unreadable("1\n7\n")}, {out, file(oldOutput)}}, .status = 5, .report = 5,
         .unprivileged = true},
        {.name = "readonly_input_directory_5", .program = "schools-readonly",
         .before = {{in, directory()}}, .status = 5, .report = 5},

        // schools-openonly opens the input and reads nothing.
        {.name = "openonly_count_a_word", .program = "schools-openonly",
         .before = {{in, file("Ivanov\n1\n")}, {out, file(oldOutput)}}},
        {.name = "openonly_empty_input", .program = "schools-openonly", .before = {{in, file("")}}},
        {.name = "openonly_output_cannot_matter", .program = "schools-openonly",
         .before = {{in, file("abc\n")}, {out, directory()}}},
        {.name = "openonly_missing_input_2", .program = "schools-openonly",
         .before = {{out, file(oldOutput)}}, .status = 2, .report = 2},
        {.name = "openonly_input_unreadable_5", .program = "schools-openonly",
         .before = {{in, unreadable("abc\n")}, {out, file(oldOutput)}}, .status = 5, .report = 5,
         .unprivileged = true},
        {.name = "openonly_input_directory_5", .program = "schools-openonly",
         .before = {{in, directory()}}, .status = 5, .report = 5},
        {.name = "openonly_input_held_5", .program = "schools-openonly",
         .before = {{in, file("abc\n")}}, .status = 5, .report = 5, .held = {in}},

        // schools-nofile uses no file at all.
        {.name = "nofile_empty_folder", .program = "schools-nofile", .before = {}},
        {.name = "nofile_among_the_task_files", .program = "schools-nofile",
         .before = {{in, file("3\nA 1\nB 2\nC 1\n")}, {out, file(oldOutput)}}},
        {.name = "nofile_files_it_could_not_use", .program = "schools-nofile",
         .before = {{in, unreadable("abc\n")}, {out, directory()}}, .unprivileged = true},
    };
    // This own is a separate vector from the one inside the loop above. Its rows belong to
    // programs whose expectations differ too much to be generated from a shared list.
    for (auto& row : own) rows.push_back(std::move(row));
    return rows;
}

// The rows of the programs beside pobeda: their own examples, and for each
// the failures every one of them shares, with an older output present.
std::vector<Row> pobedaVariantRows() {
    // Followed by a single digit this makes exactly 1000 bytes, the full width of a pobeda-w1000
    // answer.
    const std::string spaces999(999, ' ');
    // Right-aligns the digits in 1000 columns: "200" gets 997 blanks in front and "46341" gets
    // 995. The digits must not be longer than 1000, because the subtraction is unsigned and would
    // wrap to a huge length.
    auto wide = [](const std::string& digits) { return std::string(1000 - digits.size(), ' ') + digits; };
    // The answers agree with the square root of min(a, b) + min(c, d), and the programs differ in
    // form and range. pobeda-w1 writes no padding, pobeda-sci writes fourteen decimals and a
    // three-digit exponent, and pobeda-w1000 works in 32 bits. There 20000 + 20000 stays 40000 and
    // gives 200, and 2147483647 gives 46341, while 2000000000 + 2000000000 wraps to -294967296 and
    // ends with 207. pobeda-int is expected to write 0 whatever the sum.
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
    // The programs that read four numbers and share the failures generated below. A program added
    // here gets the missing-input and malformed-token rows without further work.
    const char* all[] = {"pobeda-w1", "pobeda-sci", "pobeda-w1000", "pobeda-int",
                         "pobeda-empty", "pobeda-root", "pobeda-read"};
    // The subset that opens "pobeda.out". pobeda-root and pobeda-read are left out because their
    // rows expect the output to stay as it was even on success, so a directory in its place is no
    // failure for them.
    const char* creating[] = {"pobeda-w1", "pobeda-sci", "pobeda-w1000", "pobeda-int", "pobeda-empty"};
    // program is a std::string although the array holds C strings, because the row names are built
    // with operator+.
    for (std::string program : all) {
        // The old output is in the folder and changes is empty, so a missing input has to be
        // noticed before the output is opened for writing.
        rows.push_back({.name = program + "_missing_input_2", .program = program,
                        .before = {{"pobeda.out", file(oldOutput)}}, .status = 2, .report = 2});
        // The bad token is the third, after two good ones, so the failure comes in the middle of
        // reading. The output must still be untouched, which means that all four numbers are read
        // before it is opened.
        rows.push_back({.name = program + "_malformed_token_106", .program = program,
                        .before = {{"pobeda.in", file("1 2 12abc 4")}, {"pobeda.out", file(oldOutput)}},
                        .status = 106, .report = 106});
        // min(3, -2) + min(5, 1) is -2 + 1 = -1, which has no real square root and gives 207.
        // pobeda-read is excluded because its own row expects status 0 for the same input. For the
        // others the old output must survive, so the root has to be taken before the output is
        // emptied.
        if (program != "pobeda-read")
            rows.push_back({.name = program + "_negative_sum_207", .program = program,
                            .before = {{"pobeda.in", file("3 -2 5 1")}, {"pobeda.out", file(oldOutput)}},
                            .status = 207, .report = 207});
    }
    // The input is valid, so the only thing that can fail is opening a directory as the output
    // file.
    for (std::string program : creating)
        rows.push_back({.name = program + "_output_directory_5", .program = program,
                        .before = {{"pobeda.in", file("1 2 3 4")}, {"pobeda.out", directory()}},
                        .status = 5, .report = 5});
    return rows;
}

std::vector<Row> rows() {
    // The files of both tasks together, for the scratch row. That row lists no changes, so all
    // four must come through with the same bytes and modification time.
    const Folder taskFiles = {
        {"pobeda.in", file("1 2 3 4")},
        {"pobeda.out", file(oldOutput)},
        {"schools.in", file("3\r\nA 1\r\nB 2\r\nC 1\r\n")},
        {"schools.out", file("2\r\n1\r\n2\r\n")},
    };
    // The operations that put the probe in a state to write. The rows built on them show when
    // bytes reach the disk: a full block goes out only once more output follows it. After 300
    // bytes and an error 256 are on disk, but after exactly 256, written at once or as 200 and 56,
    // the file is still empty. Only close-out writes the rest, as the row with 600 bytes shows.
    const std::vector<std::string> writeOut = {"bind-out", "open-out"};
    // Puts the two opening operations in front of the given ones: probe({"text:5", "close-out"})
    // gives bind-out, open-out, text:5, close-out. Rows about an output that is not open yet, or
    // about the input, list their arguments in full instead.
    auto probe = [&](std::vector<std::string> ops) {
        std::vector<std::string> args = writeOut;
        args.insert(args.end(), ops.begin(), ops.end());
        return args;
    };

    // As in the variants, the answers agree with the rounded square root of min(a, b) + min(c, d),
    // here in 16 bits and ten columns. 9901 has the root 99.504 and gives 100. Inputs and sums
    // both wrap: 70000 becomes 4464, so 5 + 5 = 10 gives 3; -20000 twice is -40000, which wraps to
    // 25536 and gives 160; 20000 twice wraps to -25536 and ends with 207. Numbers missing at the
    // end of the input count as 0, so "7 9" gives the root of 7, rounded to 3.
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
        {.name = "probe_ctrl_c_217", .program = "taskio-probe",
         .args = probe({"spin"}), .status = 217, .report = 217, .changes = {{"probe.out", file("")}},
         .interrupt = true},
        {.name = "probe_integer_overflow_200", .program = "taskio-probe",  // INT_MIN / -1
         .args = {"idiv-overflow"}, .status = 200, .report = 200},
        {.name = "probe_x87_stack_overflow_207", .program = "taskio-probe",
         .args = {"fstack"}, .status = 207, .report = 207},
        {.name = "probe_denormal_operand_unmasked_206", .program = "taskio-probe",
         .args = {"fdenormal"}, .status = 206, .report = 206},
        {.name = "probe_underflow_unmasked_206", .program = "taskio-probe",
         .args = {"funderflow"}, .status = 206, .report = 206},
        {.name = "probe_inexact_unmasked_207", .program = "taskio-probe",
         .args = {"finexact"}, .status = 207, .report = 207},
        {.name = "probe_masked_exceptions_do_not_trap", .program = "taskio-probe", .args = {"fmasked"}},
    };
    // A Windows program cannot interrupt itself as Ctrl-C does: its Ctrl-C
    // comes from outside, as in probe_ctrl_c_217. And INT_MIN / -1 is
    // integer overflow on Windows (215), division by zero under wine
    // (wine::differences::integerOverflowIsDivisionByZero) as on Linux.
    if (wine::active())
        std::erase_if(table, [](const Row& row) { return row.args == std::vector<std::string>{"sigint"}; });
    // Each builder returns its vector by value, and the range-for keeps that temporary alive until
    // the loop ends, so its rows can be moved out. Row names have to be unique across all the
    // joined tables, since GoogleTest makes one test of each.
    for (auto& row : pobedaVariantRows()) table.push_back(std::move(row));
    for (auto& row : schoolsRows()) table.push_back(std::move(row));
    for (auto& row : schoolsVariantRows()) table.push_back(std::move(row));
    return table;
}

// Runs the row's program in a fresh folder and checks all it leaves behind.
void expectRun(const Row& row, std::optional<rlim_t> addressSpace = {}) {
    TestFolder folder;
    // The starting files are put in place before anything is locked, handed over or run.
    folder.populate(row.before);
    // Comes after populate, so that the row's files already exist when the folder changes hands,
    // and before the run, which takes place as that user.
    if (row.unprivileged) folder.handToUnprivilegedUser();

    // The program path comes first and the row's arguments follow in order. For the probe that
    // order is the order of its operations.
    std::vector<std::string> command = {programPath(row.program)};
    command.insert(command.end(), row.args.begin(), row.args.end());
    // Declared outside the block below because the checks need it after the held files are gone.
    Outcome outcome;
    {
        // The locks last exactly as long as this block. They are taken before the program starts,
        // so it meets them when it opens its files, and they are let go before the folder is
        // examined.
        HeldFiles held(folder, row.held);
        // The limit and the user apply to the started program through the options, not to the test
        // process. An empty name for interruptOnceExists stands for a run without an interrupt.
        outcome = runIn(folder, command,
                        {.unprivileged = row.unprivileged,
                         .addressSpaceLimit = addressSpace,
                         .interruptOnceExists = row.interrupt ? "probe.out" : ""});
    }

    // An ASSERT leaves the function at once: a program killed by a signal has no exit status worth
    // comparing. The checks below are mostly EXPECTs, so one run can report a wrong status, stray
    // output and a wrong folder together.
    ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.signal;
    EXPECT_EQ(outcome.status, row.status);
    // The code in the printed report is compared apart from the exit status, so a program that
    // exits with the right number but reports another one still fails.
    if (row.report) {
        auto report = parseReport(outcome.out);
        // Has to be an ASSERT, as the next line dereferences the optional.
        ASSERT_TRUE(report) << "not a four-line report: \"" << shown(outcome.out) << "\"";
        EXPECT_EQ(report->code, *row.report);
    } else {
        EXPECT_EQ(shown(outcome.out), "") << "standard output";
    }
    // Holds for the failing rows as well: the report belongs on standard output alone.
    EXPECT_EQ(shown(outcome.err), "") << "standard error";
    // Runs last, when the program has ended and its locks are released. It gets before and changes
    // separately, as entries named in neither must not exist.
    expectFolder(folder, row.before, row.changes);
}

// Needs no state of its own, since expectRun makes a new folder for each row. The second suite has
// its own class so that the same row shows up under two different test names.
class ProgramRun : public ::testing::TestWithParam<Row> {};

TEST_P(ProgramRun, LeavesStatusReportAndFiles) { expectRun(GetParam()); }

// Makes the last part of the test name, as in
// Rows/ProgramRun.LeavesStatusReportAndFiles/pobeda_1_2_3_4. GoogleTest takes only letters, digits
// and underscores there and refuses duplicates, so two row names that differ only in a replaced
// character would clash.
std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    std::string name = info.param.name;
    // Turns "schools-nodedup_1_2_1" into "schools_nodedup_1_2_1". The cast matters because isalnum
    // is undefined for negative values, which a plain char can hold.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// rows() is called once for this suite and once more for the one below, so the whole table is
// built twice. Building it has to stay free of side effects and give the same rows both times.
INSTANTIATE_TEST_SUITE_P(Rows, ProgramRun, ::testing::ValuesIn(rows()), rowName);

// Judges run programs in as little as 16 MiB of address space: every row
// again, under that limit.
class ProgramRunIn16MiB : public ::testing::TestWithParam<Row> {};

// 16 shifted left by 20 is 16777216 bytes. Writing rlim_t{16} makes the shift happen in the type
// of the limit. The expectations are the same as without the limit, so a row that fails only here
// points to memory use.
TEST_P(ProgramRunIn16MiB, LeavesStatusReportAndFiles) { expectRun(GetParam(), rlim_t{16} << 20); }

INSTANTIATE_TEST_SUITE_P(Rows, ProgramRunIn16MiB, ::testing::ValuesIn(rows()), rowName);

// The bytes of a file in the folder, or nothing.
std::optional<std::string> contentsOf(const std::string& path) {
    // Binary mode keeps CR LF as it stands, which matters because the line ends are part of what
    // is compared.
    std::ifstream stream(path, std::ios::binary);
    // Keeps a file that cannot be opened apart from an empty one: the first gives no value, the
    // second an empty string.
    if (!stream) return std::nullopt;
    // istreambuf_iterator reads raw bytes, whereas istream_iterator would skip blanks and line
    // ends.
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

// The first line where two texts of CR LF ended lines differ, for a message
// that stays short when the files are large.
std::string firstDifference(const std::string& got, const std::string& want) {
    // One start serves both texts. The loop goes on only while all earlier lines were equal, so
    // the next line begins at the same offset in each.
    std::size_t line = 0, start = 0;
    for (;;) {
        // Without a further CR LF the end is npos, and the line is then whatever remains, possibly
        // nothing. start is at most the length of the text, so substr does not throw.
        std::size_t gotEnd = got.find("\r\n", start), wantEnd = want.find("\r\n", start);
        std::string gotLine = got.substr(start, gotEnd == std::string::npos ? std::string::npos : gotEnd - start);
        std::string wantLine = want.substr(start, wantEnd == std::string::npos ? std::string::npos : wantEnd - start);
        // Comparing the ends as well catches a missing last line end: "1" with CR LF and "1"
        // without it have equal line texts but different ends.
        if (gotLine != wantLine || gotEnd != wantEnd)
            return "line " + std::to_string(line + 1) + ": \"" + shown(gotLine) + "\", expected \"" +
                   shown(wantLine) + "\"";
        // Both ends are equal here, so npos means that both texts ran out together with every line
        // the same.
        if (gotEnd == std::string::npos) return "no difference";
        // Steps over the two bytes of CR LF to the next line.
        start = gotEnd + 2;
        ++line;
    }
}

// 32767 participant lines of 300 random bytes each (any byte but the line
// ends and the end-of-input mark, after each line one of the three line ends),
// with few digits, so that school numbers repeat, some fewer than five times
// and some more, and with digits beyond byte 255 that must not count. The
// expected output comes from a plain count of the digits of each line's first
// 255 bytes. The input is made here, not in the table, so that only this test
// pays for it, and the files are compared here so that a difference is shown
// by its first line, not as megabytes.
TEST(SchoolsLargeInput, RandomLinesAgreeWithAPlainCount) {
    // The seed is fixed and the draws are reduced with plain % below. The C++ standard fixes the
    // sequence of mt19937 but not the results of the library's distributions, so this gives the
    // same input with every standard library.
    std::mt19937 random(20010203);
    // A lone CR is an end of its own only if no LF follows it. The generator keeps LF out of the
    // lines, so a line that ends in CR cannot merge with the next one into a CR LF.
    const char* lineEnds[] = {"\n", "\r\n", "\r"};
    std::string input = "32767\r\n";
    // Room for 300 bytes and at most two bytes of line end per line, plus the 7 bytes of the count
    // line. That is nearly 10 MB, which would otherwise be copied again and again as the string
    // grows.
    input.reserve(32767 * 302 + 8);
    std::vector<std::string> lines;
    for (int i = 0; i < 32767; ++i) {
        std::string line;
        line.reserve(300);
        // Counts the bytes kept, not the draws, because a draw may be thrown away below. Each line
        // therefore ends up exactly 300 bytes long, which the digit count further down relies on.
        while (line.size() < 300) {
            // One draw per byte: the low 8 bits a byte, the others whether it
            // is replaced by a digit (1 in 90, about 3 digits in 255 bytes).
            const std::uint32_t bits = random();
            // The range is 0 to 255, so NUL and bytes above 127 turn up in the lines too.
            int byte = static_cast<int>(bits & 0xff);
            // Besides the line ends and the end mark 26, digits are dropped here, so that they
            // come only from the next line. Left in, they would make up 10 of 256 values, about
            // ten in 255 bytes, and numbers that long would hardly ever repeat.
            if (byte == 10 || byte == 13 || byte == 26 || (byte >= '0' && byte <= '9')) continue;
            // pick serves both as the lottery and as the digit: 0 to 9 out of 900 replace the byte
            // by that digit. It uses other bits than the byte does.
            if (const std::uint32_t pick = (bits >> 8) % 900; pick < 10) byte = '0' + static_cast<int>(pick);
            line += static_cast<char>(byte);
        }
        // The line goes into the input before it is moved into lines below; after the move it
        // would be unusable.
        input += line;
        // This takes a draw from the same generator, so adding or removing a draw anywhere changes
        // all the input after it.
        input += lineEnds[random() % 3];
        lines.push_back(std::move(line));
    }

    std::vector<std::string> numbers;
    for (const auto& line : lines) {
        std::string number;
        // Index 254 is byte 255, the last that counts. The lines are all 300 bytes long, so the
        // index stays within them.
        for (std::size_t p = 0; p < 255; ++p)
            if (line[p] >= '0' && line[p] <= '9') number += line[p];
        // Lines without a digit in that stretch give the empty number, which is kept and counted
        // like the others.
        numbers.push_back(number);
    }
    std::map<std::string, int> sharers;
    // The counting needs a pass of its own: whether a number is written depends on lines that may
    // come after its first appearance.
    for (const auto& number : numbers) ++sharers[number];
    std::vector<std::string> answers;
    std::set<std::string> written;
    // Walking numbers rather than the map keeps input order. insert(...).second is true only for
    // the first occurrence, so 12, 7, 12 gives 12, 7.
    for (const auto& number : numbers)
        if (sharers[number] < 5 && written.insert(number).second) answers.push_back(number);
    // The count can go in front only once the list is complete. The size is read before the
    // insertion, so it does not include the count line itself.
    answers.insert(answers.begin(), std::to_string(answers.size()));
    const std::string expected = crlfLines(answers);

    // The input must exercise what it is meant to: shared and unshared
    // numbers on both sides of the limit, and digits past byte 255.
    int rareShared = 0, common = 0, digitsPast255 = 0;
    // Numbers with a single holder fall into neither counter. 2 to 4 holders must be written once,
    // and 5 or more must not be written.
    for (const auto& [number, count] : sharers) {
        if (count >= 2 && count < 5) ++rareShared;
        if (count >= 5) ++common;
    }
    // Position 255 is byte 256, the first that must be ignored.
    for (const auto& line : lines)
        if (line.find_first_of("0123456789", 255) != std::string::npos) ++digitsPast255;
    // Checked before the program runs: if a change to the generator made the input too tame, the
    // test stops here instead of passing without having tested much.
    ASSERT_GT(rareShared, 100);
    ASSERT_GT(common, 100);
    ASSERT_GT(answers.size(), 1000u);
    ASSERT_GT(digitsPast255, 1000);

    TestFolder folder;
    // The old output is shorter than the expected one, so what counts here is that none of its
    // lines remain at the start.
    folder.populate({{"schools.in", file(input)}, {"schools.out", file(oldOutput)}});
    Outcome outcome = runIn(folder, {programPath("schools")});
    ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.signal;
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(shown(outcome.out), "") << "standard output";
    EXPECT_EQ(shown(outcome.err), "") << "standard error";

    // The folder is checked by hand: first that the run added and removed nothing, then the bytes
    // of both files.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.work()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"schools.in", "schools.out"}));
    // An optional without a value is unequal to any string, so a vanished input fails here too.
    // The comparison sits inside EXPECT_TRUE because EXPECT_EQ would print both operands.
    EXPECT_TRUE(contentsOf(folder.inWork("schools.in")) == input) << "\"schools.in\" changed";
    std::string got = contentsOf(folder.inWork("schools.out")).value_or("<missing>");
    EXPECT_TRUE(got == expected) << "\"schools.out\" (" << got.size() << " bytes, expected " << expected.size()
                                 << "), " << firstDifference(got, expected);
}

// What the programs that use fewer files open and read, as strace sees it.
TEST(SchoolsFileUse, OpenonlyReadsNothingAndNofileOpensNothing) {
    // The test needs strace to see the calls. Without it the test is skipped, not failed.
    if (!findTool("strace")) GTEST_SKIP() << "strace is not installed";
    const Folder taskFiles = {{"schools.in", file("3\nA 1\nB 2\nC 1\n")}, {"schools.out", file(oldOutput)}};
    for (std::string program : {"schools-openonly", "schools-nofile"}) {
        TestFolder folder;
        folder.populate(taskFiles);
        std::vector<Call> calls;
        std::vector<std::string> others;
        // Asks for the calls that take a file name, and for read and write. The calls come back in
        // calls with a name and a path, and further trace lines come back as text in others.
        Outcome outcome = runTraced(folder, {programPath(program)}, "%file,read,write", calls, &others);
        EXPECT_EQ(outcome.status, 0) << program << ": " << shown(outcome.out);
        // Neither program may read or write a task file, so no call in this list may have a path
        // with "/schools." in it.
        for (const auto& call : calls)
            EXPECT_EQ(call.path.find("/schools."), std::string::npos)
                << program << " " << call.name << "s " << call.path;
        // Picks the lines that mention a task file. The dot in the pattern matters: the programs'
        // own names go on with a dash after "schools", so starting them does not match.
        std::vector<std::string> touching;
        for (const auto& line : others)
            if (line.find("schools.") != std::string::npos) touching.push_back(line);
        if (program == "schools-nofile") {
            // The message is put together only when the check fails, and then touching has at
            // least one element, so front() is valid.
            EXPECT_TRUE(touching.empty()) << program << " looks at a task file: " << touching.front();
        } else if (wine::active()) {
            // wine::traced::serverOpensTheFiles: the program's process only
            // looks the input's name up.
            EXPECT_FALSE(touching.empty()) << program << " never looks the input up";
            // The closing quote in the pattern makes the name end there. Any line about
            // "schools.out" fails.
            for (const auto& line : touching)
                EXPECT_NE(line.find("/schools.in\""), std::string::npos) << program << ": " << line;
        } else {
            // Looking at the open descriptor (fstat) is no read.
            static const std::regex openCall(R"(^(?:\[pid +\d+\] |\d+ +)?(?:open|openat|openat2|creat)\(.*)");
            // The regular expression allows for the process number that strace may put before a
            // call, either as "[pid 12] " or as "12 ". It matches the whole line from its start,
            // so a call that merely mentions an open does not count.
            std::vector<std::string> opens;
            for (const auto& line : touching)
                if (std::regex_match(line, openCall)) opens.push_back(line);
            // An ASSERT, because the next check uses opens[0]. It rules out a second open of
            // either task file, whatever the mode.
            ASSERT_EQ(opens.size(), 1u) << program << " opens the input once, and nothing else";
            // The name has to be the bare relative one, followed directly by O_RDONLY, so opening
            // the input for both reading and writing would fail.
            EXPECT_NE(opens[0].find("\"schools.in\", O_RDONLY"), std::string::npos) << opens[0];
        }
        // No changes are allowed: both files keep their bytes and times, and nothing new appears.
        expectFolder(folder, taskFiles, {});
    }
}

}  // namespace
}  // namespace blackbox
