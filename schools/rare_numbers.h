// The selection of schools and the programs beside it: the participants
// whose school number fewer than reportLimit participants share, and the
// answers, each such number once, in order of first occurrence.
#pragma once

#include <cstdint>

#include "frame.h"
#include "schools_numbers.h"

namespace schools {

struct RareNumbers : SchoolNumbers {
    // A school number is selected when fewer participants than this share it.
    static constexpr std::int16_t reportLimit = 5;

    static inline std::int16_t selectedCount;
    static inline std::int16_t answerCount;

    // The selection: the participants whose count is below reportLimit, one
    // entry each, in input order. isSelected tells them; here they are
    // counted, as the sum of the counts of the distinct numbers that are
    // rare. Every count is known once all numbers are taken.
    TASKIO_STEP findRareNumbers() {
        selectedCount = 0;
        for (index = 0; index < distinctCount;) {
            ++index;
            const std::int16_t sharers = distinctNumbers[index].sharers;
            if (sharers < reportLimit) selectedCount = static_cast<std::int16_t>(selectedCount + sharers);
        }
    }

    // Whether the participant has a selected entry.
    static bool isSelected(std::int16_t participant) { return schoolCount(participant) < reportLimit; }

    // The answers: every distinct selected number once, in order of its
    // first occurrence among the selected entries. Those are the numbers that
    // fewer than reportLimit participants share, and all of a number's
    // participants are selected, so its first entry is that of its first
    // participant: the distinct numbers, kept in order of first occurrence,
    // give the answers in their order.
    TASKIO_STEP findAnswers() {
        answerCount = 0;
        for (index = 0; index < distinctCount;) {
            ++index;
            if (distinctNumbers[index].sharers < reportLimit) {
                ++answerCount;
                slots[answerCount].answerIndex = index;
            }
        }
    }
};

}  // namespace schools
