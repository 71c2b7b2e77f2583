// pobeda-sci over every sum it can take, 0 to 32767, each run as a program of
// its own: the file holds the root's default number text, 22 bytes, whose
// mantissa is the correctly rounded one except at the eighteen sums where
// the rounding allowance lifts it by one unit of its last digit. The sums are
// split into shards so the runs spread over the test workers. The modules'
// pobeda too: the root rounded to a whole number in ten bytes, which every
// other build checks for every sum in its unit tests alone.
//
// A run under wine or qemu-user costs tens of milliseconds where a native
// one costs about one, too much for every sum on a small machine. The texts of every sum of such a build are
// checked in its unit tests, run the same way (RootDomain); here its program
// runs on every eighth sum, the lifted ones, and the first and last 256.
// A module runs on every sum: a shard's runs are made in one node process
// (emulator::inEachFolder), whose start costs more than all its runs.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>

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
std::string scientificText(int sum) {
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

// The root rounded to a whole number, right-aligned in ten bytes. No root of
// a whole number lies near a half, so the double's rounding is the root's.
std::string wholeText(int sum) {
    char text[16];
    std::snprintf(text, sizeof text, "%10lld", std::llround(std::sqrt(static_cast<double>(sum))));
    return text;
}

struct DomainProgram {
    const char* name;
    std::string (*expected)(int sum);
    std::size_t length;
};

const DomainProgram pobedaSci{"pobeda-sci", scientificText, 22};
const DomainProgram pobeda{"pobeda", wholeText, 10};

// The input that gives the sum: the sum as the first minimum, 0 as the second.
std::string inputOf(int sum) { return std::to_string(sum) + ' ' + std::to_string(sum) + " 0 0"; }

class ProgramDomain : public ::testing::TestWithParam<std::tuple<DomainProgram, int>> {};

TEST_P(ProgramDomain, WritesTheRoundedRootOfEverySum) {
    // Named apart, since a lambda below takes them: clang 14 captures no
    // structured binding.
    const DomainProgram& program = std::get<0>(GetParam());
    const int shard = std::get<1>(GetParam());
    const int first = shard * sumsPerShard;
    TestFolder folder;
    const std::string path = programPath(program.name);
    std::vector<int> sums;
    for (int sum = first; sum < first + sumsPerShard; ++sum)
        if (!(wine::active() || (emulator::active() && !emulator::runsModules())) || runsEmulated(sum))
            sums.push_back(sum);

    // What each sum's run wrote, from a folder of its own when the runs are
    // made at once.
    auto written = [&](std::size_t i) {
        const std::string out = emulator::runsModules() ? "s" + std::to_string(sums[i]) + "/" + pobedaOut : pobedaOut;
        return readFile(folder.inWork(out)).value_or("<missing>");
    };
    int mismatches = 0;
    auto check = [&](std::size_t i) {
        const std::string text = written(i), expected = program.expected(sums[i]);
        ASSERT_EQ(expected.size(), program.length);
        if (text != expected && ++mismatches <= 5)
            ADD_FAILURE() << program.name << ", sum " << sums[i] << ": \"" << text << "\", expected \"" << expected
                          << "\"";
    };
    if (emulator::runsModules()) {
        std::vector<std::string> folders;
        for (int sum : sums) {
            folders.push_back(folder.inWork("s" + std::to_string(sum)));
            ASSERT_EQ(::mkdir(folders.back().c_str(), 0755), 0);
            testing_support::writeFile(folders.back() + "/" + pobedaIn, inputOf(sum));
        }
        Outcome outcome = runIn(folder, emulator::inEachFolder(folders, path));
        ASSERT_TRUE(outcome.exited && outcome.status == 0) << shown(outcome.out);
        EXPECT_EQ(shown(outcome.out), "");
        for (std::size_t i = 0; i < sums.size(); ++i) check(i);
        return;
    }
    for (std::size_t i = 0; i < sums.size() && mismatches < 5; ++i) {
        testing_support::writeFile(folder.inWork(pobedaIn), inputOf(sums[i]));
        Outcome outcome = runIn(folder, {path});
        ASSERT_TRUE(outcome.exited && outcome.status == 0) << "sum " << sums[i] << ": " << shown(outcome.out);
        check(i);
    }
}

std::vector<DomainProgram> domainPrograms() {
    if (emulator::runsModules()) return {pobedaSci, pobeda};
    return {pobedaSci};
}

INSTANTIATE_TEST_SUITE_P(Shards, ProgramDomain,
                         ::testing::Combine(::testing::ValuesIn(domainPrograms()), ::testing::Range(0, shards)),
                         [](const ::testing::TestParamInfo<ProgramDomain::ParamType>& info) {
                             std::string name = std::get<0>(info.param).name;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name + "_" + std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace blackbox
