// The rows of schools: its answers, the edges of the count, the line ends and
// the bytes of a line, and every failure with an older output present; and
// one contest-size input of random lines checked against a plain count.
#include "rows.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <set>

namespace blackbox {
namespace {

// "schools.in" of a count line and one participant line each, LF ended.
std::string participants(const std::vector<std::string>& lines) {
    std::string text = std::to_string(lines.size()) + "\n";
    for (const auto& line : lines) text += line + "\n";
    return text;
}

std::vector<Row> buildSchoolsRows() {
    // A line of 300 bytes: 250 digits, 5 letters reaching byte 255, then 45
    // digits that lie beyond what a line read takes.
    const std::string line300 = std::string(250, '1') + std::string(5, 'x') + std::string(45, '9');
    // Byte 255 is a digit and byte 256 another one.
    const std::string line256 = std::string(254, 'a') + "12";
    // NUL, TAB, bytes above 127 (superscript digits and a digit of another
    // script among them) are no digits.
    const std::string oddBytes1 = std::string(
        "\x00"
        "9\x80\xb9 0",
        6);
    const std::string oddBytes2 = "\t7\xb2\xb3\xbd\xff\xd9\xa3";
    std::vector<std::string> names102, numbers102;
    for (int i = 1; i <= 102; ++i) {
        names102.push_back("participant " + std::to_string(i * 37 % 1000) + " of school");
        numbers102.push_back(std::to_string(i * 37 % 1000));
    }
    numbers102.insert(numbers102.begin(), "102");
    std::string copiesIn = "32767\n";
    for (int i = 0; i < 32767; ++i) copiesIn += "42\n";

    std::vector<Row> rows = {
        // Answers of small inputs: repeats, numbers that share digits, digits
        // that run together, and counts at the limit of five.
        {.name = "schools_1_2_1_2_3_3",
         .program = "schools",
         .before = {{schoolsIn, file("6\r\n1\r\n2\r\n1\r\n2\r\n3\r\n3\r\n")}, {schoolsOut, file(oldOutput)}},
         .changes = {{schoolsOut, file(crlfLines({"3", "1", "2", "3"}))}}},
        {.name = "schools_empty_number_shared_by_four",
         .program = "schools",
         .before = {{schoolsIn, file(sevenParticipants)}},
         .changes = {{schoolsOut, file(crlfLines({"3", "", "1", "2"}))}}},
        {.name = "schools_007_and_7_apart",
         .program = "schools",
         .before = {{schoolsIn, file("2\nx 007\ny 7\n")}},
         .changes = {{schoolsOut, file(crlfLines({"2", "007", "7"}))}}},
        {.name = "schools_surname_and_57",
         .program = "schools",
         .before = {{schoolsIn, file("1\nSmirnov 57\n")}},
         .changes = {{schoolsOut, file(crlfLines({"1", "57"}))}}},
        {.name = "schools_class_10_school_5_runs_together",
         .program = "schools",
         .before = {{schoolsIn, file("1\nclass 10 school 5\n")}},
         .changes = {{schoolsOut, file(crlfLines({"1", "105"}))}}},
        {.name = "schools_no_digit_empty_number",
         .program = "schools",
         .before = {{schoolsIn, file("1\nIvanov\n")}},
         .changes = {{schoolsOut, file(crlfLines({"1", ""}))}}},
        {.name = "schools_four_sharers_written_five_not",
         .program = "schools",
         .before = {{schoolsIn, file("9\n4\n4\n4\n4\n5\n5\n5\n5\n5\n")}},
         .changes = {{schoolsOut, file(crlfLines({"1", "4"}))}}},
        {.name = "schools_five_sharers_none",
         .program = "schools",
         .before = {{schoolsIn, file("5\n1\n1\n1\n1\n1\n")}, {schoolsOut, file(oldOutput)}},
         .changes = {{schoolsOut, file(crlfLines({"0"}))}}},
        {.name = "schools_five_without_digits_no_empty_line",
         .program = "schools",
         .before = {{schoolsIn, file("5\nA\nB\nC\nD\nE\n")}},
         .changes = {{schoolsOut, file(crlfLines({"0"}))}}},
        {.name = "schools_102_distinct",
         .program = "schools",
         .before = {{schoolsIn, file(participants(names102))}, {schoolsOut, file(oldOutput)}},
         .changes = {{schoolsOut, file(crlfLines(numbers102))}}},

        // The count line.
        {.name = "schools_count_line_rest_skipped",
         .program = "schools",
         .before = {{schoolsIn, file("3 participants\na1\nb2\nc3\n")}},
         .changes = {{schoolsOut, file(crlfLines({"3", "1", "2", "3"}))}}},
        {.name = "schools_count_line_of_400_bytes_skipped_whole",
         .program = "schools",
         .before = {{schoolsIn, file("3" + std::string(300, ' ') + std::string(99, '7') + "\r\na1\r\nb2\r\nc3\r\n")}},
         .changes = {{schoolsOut, file(crlfLines({"3", "1", "2", "3"}))}}},
        {.name = "schools_count_after_empty_lines",
         .program = "schools",
         .before = {{schoolsIn, file("\r\n \t\r\n2\r\n1\r\n2\r\n")}},
         .changes = {{schoolsOut, file(crlfLines({"2", "1", "2"}))}}},
        {.name = "schools_count_0",
         .program = "schools",
         .before = {{schoolsIn, file("0\n1\n")}, {schoolsOut, file(oldOutput)}},
         .changes = {{schoolsOut, file(crlfLines({"0"}))}}},
        {.name = "schools_count_negative",
         .program = "schools",
         .before = {{schoolsIn, file("-3\n1\n2\n")}},
         .changes = {{schoolsOut, file(crlfLines({"0"}))}}},
        {.name = "schools_empty_input",
         .program = "schools",
         .before = {{schoolsIn, file("")}, {schoolsOut, file(oldOutput)}},
         .changes = {{schoolsOut, file(crlfLines({"0"}))}}},
        {.name = "schools_blanks_and_line_ends_only",
         .program = "schools",
         .before = {{schoolsIn, file("  \r\n\r\n")}},
         .changes = {{schoolsOut, file(crlfLines({"0"}))}}},
        {.name = "schools_count_65539_is_3",
         .program = "schools",
         .before = {{schoolsIn, file("65539\n1\n2\n3\n4\n")}},
         .changes = {{schoolsOut, file(crlfLines({"3", "1", "2", "3"}))}}},
        {.name = "schools_count_65535_is_minus_1",
         .program = "schools",
         .before = {{schoolsIn, file("65535\n1\n")}},
         .changes = {{schoolsOut, file(crlfLines({"0"}))}}},
        {.name = "schools_count_beyond_the_lines",
         .program = "schools",
         .before = {{schoolsIn, file("5\n1\n2\n")}},
         .changes = {{schoolsOut, file(crlfLines({"3", "1", "2", ""}))}}},

        // The participant lines.
        {.name = "schools_line_of_300_bytes",
         .program = "schools",
         .before = {{schoolsIn, file("2\n" + line300 + "\n7\n")}},
         .changes = {{schoolsOut, file(crlfLines({"2", std::string(250, '1'), "7"}))}}},
        {.name = "schools_digit_at_byte_255_taken_256_not",
         .program = "schools",
         .before = {{schoolsIn, file("2\n" + line256 + "\n3\n")}},
         .changes = {{schoolsOut, file(crlfLines({"2", "1", "3"}))}}},
        {.name = "schools_ctrl_z_ends_the_input",
         .program = "schools",
         .before = {{schoolsIn, file("4\n1\n2\x1a"
                                     "3\n4\n5\n")}},
         .changes = {{schoolsOut, file(crlfLines({"3", "1", "2", ""}))}}},
        {.name = "schools_ctrl_z_after_the_count",
         .program = "schools",
         .before = {{schoolsIn, file("2\x1a\n1\n2\n")}},
         .changes = {{schoolsOut, file(crlfLines({"1", ""}))}}},
        {.name = "schools_nul_tab_and_high_bytes_no_digits",
         .program = "schools",
         .before = {{schoolsIn, file("2\n" + oddBytes1 + "\n" + oddBytes2 + "\n")}},
         .changes = {{schoolsOut, file(crlfLines({"2", "90", "7"}))}}},
        {.name = "schools_cr_crlf_and_lf_cr_line_ends",
         .program = "schools",
         .before = {{schoolsIn, file("3\r1\r\n2\n\r3\n")}},
         .changes = {{schoolsOut, file(crlfLines({"3", "1", "2", ""}))}}},

        // Counts above 102: lists for every 16-bit count.
        {.name = "schools_count_32767_three_lines",
         .program = "schools",
         .before = {{schoolsIn, file("32767\n1\n2\n3\n")}},
         .changes = {{schoolsOut, file(crlfLines({"3", "1", "2", "3"}))}}},
        {.name = "schools_32767_distinct",
         .program = "schools",
         .before = {{schoolsIn, file(distinctParticipantsCrlf())}, {schoolsOut, file(oldOutput)}},
         .changes = {{schoolsOut, file(crlfLines(distinctAnswers()))}}},
        {.name = "schools_32767_copies",
         .program = "schools",
         .before = {{schoolsIn, file(copiesIn)}},
         .changes = {{schoolsOut, file(crlfLines({"0"}))}}},

        // Failures: nothing is created, and an older output stays as it was
        // unless the output itself fails.
        {.name = "schools_missing_input_2", .program = "schools", .before = {}, .fails = 2},
        {.name = "schools_missing_input_keeps_output_2",
         .program = "schools",
         .before = {{schoolsOut, file(oldOutput)}},
         .fails = 2},
        {.name = "schools_input_directory_5",
         .program = "schools",
         .before = {{schoolsIn, directory()}, {schoolsOut, file(oldOutput)}},
         .fails = 5},
        {.name = "schools_input_unreadable_5",
         .program = "schools",
         .before = {{schoolsIn, unreadable("1\n7\n")}, {schoolsOut, file(oldOutput)}},
         .fails = 5,
         .unprivileged = true},
        {.name = "schools_input_held_5",
         .program = "schools",
         .before = {{schoolsIn, file("1\n7\n")}, {schoolsOut, file(oldOutput)}},
         .fails = 5,
         .held = {schoolsIn}},
        {.name = "schools_count_a_word_106",
         .program = "schools",
         .before = {{schoolsIn, file("abc\n1\n")}, {schoolsOut, file(oldOutput)}},
         .fails = 106},
        {.name = "schools_count_a_word_creates_nothing_106",
         .program = "schools",
         .before = {{schoolsIn, file("abc\n1\n")}},
         .fails = 106},
        {.name = "schools_count_beyond_32_bits_106",
         .program = "schools",
         .before = {{schoolsIn, file("2147483648\n1\n")}, {schoolsOut, file(oldOutput)}},
         .fails = 106},
        {.name = "schools_count_1_5_106",
         .program = "schools",
         .before = {{schoolsIn, file("1.5\n1\n")}, {schoolsOut, file(oldOutput)}},
         .fails = 106},
        {.name = "schools_output_directory_5",
         .program = "schools",
         .before = {{schoolsIn, file("1\n7\n")}, {schoolsOut, directory()}},
         .fails = 5},
        {.name = "schools_output_opened_after_the_count_106",
         .program = "schools",
         .before = {{schoolsIn, file("abc\n1\n")}, {schoolsOut, directory()}},
         .fails = 106},
        {.name = "schools_output_held_5",
         .program = "schools",
         .before = {{schoolsIn, file("1\n7\n")}, {schoolsOut, file(oldOutput)}},
         .fails = 5,
         .held = {schoolsOut}},
        {.name = "schools_output_read_only_5",
         .program = "schools",
         .before = {{schoolsIn, file("1\n7\n")}, {schoolsOut, readOnly(oldOutput)}},
         .fails = 5,
         .unprivileged = true},
        // The input is closed before the output is created: an output that
        // is the input itself, through a link, takes the answer.
        {.name = "schools_output_a_link_to_the_input_takes_the_answer",
         .program = "schools",
         .before = {{schoolsIn, file("3\nA 1\nB 2\nC 1\n")}, {schoolsOut, symlinkTo(schoolsIn)}},
         .changes = {{schoolsIn, file(crlfLines({"2", "1", "2"}))}}},
        {.name = "schools_output_full_device_101",
         .program = "schools",
         .before = {{schoolsIn, file("1\n7\n")}, {schoolsOut, symlinkTo("/dev/full")}},
         .fails = 101},
    };
    return rows;
}

const std::vector<Row>& schoolsRows() {
    static const std::vector<Row> rows = buildSchoolsRows();
    return rows;
}

PROGRAM_ROWS(schoolsRows());

// The first line where two texts of CR LF ended lines differ, for a message
// that stays short when the files are large.
std::string firstDifference(const std::string& got, const std::string& want) {
    std::size_t line = 0, start = 0;
    for (;;) {
        std::size_t gotEnd = got.find("\r\n", start), wantEnd = want.find("\r\n", start);
        std::string gotLine = got.substr(start, gotEnd == std::string::npos ? std::string::npos : gotEnd - start);
        std::string wantLine = want.substr(start, wantEnd == std::string::npos ? std::string::npos : wantEnd - start);
        if (gotLine != wantLine || gotEnd != wantEnd)
            return "line " + std::to_string(line + 1) + ": \"" + shown(gotLine) + "\", expected \"" + shown(wantLine) +
                   "\"";
        if (gotEnd == std::string::npos) return "no difference";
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
    std::mt19937 random(20010203);
    const char* lineEnds[] = {"\n", "\r\n", "\r"};
    std::string input = "32767\r\n";
    input.reserve(32767 * 302 + 8);
    std::vector<std::string> lines;
    for (int i = 0; i < 32767; ++i) {
        std::string line;
        line.reserve(300);
        while (line.size() < 300) {
            // One draw per byte: the low 8 bits a byte, the others whether it
            // is replaced by a digit (1 in 90, about 3 digits in 255 bytes).
            const std::uint32_t bits = random();
            int byte = static_cast<int>(bits & 0xff);
            if (byte == 10 || byte == 13 || byte == 26 || (byte >= '0' && byte <= '9')) continue;
            if (const std::uint32_t pick = (bits >> 8) % 900; pick < 10) byte = '0' + static_cast<int>(pick);
            line += static_cast<char>(byte);
        }
        input += line;
        input += lineEnds[random() % 3];
        lines.push_back(std::move(line));
    }

    std::vector<std::string> numbers;
    for (const auto& line : lines) {
        std::string number;
        for (std::size_t p = 0; p < 255; ++p)
            if (line[p] >= '0' && line[p] <= '9') number += line[p];
        numbers.push_back(number);
    }
    std::map<std::string, int> sharers;
    for (const auto& number : numbers) ++sharers[number];
    std::vector<std::string> answers;
    std::set<std::string> written;
    for (const auto& number : numbers)
        if (sharers[number] < 5 && written.insert(number).second) answers.push_back(number);
    answers.insert(answers.begin(), std::to_string(answers.size()));
    const std::string expected = crlfLines(answers);

    // The input must exercise what it is meant to: shared and unshared
    // numbers on both sides of the limit, and digits past byte 255.
    int rareShared = 0, common = 0, digitsPast255 = 0;
    for (const auto& [number, count] : sharers) {
        if (count >= 2 && count < 5) ++rareShared;
        if (count >= 5) ++common;
    }
    for (const auto& line : lines)
        if (line.find_first_of("0123456789", 255) != std::string::npos) ++digitsPast255;
    ASSERT_GT(rareShared, 100);
    ASSERT_GT(common, 100);
    ASSERT_GT(answers.size(), 1000u);
    ASSERT_GT(digitsPast255, 1000);

    TestFolder folder;
    folder.populate({{schoolsIn, file(input)}, {schoolsOut, file(oldOutput)}});
    Outcome outcome = runIn(folder, {programPath("schools")});
    ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.signal;
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(shown(outcome.out), "") << "standard output";
    EXPECT_EQ(shown(outcome.err), "") << "standard error";

    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.work()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{schoolsIn, schoolsOut}));
    EXPECT_TRUE(readFile(folder.inWork(schoolsIn)) == input) << "\"schools.in\" changed";
    std::string got = readFile(folder.inWork(schoolsOut)).value_or("<missing>");
    EXPECT_TRUE(got == expected) << "\"schools.out\" (" << got.size() << " bytes, expected " << expected.size() << "), "
                                 << firstDifference(got, expected);
}

}  // namespace
}  // namespace blackbox
