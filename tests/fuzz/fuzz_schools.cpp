// The school-number steps of schools over participant lines the input
// chooses, many of them repeats of earlier lines, against the plain loops:
// digits taken byte by byte from the first 255 bytes, every participant
// compared with every other for the counts, and repeats removed by marking
// every equal pending entry.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../schools/rare_numbers.h"
#include "check.h"

namespace {

using fuzzing::check;

using Numbers = schools::RareNumbers;

std::string digitsOf(const std::string& line) {
    std::string digits;
    for (std::size_t p = 0; p < line.size() && p < 255; ++p)
        if (line[p] >= '0' && line[p] <= '9') digits += line[p];
    return digits;
}

std::string numberText(std::int16_t number) {
    taskio::ShortText text;
    Numbers::copyNumber(text, number);
    return std::string(reinterpret_cast<const char*>(text.bytes), text.length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    // Lines of any bytes; about half repeat an earlier one, so that numbers
    // are shared by one to several participants.
    std::vector<std::string> lines;
    while (provider.remaining_bytes() > 0 && lines.size() < 300) {
        if (!lines.empty() && provider.ConsumeBool())
            lines.push_back(lines[provider.ConsumeIntegralInRange<std::size_t>(0, lines.size() - 1)]);
        else
            lines.push_back(provider.ConsumeRandomLengthString(300));
    }
    const std::size_t n = lines.size();

    // The plain loops.
    std::vector<std::string> numbers;
    for (const auto& line : lines) numbers.push_back(digitsOf(line));
    std::vector<int> counts(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (numbers[i] == numbers[j]) ++counts[i];
    std::vector<std::string> selected;
    for (std::size_t i = 0; i < n; ++i)
        if (counts[i] < 5) selected.push_back(numbers[i]);
    std::vector<std::string> pending = selected, reference = selected, answers;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        if (pending[i] != reference[i]) continue;
        answers.push_back(pending[i]);
        for (auto& entry : pending)
            if (entry == answers.back()) entry = "net";
    }

    // The steps, each line taken as it would be read.
    Numbers::participantCount = static_cast<std::int16_t>(n);
    Numbers::startSchoolNumbers();
    for (std::size_t i = 0; i < n; ++i) {
        taskio::ShortText& line = Numbers::lineCopy;
        line.length = static_cast<std::uint8_t>(lines[i].size() < 255 ? lines[i].size() : 255);
        std::memcpy(line.bytes, lines[i].data(), line.length);
        Numbers::takeSchoolNumber(static_cast<std::int16_t>(i + 1));
    }
    Numbers::findRareNumbers();
    Numbers::findAnswers();

    std::size_t distinctBytes = 0;
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < n; ++i) {
        const auto participant = static_cast<std::int16_t>(i + 1);
        check(numberText(Numbers::slots[participant].numberIndex) == numbers[i]);
        check(Numbers::schoolCount(participant) == counts[i]);
        bool fresh = true;
        for (const auto& s : seen) fresh = fresh && s != numbers[i];
        if (fresh) {
            seen.push_back(numbers[i]);
            distinctBytes += numbers[i].size();
        }
    }
    // Each distinct number is stored once, and nothing else is.
    check(Numbers::distinctCount == static_cast<int>(seen.size()));
    check(Numbers::arenaUsed == distinctBytes);
    // The selected entries are the selected participants' numbers, in
    // input order.
    check(Numbers::selectedCount == static_cast<int>(selected.size()));
    std::size_t entries = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto participant = static_cast<std::int16_t>(i + 1);
        if (!Numbers::isSelected(participant)) continue;
        check(entries < selected.size() && numberText(Numbers::slots[participant].numberIndex) == selected[entries]);
        ++entries;
    }
    check(entries == selected.size());
    check(Numbers::answerCount == static_cast<int>(answers.size()));
    for (std::size_t i = 0; i < answers.size(); ++i) check(numberText(Numbers::slots[i + 1].answerIndex) == answers[i]);
    return 0;
}
