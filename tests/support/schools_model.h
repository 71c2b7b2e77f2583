// The school numbers, counts, selected entries and answers as the plain loops
// give them, for the tests of the schools steps: digits taken byte by byte,
// every participant compared with every other for the counts, and repeats
// removed by marking every equal pending entry.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

// The digit bytes of the first 255 bytes of a line, in order: its school
// number.
inline std::string digitsOf(const std::string& line) {
    std::string digits;
    for (std::size_t p = 0; p < line.size() && p < 255; ++p)
        if (line[p] >= '0' && line[p] <= '9') digits += line[p];
    return digits;
}

// Each participant's school number and how many share it, the selected
// entries (the participants whose number fewer than five share) in input
// order, and the answers: each selected number once, in order of first
// occurrence.
struct SchoolResults {
    std::vector<std::string> numbers;
    std::vector<int> counts;
    std::vector<std::string> selected, answers;
};

// The results by the plain loops over the participants' numbers: every pair
// compared, every pending entry scanned for each answer and marked; 0-based
// vectors.
inline SchoolResults pairwise(const std::vector<std::string>& numbers) {
    // What an answered pending entry is overwritten with: no school number
    // equals it, since numbers hold digits only.
    const std::string answeredMark = "answered";
    SchoolResults r;
    r.numbers = numbers;
    const std::size_t n = numbers.size();
    r.counts.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (numbers[i] == numbers[j]) ++r.counts[i];
    for (std::size_t i = 0; i < n; ++i)
        if (r.counts[i] < 5) r.selected.push_back(numbers[i]);
    std::vector<std::string> pending = r.selected;
    for (std::size_t i = 0; i < r.selected.size(); ++i) {
        if (pending[i] == answeredMark) continue;
        r.answers.push_back(pending[i]);
        for (auto& entry : pending)
            if (entry == r.answers.back()) entry = answeredMark;
    }
    return r;
}

}  // namespace testing_support
