// The school-number steps of schools against a direct rendering of the
// algorithms they stand for: digits taken byte by byte, every participant
// compared with every other for the counts, and repeats removed by marking
// every equal pending entry. The steps find equal numbers through groups of
// equal texts; their lists must come out exactly as the pairwise loops leave
// them, for every count up to the largest one a list can hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../../schools/schools_numbers.h"
#include "short_texts.h"

using taskio::ShortText;
using W = schools::SchoolNumbers;

namespace {

using testing_support::stringOf;
using testing_support::textOf;

// What the lists hold after counting, selection and the removal of repeats.
struct Lists {
    std::vector<int> counts;
    std::vector<std::string> selected, pending, reference, answers;
};

// Counting, selection and removal by the plain loops: every pair compared,
// every pending entry scanned for each answer; 0-based vectors.
Lists pairwise(const std::vector<std::string>& numbers) {
    Lists r;
    const std::size_t n = numbers.size();
    r.counts.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (numbers[i] == numbers[j]) ++r.counts[i];
    for (std::size_t i = 0; i < n; ++i)
        if (r.counts[i] < 5) r.selected.push_back(numbers[i]);
    r.pending = r.selected;
    r.reference = r.selected;
    for (std::size_t i = 0; i < r.selected.size(); ++i) {
        if (r.pending[i] != r.reference[i]) continue;
        r.answers.push_back(r.pending[i]);
        for (std::size_t j = 0; j < r.selected.size(); ++j)
            if (r.pending[j] == r.answers.back()) r.pending[j] = "net";
    }
    return r;
}

// The same results by counting in a map, for counts where the pairwise
// loops take too long: every entry ends up marked.
Lists counted(const std::vector<std::string>& numbers) {
    Lists r;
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
    r.reference = r.selected;
    r.pending.assign(r.selected.size(), "net");
    return r;
}

// Loads the school numbers into the global lists as extraction leaves them,
// runs the three steps and reads the lists back.
Lists grouped(const std::vector<std::string>& numbers) {
    W::participantCount = static_cast<std::int16_t>(numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) W::schoolNumbers[i + 1] = textOf(numbers[i]);
    W::selectedCount = 0;
    W::answerCount = 0;
    W::countSharers();
    W::selectRareNumbers();
    W::removeRepeats();
    Lists r;
    for (std::size_t i = 1; i <= numbers.size(); ++i) r.counts.push_back(W::schoolCounts[i]);
    for (int i = 1; i <= W::selectedCount; ++i) {
        r.selected.push_back(stringOf(W::selectedNumbers[i]));
        r.pending.push_back(stringOf(W::pendingNumbers[i]));
        r.reference.push_back(stringOf(W::referenceNumbers[i]));
    }
    for (int i = 1; i <= W::answerCount; ++i) r.answers.push_back(stringOf(W::answerNumbers[i]));
    return r;
}

void expectSame(const Lists& got, const Lists& want, const std::string& what) {
    EXPECT_EQ(got.counts, want.counts) << what;
    EXPECT_EQ(got.selected, want.selected) << what;
    EXPECT_EQ(got.pending, want.pending) << what;
    EXPECT_EQ(got.reference, want.reference) << what;
    EXPECT_EQ(got.answers, want.answers) << what;
}

// n numbers drawn from a pool of the given size. Pool entries are short texts
// of a few digit values, and near relatives of each other ("", "0", "00",
// "07", "7", ...), so that the groups that must stay apart differ in length or
// in a single byte.
std::vector<std::string> drawNumbers(std::mt19937& random, std::size_t n, std::size_t poolSize) {
    std::vector<std::string> pool;
    std::uniform_int_distribution<int> length(0, 3), digit(0, 2), longOne(0, 40);
    const char digits[] = {'0', '7', '9'};
    for (std::size_t k = 0; k < poolSize; ++k) {
        std::string s;
        if (longOne(random) == 0) {
            s.assign(255, '5');
            s[random() % 255] = '6';
        } else {
            for (int l = length(random); l > 0; --l) s += digits[digit(random)];
        }
        pool.push_back(s);
    }
    std::vector<std::string> numbers;
    for (std::size_t i = 0; i < n; ++i) numbers.push_back(pool[random() % poolSize]);
    return numbers;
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
    };
    for (const auto& numbers : cases) {
        std::string what;
        for (const auto& s : numbers) what += "[" + s + "]";
        expectSame(grouped(numbers), pairwise(numbers), what);
    }
}

TEST(SchoolsGrouping, RandomInputsMatchThePairwiseLoops) {
    std::mt19937 random(20240601);
    for (int run = 0; run < 3000; ++run) {
        const std::size_t n = random() % 160;
        const std::size_t poolSize = 1 + random() % (n + 1);
        const auto numbers = drawNumbers(random, n, poolSize);
        expectSame(grouped(numbers), pairwise(numbers), "run " + std::to_string(run));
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
    constexpr std::size_t full = W::listSlots;
    std::mt19937 random(7);
    std::vector<std::vector<std::string>> cases(5);
    for (std::size_t i = 0; i < full; ++i) {
        cases[0].push_back("42");                    // all equal
        cases[1].push_back(std::to_string(i));       // all distinct
        cases[2].push_back(std::to_string(i / 2));   // pairs side by side
        cases[3].push_back(std::to_string(i % 16384));  // pairs far apart
        cases[4].push_back(std::to_string(i / 5));   // groups of five, the last of two
    }
    cases.push_back(drawNumbers(random, full, 8000));
    cases.push_back(drawNumbers(random, full, 20000));
    for (std::size_t k = 0; k < cases.size(); ++k)
        expectSame(grouped(cases[k]), counted(cases[k]), "full case " + std::to_string(k));
    // A smaller run after a full one: the groups of the earlier count are gone.
    expectSame(grouped({"1", "2", "1"}), pairwise({"1", "2", "1"}), "after the full runs");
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
        {std::string("\0" "1\t2\x1a" "3\x80\xb9\xff" "4", 10), "1234"},
        {"/0:9", "09"},
        {std::string(255, '8'), std::string(255, '8')},
    };
    W::participantCount = static_cast<std::int16_t>(std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        W::participantLines[i + 1] = textOf(rows[i].line);
        W::schoolNumbers[i + 1] = ShortText{};
    }
    W::extractSchoolNumbers();
    for (std::size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(stringOf(W::schoolNumbers[i + 1]), rows[i].number) << "line " << i + 1;
}

TEST(SchoolsExtraction, FullListOfRandomLinesKeepsExactlyTheDigits) {
    std::mt19937 random(11);
    constexpr std::int16_t full = W::listSlots;
    std::vector<std::string> lines(full);
    for (auto& line : lines) {
        line.resize(random() % 256);
        for (auto& byte : line) byte = static_cast<char>(random() % 4 == 0 ? '0' + random() % 10 : random() % 256);
    }
    W::participantCount = full;
    for (int i = 1; i <= full; ++i) {
        W::participantLines[i] = textOf(lines[i - 1]);
        W::schoolNumbers[i] = ShortText{};
    }
    W::extractSchoolNumbers();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string digits;
        for (char c : lines[i])
            if (c >= '0' && c <= '9') digits += c;
        ASSERT_EQ(stringOf(W::schoolNumbers[i + 1]), digits) << "line " << i + 1;
    }
}

}  // namespace
