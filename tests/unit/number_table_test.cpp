// The table in which equal school numbers meet (number_table.h): numbers
// aimed at one key factor do not pile up under the run's own, numbers that
// differ in a few digits spread under every factor, and a number found past
// its first bucket moves into it; the results stay those of the plain loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "schools_run.h"

using schools::NumberTable;
using schools::SchoolNumbers;
using schools_run::counted;
using schools_run::expectEachNumberStoredOnce;
using schools_run::expectSame;
using schools_run::grouped;
using schools_run::Results;
using testing_support::digitsOf;
using testing_support::pairwise;

namespace {

// The longest run of filled buckets in the table the last grouping left,
// going round its end: no search for a number takes more steps than it.
unsigned longestFilledRun() {
    unsigned longest = 0, run = 0;
    for (int round = 0; round < 2; ++round)
        for (std::uint32_t bucket = 0; bucket <= NumberTable::bucketMask; ++bucket) {
            run = NumberTable::buckets[bucket] != 0 ? run + 1 : 0;
            longest = std::max(longest, std::min(run, NumberTable::bucketMask + 1));
        }
    return longest;
}

// count distinct numbers of eight digits that a table sized for count
// participants would put in a few neighbouring first buckets if its factor
// were always the odd one of the golden ratio, 0x9E3779B97F4A7C15: there, all
// of them would fill one run of buckets, which each new number searched to
// its end. A key's product is the sum of what its low and its high four
// digit bytes add, so for each high half the low halves that put the sum in
// the buckets are found in the sorted low halves.
constexpr std::uint64_t goldenFactor = 0x9E3779B97F4A7C15u;

int shiftForCount(std::size_t count) {
    int shift = 60;
    for (std::size_t buckets = 16; buckets < 65536 && buckets / 2 < count; buckets *= 2) --shift;
    return shift;
}

std::vector<std::string> aimedAtTheGoldenFactor(std::size_t count) {
    const int shift = shiftForCount(count);
    auto halves = [&](int firstPlace) {
        std::vector<std::pair<std::uint64_t, std::string>> parts;
        for (int value = 0; value < 10000; ++value) {
            std::string digits = std::to_string(10000 + value).substr(1);
            std::uint64_t key = 0;
            for (int place = 0; place < 4; ++place)
                key |= std::uint64_t(std::uint8_t(digits[place])) << 8 * (firstPlace + place);
            parts.emplace_back(key * goldenFactor, digits);
        }
        std::sort(parts.begin(), parts.end());
        return parts;
    };
    const auto low = halves(0), high = halves(4);
    const std::uint64_t middle = std::uint64_t{1} << 63;
    for (std::uint64_t width = 1;; ++width) {
        std::vector<std::string> numbers;
        const std::uint64_t span = width << shift;
        for (const auto& [highPart, highDigits] : high) {
            // Low parts in [middle - highPart, middle - highPart + span), going round 2^64.
            const std::uint64_t from = middle - highPart;
            auto it = std::lower_bound(low.begin(), low.end(), std::make_pair(from, std::string()));
            for (std::uint64_t seen = 0; seen < low.size(); ++seen, ++it) {
                if (it == low.end()) it = low.begin();
                if (it->first - from >= span) break;
                numbers.push_back(it->second + highDigits);
            }
            if (numbers.size() >= count) {
                numbers.resize(count);
                return numbers;
            }
        }
    }
}

TEST(NumberTable, NumbersAimedAtOneFactorNeitherPileUpNorChangeTheResults) {
    const auto aimed = aimedAtTheGoldenFactor(SchoolNumbers::listSlots);
    // They are distinct, and aimed: under the golden factor they have few first buckets.
    std::map<std::string, bool> distinct;
    std::map<std::uint64_t, bool> firstBuckets;
    for (const auto& number : aimed) {
        std::uint64_t key;
        std::memcpy(&key, number.data(), 8);
        distinct[number] = firstBuckets[key * goldenFactor >> shiftForCount(aimed.size())] = true;
    }
    ASSERT_EQ(distinct.size(), aimed.size());
    ASSERT_LE(firstBuckets.size(), 32u);
    std::vector<std::vector<std::string>> cases(4);
    for (std::size_t i = 0; i < aimed.size(); ++i) {
        cases[0].push_back(aimed[i]);
        cases[1].push_back(aimed[i % 7000]);  // four or five participants each
        // Long numbers among them, a hundred shared by many.
        cases[2].push_back(i % 3 ? aimed[i] : aimed[i / 3 % 100] + "0");
        // Long numbers that differ only in their last word.
        cases[3].push_back(std::string(24, '7') + aimed[i]);
    }
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const std::string what = "aimed numbers, case " + std::to_string(k);
        expectSame(grouped(cases[k]), counted(cases[k]), what);
        expectEachNumberStoredOnce(cases[k], what);
        // Under that factor the first case fills one run of 32767 buckets.
        EXPECT_LT(longestFilledRun(), 1000u) << what;
    }
    const auto small = aimedAtTheGoldenFactor(300);
    expectSame(grouped(small), pairwise(small), "300 aimed numbers");
}

// Numbers as a contest's lines give them, a class of 7 to 11 and a school's
// four digits run together, differ in a few low bits of a few bytes. Under
// each of many run factors the table must spread the most of them a count
// allows as it would random keys: a search then passes about half a filled
// bucket on average at half the table's load, where the product's top bits
// alone gave more than two under the worst of these factors.
TEST(NumberTable, NumbersOfFewVaryingDigitsSpreadUnderEveryFactor) {
    std::vector<std::uint64_t> keys;
    for (int form = 7; form <= 11; ++form)
        for (int school = 1000; school < 1000 + SchoolNumbers::listSlots / 5; ++school) {
            const std::string digits = std::to_string(form) + std::to_string(school);
            std::uint64_t key = 0;
            std::memcpy(&key, digits.data(), digits.size());
            keys.push_back(key);
        }
    std::mt19937_64 factors(99);
    double worst = 0;
    for (int draw = 0; draw < 300; ++draw) {
        NumberTable::start(static_cast<std::int16_t>(keys.size()), true);
        NumberTable::keyFactor = factors() | 1u;
        std::uint64_t passed = 0;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            std::uint32_t bucket = NumberTable::firstBucket(keys[i]);
            const std::uint32_t first = bucket;
            ASSERT_EQ(NumberTable::find(bucket, [](std::int16_t) { return false; }), 0);
            passed += (bucket - first) & NumberTable::bucketMask;
            NumberTable::buckets[bucket] = static_cast<std::int16_t>(i + 1);
        }
        worst = std::max(worst, static_cast<double>(passed) / static_cast<double>(keys.size()));
    }
    std::memset(NumberTable::buckets, 0, sizeof NumberTable::buckets);
    EXPECT_LT(worst, 1.5) << "filled buckets a new number passes, on average, under the worst factor";
}

// The empty number's first bucket is bucket 0 under every factor. Met after
// a number that took bucket 0, as after the input's end, it is found a bucket
// on; it must then move into bucket 0, so that each participant after it
// finds it at once, and the number it displaced must still be found (and
// move back when it is).
TEST(NumberTable, ANumberFoundPastItsFirstBucketMovesIntoIt) {
    constexpr std::uint64_t factor = 0x2545F4914F6CDD1Du;
    constexpr std::size_t count = 300;
    NumberTable::start(static_cast<std::int16_t>(count), true);
    NumberTable::keyFactor = factor;
    std::string first;
    for (std::uint64_t n = 1; first.empty(); ++n) {
        const std::string digits = std::to_string(n);
        std::uint64_t key = 0;
        std::memcpy(&key, digits.data(), digits.size());
        if (NumberTable::firstBucket(key) == 0) first = digits;
    }
    std::vector<std::string> lines(count);
    lines[0] = "Ivanov " + first;
    lines[count / 2] = "Petrov " + first;
    const Results got = grouped(lines, factor);
    EXPECT_EQ(NumberTable::buckets[0], SchoolNumbers::slots[2].numberIndex) << "the empty number";
    EXPECT_EQ(NumberTable::buckets[1], SchoolNumbers::slots[1].numberIndex) << first;
    std::vector<std::string> numbers;
    for (const auto& line : lines) numbers.push_back(digitsOf(line));
    expectSame(got, pairwise(numbers), "a number of bucket 0, then the empty number");
}

}  // namespace
