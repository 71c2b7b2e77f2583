// pobeda-sci over every sum it can take, 0 to 32767, each run as a program of
// its own: the file holds the root's default number text, 22 bytes, whose
// mantissa is the correctly rounded one except at the eighteen sums where
// the rounding allowance lifts it by one unit of its last digit. The sums are
// split into shards so the runs spread over the test workers.
//
// A run under wine or qemu-user costs tens of milliseconds where a native
// one costs about one, too much for every sum on a small machine. The texts of every sum of such a build are
// checked in its unit tests, run the same way (RootDomain); here its program
// runs on every eighth sum, the lifted ones, and the first and last 256.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "emulator.h"
#include "exact_decimal.h"
#include "harness.h"
#include "rounded_up_sums.h"
#include "task_files.h"
#include "wine.h"

namespace blackbox {
namespace {

constexpr int shards = 16;
constexpr int sumsPerShard = 32768 / shards;

using testing_support::roundedUpSums;

bool runsEmulated(int sum) { return sum % 8 == 0 || roundedUpSums.count(sum) || sum < 256 || sum >= 32768 - 256; }

// The exponent form of the correctly rounded root, from the exact value of
// the correctly rounded double root; the allowance's sums one unit higher.
std::string expectedText(int sum) {
    using namespace testing_support;
    auto rounded = roundSignificant(exactDecimal(std::sqrt(static_cast<double>(sum))), 15);
    std::string digits = rounded.nearest;
    int exponent = rounded.nearestExponent;
    if (roundedUpSums.count(sum)) {
        digits = plusOne(digits);
        if (digits.size() > 15) {  // 9.99...9 + 1 unit: one more power of ten
            digits.pop_back();
            ++exponent;
        }
    }
    return exponentText(false, digits, exponent);
}

class SciDomain : public ::testing::TestWithParam<int> {};

TEST_P(SciDomain, WritesTheRoundedRootOfEverySum) {
    const int first = GetParam() * sumsPerShard;
    TestFolder folder;
    const std::string program = programPath("pobeda-sci");
    int mismatches = 0;
    for (int sum = first; sum < first + sumsPerShard && mismatches < 5; ++sum) {
        if ((wine::active() || emulator::active()) && !runsEmulated(sum)) continue;
        // The sum as the first minimum; the second is 0.
        testing_support::writeFile(folder.inWork(pobedaIn), std::to_string(sum) + ' ' + std::to_string(sum) + " 0 0");
        Outcome outcome = runIn(folder, {program});
        ASSERT_TRUE(outcome.exited && outcome.status == 0) << "sum " << sum << ": " << shown(outcome.out);
        const std::string written = readFile(folder.inWork(pobedaOut)).value_or("<missing>");
        const std::string expected = expectedText(sum);
        ASSERT_EQ(expected.size(), 22u);
        if (written != expected) {
            ++mismatches;
            ADD_FAILURE() << "sum " << sum << ": \"" << written << "\", expected \"" << expected << "\"";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, SciDomain, ::testing::Range(0, shards));

}  // namespace
}  // namespace blackbox
