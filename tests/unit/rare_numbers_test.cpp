// The selection and the answers of schools (rare_numbers.h) in hand-picked
// contests: the limit of five sharers, the empty number, numbers that differ
// only in leading zeros or length, each answer once in order of first
// occurrence, as the plain loops give them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schools_run.h"

using schools_run::expectEachNumberStoredOnce;
using schools_run::expectSame;
using schools_run::grouped;
using testing_support::pairwise;

namespace {

TEST(RareNumbers, HandPickedCasesMatchThePairwiseLoops) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"1", "2", "1", "2", "3", "3"},
        {"", "", "", "1", "2", "1", ""},
        {"", "", "", "", ""},
        {"007", "7", "07", "007"},
        {"4", "4", "4", "4", "5", "5", "5", "5", "5"},
        {"1", "1", "1", "1", "1", "1", "1", "1", "1", "1"},
        {std::string(255, '9'), std::string(254, '9'), std::string(255, '9')},
        {"12345678", "123456780", "12345678", "1234567", "012345678", "123456780", "00000000", "000000000"},
        {std::string(16, '3'), std::string(17, '3'), std::string(16, '3') + "4", std::string(17, '3'),
         std::string(32, '3'), std::string(33, '3'), std::string(32, '3')},
    };
    for (const auto& numbers : cases) {
        std::string what;
        for (const auto& s : numbers) what += "[" + s + "]";
        expectSame(grouped(numbers), pairwise(numbers), what);
        expectEachNumberStoredOnce(numbers, what);
    }
}

}  // namespace
