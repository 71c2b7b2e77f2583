/*
 * Runs participant lines through the static state of SchoolNumbers and RareNumbers and reads the
 * outcome back as number texts, so that it can be compared with results computed independently.
 * Each grouping starts that state anew, and the check of the arena reads what the latest one left.
 * The expected side can come from counting in maps, and the inputs from a random pool rich in
 * near-equal numbers.
 */
#include "schools_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "short_texts.h"

using schools::NumberTable;
using schools::RareNumbers;
using schools::SchoolNumbers;
using taskio::ShortText;
using testing_support::stringOf;
using testing_support::textOf;

namespace schools_run {

namespace {

std::string numberOf(std::int16_t distinct) {
    ShortText text;
    SchoolNumbers::copyNumber(text, distinct);
    return stringOf(text);
}

}  // namespace

Results grouped(const std::vector<std::string>& lines, std::optional<std::uint64_t> factor) {
    SchoolNumbers::participantCount = static_cast<std::int16_t>(lines.size());
    SchoolNumbers::startSchoolNumbers();
    // Set after the start and before the first line is taken, so that one factor serves all
    // numbers of the run.
    if (factor) NumberTable::keyFactor = *factor;
    std::memset(static_cast<void*>(&SchoolNumbers::lineBuffer), '5', sizeof SchoolNumbers::lineBuffer);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ShortText line = textOf(lines[i]);
        SchoolNumbers::lineCopy.length = line.length;
        // Only the line's own bytes are written: "12" put over "345" leaves "125", and the length
        // alone ends the number after the 2.
        std::memcpy(SchoolNumbers::lineCopy.bytes, line.bytes, line.length);
        // Participants count from 1, so lines[0] fills slot 1.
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
    // Here i is a place in the answer list, not a participant: the slots hold both.
    for (int i = 1; i <= RareNumbers::answerCount; ++i)
        r.answers.push_back(numberOf(SchoolNumbers::slots[i].answerIndex));
    return r;
}

Results counted(const std::vector<std::string>& numbers) {
    Results r;
    r.numbers = numbers;
    std::map<std::string, int> sharers;
    for (const auto& s : numbers) ++sharers[s];
    std::map<std::string, bool> taken;
    for (const auto& s : numbers) {
        r.counts.push_back(sharers[s]);
        // Five sharers rule a number out, four do not: "7" given four times yields four selected
        // entries and one answer, placed by its first occurrence.
        if (sharers[s] >= 5) continue;
        r.selected.push_back(s);
        if (!taken[s]) r.answers.push_back(s);
        taken[s] = true;
    }
    return r;
}

void expectSame(const Results& got, const Results& want, const std::string& what) {
    EXPECT_EQ(got.numbers, want.numbers) << what;
    EXPECT_EQ(got.counts, want.counts) << what;
    EXPECT_EQ(got.selected, want.selected) << what;
    EXPECT_EQ(got.answers, want.answers) << what;
}

void expectEachNumberStoredOnce(const std::vector<std::string>& numbers, const std::string& what) {
    std::map<std::string, bool> distinct;
    std::size_t bytes = 0;
    // Looking a number up also inserts it, so the map's size counts the empty number too, which
    // adds no bytes: "7", "07", "7", "" make three distinct numbers in three bytes.
    for (const auto& s : numbers)
        if (!distinct[s]) {
            distinct[s] = true;
            bytes += s.size();
        }
    EXPECT_EQ(SchoolNumbers::distinctCount, static_cast<int>(distinct.size())) << what;
    EXPECT_EQ(SchoolNumbers::arenaUsed, bytes) << what;
}

std::vector<std::string> drawNumbers(std::mt19937& random, std::size_t n, std::size_t poolSize) {
    std::vector<std::string> pool;
    std::uniform_int_distribution<int> shortLength(0, 3), digit(0, 2), kind(0, 40);
    const int edges[] = {7, 8, 9, 15, 16, 17, 31, 32, 33};
    const char digits[] = {'0', '7', '9'};
    for (std::size_t k = 0; k < poolSize; ++k) {
        std::string s;
        // Of 41 equally likely kinds, one gives 255 digits, seven an edge length and 33 at most
        // three digits.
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
    // The pool may repeat an entry, so fewer than poolSize numbers can be distinct; poolSize must
    // not be 0 when n is positive.
    for (std::size_t i = 0; i < n; ++i) numbers.push_back(pool[random() % poolSize]);
    return numbers;
}

}  // namespace schools_run
