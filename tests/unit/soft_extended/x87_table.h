// The x87's answers kept in the tree, x87_table.txt, so that every build
// with the software core checks the core against the x87, also where no x87
// exists; the table's head says its format. It is compiled into the test
// program, so no build needs a file system to read it. On x86-64
// x87_table_writer writes it, and a test checks every answer against the x87
// itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "units.h"

namespace soft_extended_tests {

// One line of the table: the question, then " = " and the x87's answer.
struct TableCase {
    int line;
    std::string_view question;
    std::string_view answer;
};

// The table's cases, comment lines left out, from the copy compiled in.
const std::vector<TableCase>& tableCases();

// The question's first word, which names what is asked: add, sub, mul, div,
// sqrt, cmp, int32, int64, fromdouble, todouble, root or text.
std::string_view tagOf(std::string_view question);

// The unit's answer to a question, written as the table writes it; a
// question the table's format does not allow has an answer no table holds.
std::string answerTo(std::string_view question, const Unit& unit);

// The sums a root question asks for, from its word N or N..M; false when
// the word is neither.
bool sumsAsked(std::string_view word, std::int32_t& from, std::int32_t& to);

// The 16 hexadecimal digits of a double's bits.
std::string hexBits(std::uint64_t bits);

}  // namespace soft_extended_tests
