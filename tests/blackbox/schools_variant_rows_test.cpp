// The rows of the programs beside schools: their own answers, and for each
// the failures that concern it, with an older output present where the row
// says what becomes of it; and the files the programs that use fewer files
// open and read, as strace sees them.
#include "rows.h"

#include <regex>

#include "wine.h"

namespace blackbox {
namespace {

// Builds the table in two parts: a loop that gives three programs nearly the same rows and
// branches on when each one creates its output, then a flat list for the programs and layouts that
// share less. Every row carries its complete input and expected files as finished strings, so
// nothing in the table refers back to the lambdas or loop variables once the function returns. In
// these rows, leaving out .changes means the folder must end as .before set it up.
std::vector<Row> buildSchoolsVariantRows() {
    // The layout of schools-nodedup-noeol: no line end after the last number
    // when there is one.
    auto noEol = [](const std::vector<std::string>& lines) {
        // Each line here ends in CR LF, so dropping the last number's line end means cutting
        // exactly two bytes: {"2", "12", "7"} gives "2\r\n12\r\n7\r\n" and then "2\r\n12\r\n7".
        std::string text = crlfLines(lines);
        // A list of size 1 is the count alone, and the count keeps its line end: {"0"} stays
        // "0\r\n". An empty last number still counts as a number, so {"1", ""} goes from
        // "1\r\n\r\n" to "1\r\n", which looks like a count with nothing after it.
        return lines.size() > 1 ? text.substr(0, text.size() - 2) : text;
    };

    std::vector<Row> rows;
    // The three programs that write every selected entry, repeats included.
    for (std::string program : {"schools-nodedup", "schools-nodedup-early", "schools-nodedup-noeol"}) {
        // True for schools-nodedup-noeol as well as schools-nodedup-early: the noeol program
        // differs from schools-nodedup in when it creates the output, not only in its last line
        // end.
        const bool early = program != "schools-nodedup";
        // Captures program by reference, which is fine because it is called only while this
        // iteration builds its rows. An expectation that both layouts share, such as the lone "0",
        // can go to crlfLines directly.
        auto layout = [&](const std::vector<std::string>& lines) {
            return program == "schools-nodedup-noeol" ? noEol(lines) : crlfLines(lines);
        };
        // The first expected line counts the entries written, not the distinct numbers: for 1, 2,
        // 1 it is 3, followed by all three. The limit still applies to a number's sharers: of nine
        // participants with four 4s and five 5s, only the 4s are left, so the count is 4 and "4"
        // follows four times. The program's name in front of each row name keeps the same case
        // apart between the three programs.
        std::vector<Row> own = {
            {.name = program + "_1_2_1",
             .program = program,
             .before = {{schoolsIn, file("3\nA 1\nB 2\nC 1\n")}, {schoolsOut, file(oldOutput)}},
             .changes = {{schoolsOut, file(layout({"3", "1", "2", "1"}))}}},
            {.name = program + "_1_2_1_2_3_3",
             .program = program,
             .before = {{schoolsIn, file("6\r\n1\r\n2\r\n1\r\n2\r\n3\r\n3\r\n")}},
             .changes = {{schoolsOut, file(layout({"6", "1", "2", "1", "2", "3", "3"}))}}},
            {.name = program + "_empty_number_shared_by_four",
             .program = program,
             .before = {{schoolsIn, file(sevenParticipants)}},
             .changes = {{schoolsOut, file(layout({"7", "", "", "", "1", "2", "1", ""}))}}},
            {.name = program + "_four_sharers_written_five_not",
             .program = program,
             .before = {{schoolsIn, file("9\n4\n5\n4\n5\n4\n5\n4\n5\n5\n")}},
             .changes = {{schoolsOut, file(layout({"4", "4", "4", "4", "4"}))}}},
            {.name = program + "_nothing_selected",
             .program = program,
             .before = {{schoolsIn, file("5\n1\n1\n1\n1\n1\n")}, {schoolsOut, file(oldOutput)}},
             .changes = {{schoolsOut, file(crlfLines({"0"}))}}},
            {.name = program + "_empty_input",
             .program = program,
             .before = {{schoolsIn, file("")}},
             .changes = {{schoolsOut, file(crlfLines({"0"}))}}},
            {.name = program + "_count_32767_three_lines",
             .program = program,
             .before = {{schoolsIn, file("32767\n1\n2\n3\n")}},
             .changes = {{schoolsOut, file(layout({"3", "1", "2", "3"}))}}},
            {.name = program + "_32767_distinct",
             .program = program,
             .before = {{schoolsIn, file(distinctParticipantsLf())}},
             .changes = {{schoolsOut, file(layout(distinctAnswers()))}}},

            // A missing or unreadable input fails before the output is touched.
            {.name = program + "_missing_input_2", .program = program, .before = {}, .fails = 2},
            {.name = program + "_missing_input_keeps_output_2",
             .program = program,
             .before = {{schoolsOut, file(oldOutput)}},
             .fails = 2},
            {.name = program + "_input_unreadable_5",
             .program = program,
             .before = {{schoolsIn, unreadable("1\n7\n")}, {schoolsOut, file(oldOutput)}},
             .fails = 5,
             .unprivileged = true},
            {.name = program + "_input_held_5",
             .program = program,
             .before = {{schoolsIn, file("1\n7\n")}, {schoolsOut, file(oldOutput)}},
             .fails = 5,
             .held = {schoolsIn}},
            {.name = program + "_output_directory_5",
             .program = program,
             .before = {{schoolsIn, file("1\n7\n")}, {schoolsOut, directory()}},
             .fails = 5},
            {.name = program + "_output_held_5",
             .program = program,
             .before = {{schoolsIn, file("1\n7\n")}, {schoolsOut, file(oldOutput)}},
             .fails = 5,
             .held = {schoolsOut}},
        };
        // own ends with this iteration, so its rows can be moved out; some hold texts of 32767
        // lines that would otherwise be copied once more.
        for (auto& row : own) rows.push_back(std::move(row));

        if (early) {
            // The output is created before the count is read: a malformed
            // count leaves it empty, and an output that cannot be created
            // fails first.
            rows.push_back({.name = program + "_count_a_word_empties_output_106",
                            .program = program,
                            .before = {{schoolsIn, file("Ivanov\n1\n")}, {schoolsOut, file(oldOutput)}},
                            .fails = 106,
                            .changes = {{schoolsOut, file("")}}});
            // 2147483648 is one more than the largest signed 32-bit value, 2147483647. No older
            // output is present here, so the empty file that must appear can only have been
            // created by the program before it rejected the count.
            rows.push_back({.name = program + "_count_beyond_32_bits_creates_empty_output_106",
                            .program = program,
                            .before = {{schoolsIn, file("2147483648\n1\n")}},
                            .fails = 106,
                            .changes = {{schoolsOut, file("")}}});
            // Two faults at once show the order: the count "abc" alone would end in 106, so status
            // 5 means the output was tried first. The same folder given to schools-nodedup below
            // must end in 106.
            rows.push_back({.name = program + "_output_directory_before_the_count_5",
                            .program = program,
                            .before = {{schoolsIn, file("abc\n1\n")}, {schoolsOut, directory()}},
                            .fails = 5});
            // The output is refused before it can be emptied, so the old text has to survive,
            // unlike in the rows above where creation succeeds and the count fails afterwards.
            rows.push_back({.name = program + "_output_held_before_the_count_5",
                            .program = program,
                            .before = {{schoolsIn, file("abc\n1\n")}, {schoolsOut, file(oldOutput)}},
                            .fails = 5,
                            .held = {schoolsOut}});
            // The input is still open when the output is created: an output
            // that is the input itself, through a link, is in use.
            rows.push_back({.name = program + "_output_a_link_to_the_open_input_5",
                            .program = program,
                            .before = {{schoolsIn, file("3\nA 1\nB 2\nC 1\n")}, {schoolsOut, symlinkTo(schoolsIn)}},
                            .fails = 5});
        } else {
            // The same input as the early programs' row, but without .changes: here the count is
            // rejected before the output is created, so the older output must keep its text.
            rows.push_back({.name = program + "_count_a_word_106",
                            .program = program,
                            .before = {{schoolsIn, file("Ivanov\n1\n")}, {schoolsOut, file(oldOutput)}},
                            .fails = 106});
            // With no output beforehand and no .changes, an empty "schools.out" left behind would
            // fail this row.
            rows.push_back({.name = program + "_count_beyond_32_bits_creates_nothing_106",
                            .program = program,
                            .before = {{schoolsIn, file("2147483648\n1\n")}},
                            .fails = 106});
            // The counterpart of the early programs' row with the same two faults: 106 instead of
            // 5 shows that the count is read before the directory in the output's place is met.
            rows.push_back({.name = program + "_output_opened_after_the_count_106",
                            .program = program,
                            .before = {{schoolsIn, file("abc\n1\n")}, {schoolsOut, directory()}},
                            .fails = 106});
            // The input is closed before the output is created: an output
            // that is the input itself, through a link, takes the answer.
            rows.push_back({.name = program + "_output_a_link_to_the_input_takes_the_answer",
                            .program = program,
                            .before = {{schoolsIn, file("3\nA 1\nB 2\nC 1\n")}, {schoolsOut, symlinkTo(schoolsIn)}},
                            .changes = {{schoolsIn, file(crlfLines({"3", "1", "2", "1"}))}}});
        }
    }

    // schools-nodedup-noeol: the last number ends the file.
    const std::string noeol = "schools-nodedup-noeol";
    // The noeol rows spell out their bytes instead of calling noEol, so a mistake in that lambda
    // cannot hide the same mistake in the program. In the rows for the programs that never write,
    // an output that is a directory, or a count that is no number, serves to show that the program
    // does not get as far as using it.
    std::vector<Row> own = {
        {.name = "noeol_12_and_7",
         .program = noeol,
         .before = {{schoolsIn, file("2\n12\n7\n")}},
         .changes = {{schoolsOut, file("2\r\n12\r\n7")}}},
        {.name = "noeol_one_number",
         .program = noeol,
         .before = {{schoolsIn, file("1\n9\n")}},
         .changes = {{schoolsOut, file("1\r\n9")}}},
        {.name = "noeol_last_number_empty",
         .program = noeol,
         .before = {{schoolsIn, file("2\n5\n\n")}},
         .changes = {{schoolsOut, file("2\r\n5\r\n")}}},
        {.name = "noeol_only_the_empty_number",
         .program = noeol,
         .before = {{schoolsIn, file("1\nIvanov\n")}},
         .changes = {{schoolsOut, file("1\r\n")}}},

        // schools-readonly reads the count and the rest of its line, and
        // never creates the output.
        {.name = "readonly_empty_input", .program = "schools-readonly", .before = {{schoolsIn, file("")}}},
        {.name = "readonly_keeps_the_output",
         .program = "schools-readonly",
         .before = {{schoolsIn, file("3\nA 1\nB 2\nC 1\n")}, {schoolsOut, file(oldOutput)}}},
        {.name = "readonly_output_cannot_matter",
         .program = "schools-readonly",
         .before = {{schoolsIn, file("3\nA 1\nB 2\nC 1\n")}, {schoolsOut, directory()}}},
        {.name = "readonly_count_line_of_600_bytes",
         .program = "schools-readonly",
         .before = {{schoolsIn, file("5 " + std::string(600, 'x') + "\n1\n2\n")}}},
        {.name = "readonly_count_32767",
         .program = "schools-readonly",
         .before = {{schoolsIn, file(distinctParticipantsLf())}, {schoolsOut, file(oldOutput)}}},
        {.name = "readonly_count_a_word_106",
         .program = "schools-readonly",
         .before = {{schoolsIn, file("abc\n1\n")}, {schoolsOut, file(oldOutput)}},
         .fails = 106},
        {.name = "readonly_count_1_5_106",
         .program = "schools-readonly",
         .before = {{schoolsIn, file("1.5\n1\n")}},
         .fails = 106},
        {.name = "readonly_missing_input_2",
         .program = "schools-readonly",
         .before = {{schoolsOut, file(oldOutput)}},
         .fails = 2},
        {.name = "readonly_input_unreadable_5",
         .program = "schools-readonly",
         .before = {{schoolsIn, unreadable("1\n7\n")}, {schoolsOut, file(oldOutput)}},
         .fails = 5,
         .unprivileged = true},
        {.name = "readonly_input_directory_5",
         .program = "schools-readonly",
         .before = {{schoolsIn, directory()}},
         .fails = 5},

        // schools-openonly opens the input and reads nothing.
        {.name = "openonly_count_a_word",
         .program = "schools-openonly",
         .before = {{schoolsIn, file("Ivanov\n1\n")}, {schoolsOut, file(oldOutput)}}},
        {.name = "openonly_empty_input", .program = "schools-openonly", .before = {{schoolsIn, file("")}}},
        {.name = "openonly_output_cannot_matter",
         .program = "schools-openonly",
         .before = {{schoolsIn, file("abc\n")}, {schoolsOut, directory()}}},
        {.name = "openonly_missing_input_2",
         .program = "schools-openonly",
         .before = {{schoolsOut, file(oldOutput)}},
         .fails = 2},
        {.name = "openonly_input_unreadable_5",
         .program = "schools-openonly",
         .before = {{schoolsIn, unreadable("abc\n")}, {schoolsOut, file(oldOutput)}},
         .fails = 5,
         .unprivileged = true},
        {.name = "openonly_input_directory_5",
         .program = "schools-openonly",
         .before = {{schoolsIn, directory()}},
         .fails = 5},
        {.name = "openonly_input_held_5",
         .program = "schools-openonly",
         .before = {{schoolsIn, file("abc\n")}},
         .fails = 5,
         .held = {schoolsIn}},

        // schools-nofile uses no file at all.
        {.name = "nofile_empty_folder", .program = "schools-nofile", .before = {}},
        {.name = "nofile_among_the_task_files",
         .program = "schools-nofile",
         .before = {{schoolsIn, file("3\nA 1\nB 2\nC 1\n")}, {schoolsOut, file(oldOutput)}}},
        {.name = "nofile_files_it_could_not_use",
         .program = "schools-nofile",
         .before = {{schoolsIn, unreadable("abc\n")}, {schoolsOut, directory()}},
         .unprivileged = true},
    };
    for (auto& row : own) rows.push_back(std::move(row));
    return rows;
}

const std::vector<Row>& schoolsVariantRows() {
    // Built on the first call and kept until the program ends, so the references handed out stay
    // valid and the large texts are made only once.
    static const std::vector<Row> rows = buildSchoolsVariantRows();
    return rows;
}

PROGRAM_ROWS(schoolsVariantRows());

// What the programs that use fewer files open and read, as strace sees it.
TEST(SchoolsFileUse, OpenonlyReadsNothingAndNofileOpensNothing) {
    if (!findTool("strace")) GTEST_SKIP() << "strace is not installed";
    // The input is well formed on purpose: a program that did read it would still succeed, so only
    // the trace can tell. The same folder is the expected end state below.
    const Folder taskFiles = {{schoolsIn, file("3\nA 1\nB 2\nC 1\n")}, {schoolsOut, file(oldOutput)}};
    for (std::string program : {"schools-openonly", "schools-nofile"}) {
        // A new folder for each program, so that neither can see what the other left.
        TestFolder folder;
        folder.populate(taskFiles);
        std::vector<Call> calls;
        std::vector<std::string> others;
        // The %file class covers calls that take a file name; read and write are added because
        // they name only a descriptor. The parsed calls land in calls, the remaining trace lines
        // in others.
        Outcome outcome = runTraced(folder, {programPath(program)}, "%file,read,write", calls, &others);
        EXPECT_EQ(outcome.status, 0) << program << ": " << shown(outcome.out);
        // The slash and the dot both matter: "/schools." matches either task file but not the
        // program's own path, which goes on with a hyphen after "schools". Reads of other files,
        // such as libraries, are allowed.
        for (const auto& call : calls)
            EXPECT_EQ(call.path.find("/schools."), std::string::npos)
                << program << " " << call.name << "s " << call.path;
        std::vector<std::string> touching;
        // No slash is asked for here, since a program may name the file relative to its folder.
        for (const auto& line : others)
            if (line.find("schools.") != std::string::npos) touching.push_back(line);
        if (program == "schools-nofile") {
            // touching.front() is evaluated only when the expectation fails, and then the list has
            // at least one line.
            EXPECT_TRUE(touching.empty()) << program << " looks at a task file: " << touching.front();
        } else if (wine::active()) {
            // wine::traced::serverOpensTheFiles: the program's process only
            // looks the input's name up.
            EXPECT_FALSE(touching.empty()) << program << " never looks the input up";
            // The closing quote ends the name, so a lookup of "schools.out" fails here too.
            for (const auto& line : touching)
                EXPECT_NE(line.find("/schools.in\""), std::string::npos) << program << ": " << line;
        } else {
            // Looking at the open descriptor (fstat) is no read.
            static const std::regex openCall(R"(^(?:\[pid +\d+\] |\d+ +)?(?:open|openat|openat2|creat)\(.*)");
            // The pattern must match the whole line: an optional process number as strace prints
            // it, then one of the opening calls. A line that merely looks the name up, such as an
            // access call, is left out.
            std::vector<std::string> opens;
            for (const auto& line : touching)
                if (std::regex_match(line, openCall)) opens.push_back(line);
            // Has to be an ASSERT, because the next line reads opens[0]. When it fails it leaves
            // the whole test, so the remaining program is not run.
            ASSERT_EQ(opens.size(), 1u) << program << " opens the input once, and nothing else";
            // The text runs from the name into the flags, so an open for writing or for both ways
            // is refused, while further flags after O_RDONLY are accepted.
            EXPECT_NE(opens[0].find("\"schools.in\", O_RDONLY"), std::string::npos) << opens[0];
        }
        // The empty last argument expects no change: both task files must still be as they were
        // populated.
        expectFolder(folder, taskFiles, {});
    }
}

}  // namespace
}  // namespace blackbox
