// The software core against the x87's answers kept in the tree, in every
// build that has the core: each case of the table answered by the core, as
// the table writes it, and compared with the x87's answer there.
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "x87_table.h"

namespace {

using namespace soft_extended_tests;

// Every case whose question has one of the tags, answered by the core; each
// tag must have cases in the table.
void expectCoreAnswers(std::initializer_list<std::string_view> tags) {
    int differences = 0;
    for (std::string_view tag : tags) {
        int checked = 0;
        for (const TableCase& c : tableCases()) {
            if (tagOf(c.question) != tag) continue;
            ++checked;
            const std::string core = answerTo(c.question, coreUnit);
            if (core != c.answer && ++differences <= 5)
                ADD_FAILURE() << "x87_table.txt line " << c.line << ": " << c.question << "\n  x87:  " << c.answer
                              << "\n  core: " << core;
        }
        EXPECT_GT(checked, 0) << "no case of " << tag << " in the table";
    }
    EXPECT_EQ(differences, 0);
}

TEST(SoftExtendedAgainstTable, Arithmetic) { expectCoreAnswers({"add", "sub", "mul", "div", "sqrt"}); }

TEST(SoftExtendedAgainstTable, Comparisons) { expectCoreAnswers({"cmp"}); }

TEST(SoftExtendedAgainstTable, Conversions) { expectCoreAnswers({"int32", "int64", "fromdouble", "todouble"}); }

TEST(SoftExtendedAgainstTable, NumberTexts) { expectCoreAnswers({"text"}); }

// The roots and their texts; the table asks for every 16-bit sum.
TEST(SoftExtendedAgainstTable, RootsAndTheirTexts) {
    expectCoreAnswers({"root"});
    std::bitset<65536> asked;
    for (const TableCase& c : tableCases()) {
        if (tagOf(c.question) != "root") continue;
        std::int32_t from, to;
        if (!sumsAsked(c.question.substr(c.question.find(' ') + 1), from, to)) continue;
        for (std::int64_t sum = std::max(from, -32768); sum <= std::min(to, 32767); ++sum) asked.set(sum + 32768);
    }
    EXPECT_TRUE(asked.all()) << asked.count() << " of the 65536 16-bit sums asked";
}

}  // namespace
