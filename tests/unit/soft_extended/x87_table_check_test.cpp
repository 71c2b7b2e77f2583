// The x87's answers kept in the tree, checked against the x87 itself on
// x86-64: every case answered again, so that the table cannot drift from
// what the x87 says.
#include <gtest/gtest.h>

#include <string>

#include "x87_oracle.h"
#include "x87_table.h"

namespace {

using namespace soft_extended_tests;

TEST(X87Table, EveryAnswerIsTheX87s) {
    const MaskedX87 masked;
    int differences = 0;
    for (const TableCase& c : tableCases()) {
        const std::string answer = answerTo(c.question, x87Unit);
        if (answer != c.answer && ++differences <= 5)
            ADD_FAILURE() << "x87_table.txt line " << c.line << ": " << c.question << "\n  table: " << c.answer
                          << "\n  x87:   " << answer;
    }
    EXPECT_GT(tableCases().size(), 0u);
    EXPECT_EQ(differences, 0) << "of " << tableCases().size()
                              << " cases; once the x87's answer is the one wanted, write the table again with\n"
                              << "  cmake --build " << TABLE_BUILD_DIR << " --target soft_extended_x87_table";
}

}  // namespace
