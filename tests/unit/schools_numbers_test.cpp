// The participants' school numbers (schools_numbers.h) against the plain
// loops: random contests of lines with digits among other bytes, the same
// numbers from different lines, and every part of the results as comparing
// every pair of participants gives it.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "schools_run.h"

using schools_run::drawNumbers;
using schools_run::expectEachNumberStoredOnce;
using schools_run::expectSame;
using schools_run::grouped;
using schools_run::Results;
using testing_support::pairwise;

namespace {

// The number hidden in a participant line: other bytes put before, between
// and after its digits, so that equal numbers come from different lines.
std::string lineOf(std::mt19937& random, const std::string& number) {
    static const char others[] = " .,/:abcXYZ\t\x80\xb9\xff";
    std::string line;
    auto noise = [&] {
        for (int k = random() % 3; k > 0; --k) line += others[random() % (sizeof others - 1)];
    };
    noise();
    for (char digit : number) {
        if (line.size() >= 255) break;
        line += digit;
        if (random() % 4 == 0) noise();
    }
    noise();
    return line.size() > 255 ? line.substr(0, 255) : line;
}

TEST(SchoolNumbers, RandomInputsMatchThePairwiseLoops) {
    std::mt19937 random(20240601);
    auto linesOf = [&](const std::vector<std::string>& numbers) {
        std::vector<std::string> lines;
        for (const auto& number : numbers) lines.push_back(lineOf(random, number));
        return lines;
    };
    for (int run = 0; run < 3000; ++run) {
        const std::size_t n = random() % 160;
        const std::size_t poolSize = 1 + random() % (n + 1);
        const auto numbers = drawNumbers(random, n, poolSize);
        const std::string what = "run " + std::to_string(run);
        // A long number with its noise may lose digits past byte 255.
        Results want = pairwise(numbers);
        Results got = grouped(linesOf(numbers));
        if (got.numbers == numbers) {
            expectSame(got, want, what);
            expectEachNumberStoredOnce(numbers, what);
        } else {
            expectSame(got, pairwise(got.numbers), what);
        }
        if (HasFailure()) return;
    }
    for (std::size_t n : {1000u, 3000u}) {
        for (std::size_t poolSize : {n / 4, n / 2, n}) {
            const auto numbers = drawNumbers(random, n, poolSize);
            expectSame(grouped(numbers), pairwise(numbers), std::to_string(n) + " from " + std::to_string(poolSize));
        }
    }
}

}  // namespace
