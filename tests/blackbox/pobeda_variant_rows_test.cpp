// The rows of the programs beside pobeda: their own answers, and for each
// the failures every one of them shares, with an older output present.
#include "rows.h"

namespace blackbox {
namespace {

// Builds a table of test cases for seven programs, each case pairing the files present before a
// run with the output changes or the failure code expected from it. A literal list holds the
// answers particular to one program, and two loops then append the failures that several share,
// generating 25 more rows from two lists of program names. The finished table is kept in a
// function-local static and handed to PROGRAM_ROWS by reference. A generated row takes its
// program's name as prefix, which keeps row names distinct across programs.
std::vector<Row> buildPobedaVariantRows() {
    const std::string spaces999(999, ' ');
    // Right-aligns digits in 1000 columns: wide("200") is 997 spaces and three digits. The
    // subtraction is unsigned, so the argument must not be longer than 1000 characters.
    auto wide = [](const std::string& digits) { return std::string(1000 - digits.size(), ' ') + digits; };
    // The expected numbers fit the square root of a sum: the smaller of the first two inputs plus
    // the smaller of the last two. For "2 7 1 8" that is 2 + 1 = 3, whose root 1.73 rounds to 2 at
    // w1; 9901 gives 99.504 and so 100. In w1000, four times 2000000000 sums to 4000000000, which
    // wraps at 32 bits to -294967296 and so counts as negative. Designated initializers must
    // follow the order in which Row declares its fields.
    std::vector<Row> rows = {
        {.name = "w1_largest_sum",
         .program = "pobeda-w1",
         .before = {{pobedaIn, file("32767 32767 0 0")}, {pobedaOut, file(oldOutput)}},
         .changes = {{pobedaOut, file("181")}}},
        {.name = "w1_2_7_1_8",
         .program = "pobeda-w1",
         .before = {{pobedaIn, file("2 7 1 8")}},
         .changes = {{pobedaOut, file("2")}}},
        {.name = "w1_9901",
         .program = "pobeda-w1",
         .before = {{pobedaIn, file("9901 9901 0 0")}},
         .changes = {{pobedaOut, file("100")}}},
        {.name = "w1_empty_input",
         .program = "pobeda-w1",
         .before = {{pobedaIn, file("")}},
         .changes = {{pobedaOut, file("0")}}},

        {.name = "sci_sum_4",
         .program = "pobeda-sci",
         .before = {{pobedaIn, file("1 2 3 4")}, {pobedaOut, file(oldOutput)}},
         .changes = {{pobedaOut, file(" 2.00000000000000E+000")}}},
        {.name = "sci_sum_100",
         .program = "pobeda-sci",
         .before = {{pobedaIn, file("50 60 50 70")}},
         .changes = {{pobedaOut, file(" 1.00000000000000E+001")}}},
        {.name = "sci_sum_0",
         .program = "pobeda-sci",
         .before = {{pobedaIn, file("")}},
         .changes = {{pobedaOut, file(" 0.00000000000000E+000")}}},
        {.name = "sci_sum_93_rounds_up_by_the_allowance",
         .program = "pobeda-sci",
         .before = {{pobedaIn, file("93 94 0 0")}},
         .changes = {{pobedaOut, file(" 9.64365076099296E+000")}}},
        {.name = "sci_largest_sum",
         .program = "pobeda-sci",
         .before = {{pobedaIn, file("32767 32767 0 0")}},
         .changes = {{pobedaOut, file(" 1.81016573826818E+002")}}},

        {.name = "w1000_1_2_3_4",
         .program = "pobeda-w1000",
         .before = {{pobedaIn, file("1 2 3 4")}, {pobedaOut, file(oldOutput)}},
         .changes = {{pobedaOut, file(spaces999 + "2")}}},
        {.name = "w1000_sum_40000_does_not_wrap",
         .program = "pobeda-w1000",
         .before = {{pobedaIn, file("20000 20000 20000 20000")}},
         .changes = {{pobedaOut, file(wide("200"))}}},
        {.name = "w1000_40000_stays_40000",
         .program = "pobeda-w1000",
         .before = {{pobedaIn, file("40000 1 40000 1")}},
         .changes = {{pobedaOut, file(wide("1"))}}},
        {.name = "w1000_70000",
         .program = "pobeda-w1000",
         .before = {{pobedaIn, file("70000 70000 0 0")}},
         .changes = {{pobedaOut, file(wide("265"))}}},
        {.name = "w1000_largest_sum",
         .program = "pobeda-w1000",
         .before = {{pobedaIn, file("2147483647 2147483647 0 0")}},
         .changes = {{pobedaOut, file(wide("46341"))}}},
        {.name = "w1000_sum_wraps_at_32_bits_207",
         .program = "pobeda-w1000",
         .before = {{pobedaIn, file("2000000000 2000000000 2000000000 2000000000")}, {pobedaOut, file(oldOutput)}},
         .fails = 207},

        {.name = "int_9901_writes_0",
         .program = "pobeda-int",
         .before = {{pobedaIn, file("9901 9901 0 0")}, {pobedaOut, file(oldOutput)}},
         .changes = {{pobedaOut, file("0")}}},
        {.name = "int_1_2_3_4_writes_0",
         .program = "pobeda-int",
         .before = {{pobedaIn, file("1 2 3 4")}},
         .changes = {{pobedaOut, file("0")}}},

        {.name = "empty_empties_the_output",
         .program = "pobeda-empty",
         .before = {{pobedaIn, file("1 2 3 4")}, {pobedaOut, file(oldOutput)}},
         .changes = {{pobedaOut, file("")}}},
        {.name = "empty_creates_an_empty_output",
         .program = "pobeda-empty",
         .before = {{pobedaIn, file("9901 9901 0 0")}},
         .changes = {{pobedaOut, file("")}}},

        {.name = "root_valid_input_no_output", .program = "pobeda-root", .before = {{pobedaIn, file("1 2 3 4")}}},
        {.name = "root_leaves_the_output",
         .program = "pobeda-root",
         .before = {{pobedaIn, file("1 2 3 4")}, {pobedaOut, file(oldOutput)}}},

        {.name = "read_valid_input_no_output",
         .program = "pobeda-read",
         .before = {{pobedaIn, file("1 2 3 4")}, {pobedaOut, file(oldOutput)}}},
        {.name = "read_negative_sum_is_no_failure",
         .program = "pobeda-read",
         .before = {{pobedaIn, file("3 -2 5 1")}, {pobedaOut, file(oldOutput)}}},
        {.name = "read_output_cannot_matter",
         .program = "pobeda-read",
         .before = {{pobedaIn, file("1 2 3 4")}, {pobedaOut, directory()}}},
    };
    // Kept by hand: a program added to the table above gets the shared failure rows only if it is
    // also named here.
    const char* all[] = {"pobeda-w1",    "pobeda-sci",  "pobeda-w1000", "pobeda-int",
                         "pobeda-empty", "pobeda-root", "pobeda-read"};
    // The programs whose rows above expect pobedaOut to change. pobeda-read must stay out, since
    // read_output_cannot_matter gives it a directory there and expects no failure code.
    const char* creating[] = {"pobeda-w1", "pobeda-sci", "pobeda-w1000", "pobeda-int", "pobeda-empty"};
    // The loop variable is a std::string, not a const char*, so that + joins names and != compares
    // their text.
    for (std::string program : all) {
        rows.push_back({.name = program + "_missing_input_2",
                        .program = program,
                        .before = {{pobedaOut, file(oldOutput)}},
                        .fails = 2});
        // The bad token begins with digits, so a reader that stopped at the first letter would
        // take it as 12 and miss the failure.
        rows.push_back({.name = program + "_malformed_token_106",
                        .program = program,
                        .before = {{pobedaIn, file("1 2 12abc 4")}, {pobedaOut, file(oldOutput)}},
                        .fails = 106});
        // The smaller values add up to -2 + 1 = -1. pobeda-read is skipped because its own row
        // above has the same files and expects no failure.
        if (program != "pobeda-read")
            rows.push_back({.name = program + "_negative_sum_207",
                            .program = program,
                            .before = {{pobedaIn, file("3 -2 5 1")}, {pobedaOut, file(oldOutput)}},
                            .fails = 207});
    }
    // The input is valid, with sum 4, which leaves the directory in the output's place as the
    // cause of failure 5.
    for (std::string program : creating)
        rows.push_back({.name = program + "_output_directory_5",
                        .program = program,
                        .before = {{pobedaIn, file("1 2 3 4")}, {pobedaOut, directory()}},
                        .fails = 5});
    return rows;
}

// The first call builds the table and later calls return the same one, so references to its rows
// stay valid until static objects are destroyed at exit.
const std::vector<Row>& pobedaVariantRows() {
    static const std::vector<Row> rows = buildPobedaVariantRows();
    return rows;
}

PROGRAM_ROWS(pobedaVariantRows());

}  // namespace
}  // namespace blackbox
