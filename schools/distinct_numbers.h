// The distinct school numbers of a run, each stored once, in order of first
// occurrence: their digits one after another in a static arena, and for each
// its key, where its digits stand and how many participants have it.
// Participants and answers refer to a distinct number by its index, 1 to
// distinctCount.
#pragma once

#include <cstdint>
#include <cstring>

#include "lines.h"
#include "school_digits.h"

namespace schools {

struct DistinctNumbers {
    // The slots of every list: the largest count a 16-bit participantCount
    // holds. Slot 0 is never used.
    static constexpr std::int16_t listSlots = 32767;

    // A distinct school number: its key, where its digits stand in the
    // arena, and how many participants have it. A number of up to eight
    // digits is its own key, its digit bytes and zeros after them as one
    // word, so equal keys mean equal numbers; a longer number's key is a
    // keyed hash of its digits with the top bit set.
    struct DistinctNumber {
        std::uint64_t key;
        std::uint32_t start;
        std::int16_t sharers;  // the participants' count: how many have this number
        std::uint8_t length;
    };

    // Room for every participant line being all digits, and 32 bytes more,
    // since digits are moved and read in blocks of sixteen and 32.
    static constexpr std::uint32_t arenaSize = std::uint32_t{listSlots} * taskio::ShortText::capacity + 32;

    // The arena and the list are defined once, in schools_lists.cpp: storage
    // that is inline in a header is common data, which some linkers keep in
    // the executable's file as zeros instead of leaving it to be mapped.
    static std::uint8_t digitArena[arenaSize];
    static inline std::uint32_t arenaUsed;
    static inline std::int16_t distinctCount;
    static DistinctNumber distinctNumbers[listSlots + 1];

    // The digits of a distinct number.
    static const std::uint8_t* digitsOf(std::int16_t number) { return digitArena + distinctNumbers[number].start; }

    // Where the next new number's digits are stored, before it is added.
    static std::uint8_t* nextDigits() { return digitArena + arenaUsed; }

    // The digits stored at nextDigits become a distinct number, of one
    // participant so far; its index.
    [[gnu::always_inline]] static std::int16_t addNumber(std::uint64_t key, std::uint32_t length) {
        const std::int16_t number = ++distinctCount;
        distinctNumbers[number] = DistinctNumber{key, arenaUsed, 1, static_cast<std::uint8_t>(length)};
        arenaUsed += length;
        return number;
    }

    // The distinct number as a text, to be written: moved in 16-byte blocks,
    // since the arena has room after every number and the bytes past a
    // text's length carry no meaning, so a number of up to sixteen digits is
    // one block; only a block that would pass the end of the text is moved
    // byte by byte.
    static void copyNumber(taskio::ShortText& text, std::int16_t number) {
        const std::uint8_t* from = digitsOf(number);
        const std::uint32_t length = distinctNumbers[number].length;
        copyBlock(text.bytes, from);
        for (std::uint32_t position = 16; position < length; position += 16) {
            if (position + 16 <= taskio::ShortText::capacity)
                copyBlock(text.bytes + position, from + position);
            else
                std::memcpy(text.bytes + position, from + position, length - position);
        }
        // The length last, so that the write that follows sees it as stored.
        text.length = static_cast<std::uint8_t>(length);
    }
};

}  // namespace schools
