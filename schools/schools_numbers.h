// The part of the state of schools and the programs beside it that touches no
// file: the participants, and the steps that take each participant's school
// number as its line is read. The digits come from school_digits.h, equal
// numbers meet in the table of number_table.h, and each distinct number is
// stored once in distinct_numbers.h; rare_numbers.h selects the rare ones.
//
// Memory follows the input, not the capacity. The participants and the
// answers are 16-bit indices of distinct numbers. The lists are static and
// sized for the largest count a 16-bit participantCount holds, but a run
// touches only the slots its count uses, and a page of static storage that
// is never touched costs nothing. The table is sized by the count, so
// counting and the removal of repeats are linear. The results are the ones
// that comparing every pair of participants gives.
#pragma once

#include <cstdint>
#include <cstring>

#include "distinct_numbers.h"
#include "frame.h"
#include "lines.h"
#include "number_table.h"
#include "school_digits.h"

namespace schools {

struct SchoolNumbers : DistinctNumbers {
    static inline std::int16_t participantCount;
    static inline LineBuffer lineBuffer;
    static constexpr taskio::ShortText& lineCopy = lineBuffer.text;
    // Slot i of the two lists of distinct numbers, defined in
    // schools_lists.cpp. They are kept slot by slot, so a small count touches
    // one page of them rather than one per list. The selected entries need
    // no list: they are the participants whose number is rare, in input
    // order.
    struct Slot {
        std::int16_t numberIndex;  // participant i's number, as its index in distinctNumbers
        std::int16_t answerIndex;  // the i-th distinct selected number's index, in order of first occurrence
    };
    static Slot slots[listSlots + 1];

    // Loop indices. A loop over slots 1 to n starts from 0 and steps before
    // its body, so the index never passes n: at n = 32767 a 16-bit index
    // stepped after the body would wrap to -32768 and the loop go on.
    static inline std::int16_t index;
    static inline std::int16_t otherIndex;

    // How many participants, the i-th included, have the i-th participant's
    // school number.
    static std::int16_t schoolCount(std::int16_t participant) {
        return distinctNumbers[slots[participant].numberIndex].sharers;
    }

    // Before the first participant line: no number is known, and the table
    // is ready for the count.
    TASKIO_STEP startSchoolNumbers() {
        NumberTable::start(participantCount, distinctCount != 0);
        distinctCount = 0;
        arenaUsed = 0;
    }

    // The school number of participant line i, held in lineCopy: its digit
    // bytes in order, leading zeros and all, every other byte passed over. A
    // number met before is found among the known ones; a new one is stored
    // after them. The common case is dealt with here: a line whose number is
    // made in one word, its key, and found in its first bucket.
    TASKIO_STEP takeSchoolNumber(std::int16_t participant) {
        std::uint64_t key;
        if (!shortNumberOfLine(lineBuffer, key)) return takeAnyNumber(participant);
        const std::uint32_t bucket = NumberTable::firstBucket(key);
        const std::int16_t number = NumberTable::buckets[bucket];
        if (number != 0 && distinctNumbers[number].key == key) return shareNumber(participant, number);
        takeShortNumber(participant, bucket, key);
    }

    // The participant has the known number.
    [[gnu::always_inline]] static void shareNumber(std::int16_t participant, std::int16_t number) {
        slots[participant].numberIndex = number;
        ++distinctNumbers[number].sharers;
    }

    // A short number not in its first bucket: searched for along the
    // buckets and, when found, moved into its first bucket; where the search
    // ends at an empty one, stored after the known numbers and added there.
    // A short number is its own key, so equal keys are enough.
    [[gnu::noinline]] static void takeShortNumber(std::int16_t participant, std::uint32_t bucket, std::uint64_t key) {
        const std::uint32_t first = bucket;
        const std::int16_t number = NumberTable::find(
            bucket, [key](std::int16_t known) { return distinctNumbers[known].key == key; });
        if (number != 0) {
            NumberTable::bringToFirstBucket(first, bucket);
            return shareNumber(participant, number);
        }
        std::memcpy(nextDigits(), &key, 8);
        addNumberAt(participant, bucket, key, lengthOfShortNumber(key));
    }

    // Any other line: its digits stored after the known numbers, zeros after
    // them, and searched for.
    [[gnu::noinline]] static void takeAnyNumber(std::int16_t participant) {
        std::uint8_t* const digits = nextDigits();
        const std::uint32_t length = storeDigits(lineBuffer, digits);
        // Zeros after the digits, which are never zero bytes, end the
        // number's last word.
        std::memset(digits + length, 0, 16);
        std::uint64_t key;
        std::memcpy(&key, digits, 8);
        findOrAddNumber(participant, key, length);
    }

    // The rest of takeAnyNumber: a search along the buckets for the number
    // stored after the known ones, which becomes a known one in the empty
    // bucket the search ends at if it is not found. A short number is its
    // own key, so equal keys and lengths are enough for it; a long one is
    // compared byte for byte.
    [[gnu::noinline]] static void findOrAddNumber(std::int16_t participant, std::uint64_t key, std::uint32_t length) {
        const std::uint8_t* const digits = nextDigits();
        if (length > 8) key = NumberTable::longKey(digits, length);
        const std::uint32_t first = NumberTable::firstBucket(key);
        std::uint32_t bucket = first;
        const std::int16_t number = NumberTable::find(bucket, [&](std::int16_t known) {
            const DistinctNumber& entry = distinctNumbers[known];
            return entry.key == key && entry.length == length &&
                   (length <= 8 || std::memcmp(digitsOf(known), digits, length) == 0);
        });
        if (number != 0) {
            NumberTable::bringToFirstBucket(first, bucket);
            return shareNumber(participant, number);
        }
        addNumberAt(participant, bucket, key, length);
    }

    // The number just stored after the known ones becomes a known one, of
    // this participant, in the empty bucket its search ended at.
    [[gnu::always_inline]] static void addNumberAt(std::int16_t participant, std::uint32_t bucket, std::uint64_t key,
                                                   std::uint32_t length) {
        const std::int16_t number = addNumber(key, length);
        NumberTable::buckets[bucket] = number;
        slots[participant].numberIndex = number;
    }
};

}  // namespace schools
