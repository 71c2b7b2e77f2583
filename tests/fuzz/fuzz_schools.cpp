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
#include "../support/schools_model.h"
#include "check.h"

namespace {

using fuzzing::check;
using testing_support::digitsOf;

using Numbers = schools::RareNumbers;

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
    const testing_support::SchoolResults plain = testing_support::pairwise(numbers);
    const std::vector<int>& counts = plain.counts;
    const std::vector<std::string>& selected = plain.selected;
    const std::vector<std::string>& answers = plain.answers;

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
