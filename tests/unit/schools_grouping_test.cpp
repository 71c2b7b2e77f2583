// The school-number steps of schools against a direct rendering of the
// algorithms they stand for: digits taken byte by byte, every participant
// compared with every other for the counts, and repeats removed by marking
// every equal pending entry. The steps keep each distinct number once and
// indices of it; the numbers, counts, selected entries and answers they stand
// for must come out exactly as the pairwise loops give them, for every count
// up to the largest one a list can hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../../schools/rare_numbers.h"
#include "schools_model.h"
#include "short_texts.h"

using schools::NumberTable;
using schools::RareNumbers;
using schools::SchoolNumbers;
using taskio::ShortText;

namespace {

using testing_support::stringOf;
using testing_support::textOf;

using Results = testing_support::SchoolResults;
using testing_support::digitsOf;
using testing_support::pairwise;

// The same results by counting in a map, for counts where the pairwise
// loops take too long.
Results counted(const std::vector<std::string>& numbers) {
    Results r;
    r.numbers = numbers;
    std::map<std::string, int> sharers;
    for (const auto& s : numbers) ++sharers[s];
    std::map<std::string, bool> taken;
    for (const auto& s : numbers) {
        r.counts.push_back(sharers[s]);
        if (sharers[s] >= 5) continue;
        r.selected.push_back(s);
        if (!taken[s]) r.answers.push_back(s);
        taken[s] = true;
    }
    return r;
}

std::string numberOf(std::int16_t distinct) {
    ShortText text;
    SchoolNumbers::copyNumber(text, distinct);
    return stringOf(text);
}

// Every line read in turn as the programs read them, its number taken at
// once, then the selection and the answers; the results read back through
// the indices the steps keep. As readLine does, each line is put over the
// bytes of the one before, and the room past it holds digits, which must
// not be taken.
// A factor given stands for the run's own.
Results grouped(const std::vector<std::string>& lines, std::optional<std::uint64_t> factor = {}) {
    SchoolNumbers::participantCount = static_cast<std::int16_t>(lines.size());
    SchoolNumbers::startSchoolNumbers();
    if (factor) NumberTable::keyFactor = *factor;
    std::memset(static_cast<void*>(&SchoolNumbers::lineBuffer), '5', sizeof SchoolNumbers::lineBuffer);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ShortText line = textOf(lines[i]);
        SchoolNumbers::lineCopy.length = line.length;
        std::memcpy(SchoolNumbers::lineCopy.bytes, line.bytes, line.length);
        SchoolNumbers::takeSchoolNumber(static_cast<std::int16_t>(i + 1));
    }
    RareNumbers::findRareNumbers();
    RareNumbers::findAnswers();
    Results r;
    for (std::size_t i = 1; i <= lines.size(); ++i) {
        r.numbers.push_back(numberOf(SchoolNumbers::slots[i].numberIndex));
        r.counts.push_back(SchoolNumbers::schoolCount(static_cast<std::int16_t>(i)));
    }
    for (std::size_t i = 1; i <= lines.size(); ++i)
        if (RareNumbers::isSelected(static_cast<std::int16_t>(i)))
            r.selected.push_back(numberOf(SchoolNumbers::slots[i].numberIndex));
    EXPECT_EQ(RareNumbers::selectedCount, static_cast<int>(r.selected.size()));
    for (int i = 1; i <= RareNumbers::answerCount; ++i)
        r.answers.push_back(numberOf(SchoolNumbers::slots[i].answerIndex));
    return r;
}

void expectSame(const Results& got, const Results& want, const std::string& what) {
    EXPECT_EQ(got.numbers, want.numbers) << what;
    EXPECT_EQ(got.counts, want.counts) << what;
    EXPECT_EQ(got.selected, want.selected) << what;
    EXPECT_EQ(got.answers, want.answers) << what;
}

// The arena holds each distinct number once, and nothing else.
void expectEachNumberStoredOnce(const std::vector<std::string>& numbers, const std::string& what) {
    std::map<std::string, bool> distinct;
    std::size_t bytes = 0;
    for (const auto& s : numbers)
        if (!distinct[s]) {
            distinct[s] = true;
            bytes += s.size();
        }
    EXPECT_EQ(SchoolNumbers::distinctCount, static_cast<int>(distinct.size())) << what;
    EXPECT_EQ(SchoolNumbers::arenaUsed, bytes) << what;
}

// n numbers drawn from a pool of the given size. Pool entries are texts of a
// few digit values, and near relatives of each other ("", "0", "00", "07",
// "7", ...), so that the groups that must stay apart differ in length or in
// a single byte. Most are short; some have lengths around eight, sixteen and
// 32 digits, where a number stops being its own key and where blocks end, and
// some have 255.
std::vector<std::string> drawNumbers(std::mt19937& random, std::size_t n, std::size_t poolSize) {
    std::vector<std::string> pool;
    std::uniform_int_distribution<int> shortLength(0, 3), digit(0, 2), kind(0, 40);
    const int edges[] = {7, 8, 9, 15, 16, 17, 31, 32, 33};
    const char digits[] = {'0', '7', '9'};
    for (std::size_t k = 0; k < poolSize; ++k) {
        std::string s;
        const int which = kind(random);
        if (which == 0) {
            s.assign(255, '5');
            s[random() % 255] = '6';
        } else {
            int length = which < 8 ? edges[random() % std::size(edges)] : shortLength(random);
            for (; length > 0; --length) s += digits[digit(random)];
        }
        pool.push_back(s);
    }
    std::vector<std::string> numbers;
    for (std::size_t i = 0; i < n; ++i) numbers.push_back(pool[random() % poolSize]);
    return numbers;
}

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

TEST(SchoolsGrouping, HandPickedCasesMatchThePairwiseLoops) {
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

TEST(SchoolsGrouping, RandomInputsMatchThePairwiseLoops) {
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

TEST(SchoolsGrouping, FullListsMatchTheCountedResults) {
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

TEST(SchoolsGrouping, NumbersAimedAtOneFactorNeitherPileUpNorChangeTheResults) {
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
TEST(SchoolsGrouping, NumbersOfFewVaryingDigitsSpreadUnderEveryFactor) {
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
TEST(SchoolsGrouping, ANumberFoundPastItsFirstBucketMovesIntoIt) {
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

TEST(SchoolsExtraction, TakesTheDigitBytesInOrder) {
    struct Row {
        std::string line, number;
    } rows[] = {
        {"Ivanov 57", "57"},
        {"class 10, school 5", "105"},
        {"no digits here", ""},
        {"", ""},
        {"007", "007"},
        {std::string("\0"
                     "1\t2\x1a"
                     "3\x80\xb9\xff"
                     "4",
                     10),
         "1234"},
        {"/0:9", "09"},
        {std::string(255, '8'), std::string(255, '8')},
        {std::string(15, '1') + "x", std::string(15, '1')},
        {"x" + std::string(16, '2') + "y" + std::string(15, '3'), std::string(16, '2') + std::string(15, '3')},
        {std::string(31, 'a') + "9", "9"},
        {std::string(32, 'a') + "9", "9"},
        {std::string(15, 'a') + "4", "4"},
        {std::string(16, 'a') + "4", "4"},
        {"12345678", "12345678"},
        {"a1bcdef2", "12"},
        {"1abcdef2", "12"},
        {"1abcdefg2", "12"},
        {"1a2b3", "123"},
        {"12 345678", "12345678"},
        {"7 239 ", "7239"},
        {std::string(24, ' ') + "1 2  3", "123"},
    };
    std::vector<std::string> lines;
    for (const auto& row : rows) lines.push_back(row.line);
    const Results got = grouped(lines);
    for (std::size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(got.numbers[i], rows[i].number) << "line " << i + 1;
}

// Each line's number against its digits taken byte by byte.
void expectDigitsTaken(const std::vector<std::string>& lines, const std::string& what) {
    const Results got = grouped(lines);
    for (std::size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(got.numbers[i], digitsOf(lines[i])) << what << ", line " << i + 1 << ": \"" << lines[i] << "\"";
}

TEST(SchoolsExtraction, DigitRunsAtAndAcrossBlockEdgesAreTakenWhole) {
    // Lines mostly or wholly of digits, whose stretches of sixteen and 32
    // bytes are all digits, start with digits and stop, or hold other bytes
    // after a run. Digits vary with their place, so a run moved from the
    // wrong place or by the wrong count shows. A shorter line follows a
    // longer one, so digits of the line before lie past its end.
    auto digitAt = [](std::size_t place, std::size_t salt) { return static_cast<char>('0' + (place * 7 + salt) % 10); };
    const std::size_t lengths[] = {8,  9,  15, 16, 17, 31,  32,  33,  47,  48,  49, 63,
                                   64, 65, 95, 96, 97, 127, 128, 129, 200, 254, 255};
    const std::size_t edges[] = {0,  1,  8,  15, 16, 17, 31,  32,  33,  47,  48, 49,
                                 63, 64, 65, 95, 96, 97, 128, 160, 224, 254, 255};
    std::vector<std::string> lines;
    for (std::size_t length : lengths) {
        std::string all(length, ' ');
        for (std::size_t i = 0; i < length; ++i) all[i] = digitAt(i, length);
        lines.push_back(all);
        // One other byte at each place.
        for (std::size_t hole = 0; hole < length; ++hole) {
            std::string line = all;
            line[hole] = hole % 2 ? 'x' : '\xb9';
            lines.push_back(line);
        }
        // One run of digits between two edges, other bytes around it; and
        // the same with a lone digit some bytes after the run.
        for (std::size_t from : edges) {
            for (std::size_t to : edges) {
                if (from >= to || to > length) continue;
                std::string line(length, '.');
                for (std::size_t i = from; i < to; ++i) line[i] = all[i];
                lines.push_back(line);
                if (to + 3 < length) {
                    line[to + 3] = '7';
                    lines.push_back(line);
                }
            }
        }
    }
    expectDigitsTaken(lines, "edge cases");

    // Random lines of long digit runs between short stretches of other bytes.
    std::mt19937 random(16);
    for (int batch = 0; batch < 4; ++batch) {
        std::vector<std::string> randomLines(5000);
        for (auto& line : randomLines) {
            const std::size_t length = random() % 256;
            while (line.size() < length) {
                for (std::size_t run = 1 + random() % 48; run > 0 && line.size() < length; --run)
                    line += static_cast<char>('0' + random() % 10);
                for (std::size_t gap = random() % 3; gap > 0 && line.size() < length; --gap)
                    line += static_cast<char>(random() % 2 ? 'a' + random() % 26 : 0x80 + random() % 128);
            }
        }
        expectDigitsTaken(randomLines, "random batch " + std::to_string(batch));
    }
}

TEST(SchoolsExtraction, FullListOfRandomLinesKeepsExactlyTheDigits) {
    std::mt19937 random(11);
    constexpr std::int16_t full = SchoolNumbers::listSlots;
    std::vector<std::string> lines(full);
    for (auto& line : lines) {
        line.resize(random() % 256);
        for (auto& byte : line) byte = static_cast<char>(random() % 4 == 0 ? '0' + random() % 10 : random() % 256);
    }
    const Results got = grouped(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(got.numbers[i], digitsOf(lines[i])) << "line " << i + 1;
}

}  // namespace
