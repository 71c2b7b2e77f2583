// The distinct school numbers of a run (distinct_numbers.h) when the lists
// are full: the largest count, its numbers all equal, all distinct, in pairs
// and in groups, and 255-digit numbers that fill the arena, each number
// stored once; a smaller run after a full one keeps none of its numbers.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "schools_run.h"

using schools::SchoolNumbers;
using schools_run::counted;
using schools_run::drawNumbers;
using schools_run::expectEachNumberStoredOnce;
using schools_run::expectSame;
using schools_run::grouped;
using testing_support::pairwise;

namespace {

TEST(DistinctNumbers, FullListsMatchTheCountedResults) {
    constexpr std::size_t full = SchoolNumbers::listSlots;
    std::mt19937 random(7);
    std::vector<std::vector<std::string>> cases(6);
    std::string prefix(250, '3');
    for (std::size_t i = 0; i < full; ++i) {
        cases[0].push_back("42");                       // all equal
        cases[1].push_back(std::to_string(i));          // all distinct
        cases[2].push_back(std::to_string(i / 2));      // pairs side by side
        cases[3].push_back(std::to_string(i % 16384));  // pairs far apart
        cases[4].push_back(std::to_string(i / 5));      // groups of five, the last of two
        const std::string tail = std::to_string(100000 + i).substr(1);
        cases[5].push_back(prefix + tail);  // all distinct, 255 digits: the arena full
    }
    cases.push_back(drawNumbers(random, full, 8000));
    cases.push_back(drawNumbers(random, full, 20000));
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const std::string what = "full case " + std::to_string(k);
        expectSame(grouped(cases[k]), counted(cases[k]), what);
        expectEachNumberStoredOnce(cases[k], what);
    }
    // A smaller run after a full one: the numbers of the earlier count are gone.
    expectSame(grouped({"1", "2", "1"}), pairwise({"1", "2", "1"}), "after the full runs");
    expectEachNumberStoredOnce({"1", "2", "1"}, "after the full runs");
}

}  // namespace
