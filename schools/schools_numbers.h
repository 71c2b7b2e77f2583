// The part of the state of schools and the programs beside it that touches no
// file, and the steps that work on it: the school number taken from each
// participant line as it is read, how many participants share each number,
// the rare ones selected in input order and their repeats removed. A program
// that uses no file builds on this header, the frame and the texts alone.
//
// Memory follows the input, not the capacity. Every distinct school number is
// stored once, as its digit bytes in one static arena; the participants, the
// selected entries and the answers are 16-bit indices of distinct numbers.
// The lists are static and sized for the largest count a 16-bit
// participantCount holds, but a run touches only the slots its count uses,
// and a page of static storage that is never touched costs nothing. Equal
// numbers meet through a hash table sized by the count, so counting and the
// removal of repeats are linear; the results are the ones that comparing
// every pair of participants gives.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "texts.h"

namespace schools {

using namespace taskio;

#define SCHOOLS_STEP [[gnu::always_inline]] static inline void

struct SchoolNumbers {
    // The number of participants of the contest.
    static constexpr std::int16_t maxParticipants = 102;
    // The slots of every list: the largest count a 16-bit participantCount
    // holds. Slot 0 is never used.
    static constexpr std::int16_t listSlots = 32767;
    // A school number is selected when fewer participants than this share it.
    static constexpr std::int16_t reportLimit = 5;

    // A distinct school number: where its digits stand in the arena, how many
    // participants have it, and whether it has been answered.
    struct DistinctNumber {
        std::uint32_t start;
        std::uint32_t hash;     // the high half of its hash, tried before the bytes
        std::int16_t sharers;   // the participants' count: how many have this number
        std::uint16_t bucket;   // where the table holds it
        std::uint8_t length;
        bool answered;
    };

    // Room for every participant line being all digits, and sixteen bytes
    // more, since digits are stored and hashed sixteen bytes at a time.
    static constexpr std::uint32_t arenaSize = std::uint32_t{listSlots} * ShortText::capacity + 16;
    // Two buckets for each participant a count can name, so a search always
    // ends at its number or at an empty bucket.
    static constexpr std::uint32_t maxBuckets = 65536;

    static inline std::int16_t participantCount;
    // The participant line being read and scanned for digits; it is dropped
    // once its number is taken.
    static inline ShortText lineCopy;
    // The digits of every distinct number, in order of first occurrence.
    static inline std::uint8_t digitArena[arenaSize];
    static inline std::uint32_t arenaUsed;
    static inline std::int16_t distinctCount;
    static inline DistinctNumber distinctNumbers[listSlots + 1];
    // Slot i: the distinct number of participant i.
    static inline std::int16_t schoolNumbers[listSlots + 1];
    static inline std::int16_t selectedCount;
    // One entry per participant whose number fewer than reportLimit share, in
    // input order: the distinct number.
    static inline std::int16_t selectedNumbers[listSlots + 1];
    static inline std::int16_t answerCount;
    // Every distinct selected number once, in order of first occurrence.
    static inline std::int16_t answerNumbers[listSlots + 1];
    // Hash buckets: the distinct number, or 0 for an empty bucket. Only the
    // first bucketMask + 1 are used.
    static inline std::int16_t numberTable[maxBuckets];
    static inline std::uint32_t bucketMask;

    // Loop indices. A loop over slots 1 to n starts from 0 and steps before
    // its body, so the index never passes n: at n = 32767 a 16-bit index
    // stepped after the body would wrap to -32768 and the loop go on.
    static inline std::int16_t index;
    static inline std::int16_t otherIndex;

    // How many participants, the i-th included, have the i-th participant's
    // school number.
    static std::int16_t schoolCount(std::int16_t participant) {
        return distinctNumbers[schoolNumbers[participant]].sharers;
    }

    // The digits of a distinct number.
    static const std::uint8_t* digitsOf(std::int16_t number) { return digitArena + distinctNumbers[number].start; }

    // The distinct number as a text, to be written.
    static void copyNumber(ShortText& text, std::int16_t number) {
        text.length = distinctNumbers[number].length;
        std::memcpy(text.bytes, digitsOf(number), text.length);
    }

    // Before the first participant line: no number is known, no entry
    // selected, and the table has two buckets for every participant of the
    // count. Only the buckets an
    // earlier count filled, if any, are emptied, so a run touches no more of
    // the table than it uses.
    SCHOOLS_STEP startSchoolNumbers() {
        for (otherIndex = 0; otherIndex < distinctCount;) {
            ++otherIndex;
            numberTable[distinctNumbers[otherIndex].bucket] = 0;
        }
        distinctCount = 0;
        arenaUsed = 0;
        selectedCount = 0;
        answerCount = 0;
        bucketMask = 15;
        while (bucketMask < maxBuckets - 1 && static_cast<std::int32_t>((bucketMask + 1) / 2) < participantCount)
            bucketMask = bucketMask * 2 + 1;
    }

    // The school number of participant line i, held in lineCopy: its digit
    // bytes in order, leading zeros and all, every other byte passed over.
    // They are stored after the numbers already known; a number met before
    // is found there and its copy given up.
    [[gnu::noinline]] static void takeSchoolNumber(std::int16_t participant) {
        std::uint8_t* digits = digitArena + arenaUsed;
        const std::uint32_t length = storeDigits(lineCopy, digits);
        const std::uint64_t hash = digitHash(digits, length);
        const std::uint32_t high = static_cast<std::uint32_t>(hash >> 32);
        std::uint32_t bucket = static_cast<std::uint32_t>(hash) & bucketMask;
        for (;; bucket = (bucket + 1) & bucketMask) {
            const std::int16_t number = numberTable[bucket];
            if (number == 0) break;
            const DistinctNumber& known = distinctNumbers[number];
            if (known.hash == high && known.length == length && std::memcmp(digitsOf(number), digits, length) == 0) {
                schoolNumbers[participant] = number;
                ++distinctNumbers[number].sharers;
                return;
            }
        }
        const std::int16_t number = ++distinctCount;
        numberTable[bucket] = number;
        distinctNumbers[number] = DistinctNumber{arenaUsed, high, 1, static_cast<std::uint16_t>(bucket),
                                                 static_cast<std::uint8_t>(length), false};
        arenaUsed += length;
        schoolNumbers[participant] = number;
    }

    // Stores the digit bytes of the line at the destination, in their order,
    // and gives their count. The line is looked at sixteen bytes at a time: a
    // block of digits only is stored whole, one without digits passed over,
    // and in any other the digits are stored one by one. The destination has
    // room for 255 bytes.
    static std::uint32_t storeDigits(const ShortText& line, std::uint8_t* to) {
        const std::uint32_t length = line.length;
        std::uint32_t stored = 0;
        std::uint32_t position = 0;
        for (; position + 16 <= length; position += 16) {
            const unsigned mask = digitMask(line.bytes + position);
            if (mask == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + stored),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.bytes + position)));
                stored += 16;
            } else {
                stored = storeMarked(to, stored, line.bytes + position, mask);
            }
        }
        if (position < length) {
            // Fewer than sixteen bytes are left: they are looked at within
            // the sixteen bytes that end the line, or in a line shorter than
            // that, within the sixteen that begin it, which the text holds.
            const std::uint32_t base = length >= 16 ? length - 16 : 0;
            const unsigned unseen = ~((1u << (position - base)) - 1u) & ((1u << (length - base)) - 1u);
            stored = storeMarked(to, stored, line.bytes + base, digitMask(line.bytes + base) & unseen);
        }
        return stored;
    }

    // Bit i set when byte i of the sixteen is a digit. Signed comparisons are
    // right here: bytes above 127 compare below '0'.
    static unsigned digitMask(const std::uint8_t* bytes) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        const __m128i digits =
            _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(block, _mm_set1_epi8('9' + 1)));
        return static_cast<unsigned>(_mm_movemask_epi8(digits));
    }

    // The bytes of the sixteen whose bits are set, one by one.
    static std::uint32_t storeMarked(std::uint8_t* to, std::uint32_t stored, const std::uint8_t* bytes, unsigned mask) {
        for (; mask != 0; mask &= mask - 1) to[stored++] = bytes[__builtin_ctz(mask)];
        return stored;
    }

    // Sixteen bytes at a time in two lanes, each word multiplied in; the
    // final mix folds the high bits, which every byte reaches, into the low
    // bits that pick a bucket. Equal hashes are still compared byte for byte,
    // so the hash decides only how fast a number finds its equal. Reads up to
    // sixteen bytes from the start, whatever the length.
    static std::uint64_t digitHash(const std::uint8_t* bytes, std::uint32_t length) {
        std::uint64_t low = 0x9E3779B97F4A7C15u * (length + 1u);
        std::uint64_t high = 0xC2B2AE3D27D4EB4Fu;
        std::uint32_t position = 0;
        for (; position + 16 <= length; position += 16) {
            std::uint64_t words[2];
            std::memcpy(words, bytes + position, 16);
            low = (low ^ words[0]) * 0xff51afd7ed558ccdu;
            high = (high ^ words[1]) * 0xc4ceb9fe1a85ec53u;
        }
        // The last sixteen bytes of the number, or for a shorter number its
        // bytes alone: what lies past the length is no part of it.
        std::uint64_t rest[2];
        if (length >= 16) {
            std::memcpy(rest, bytes + length - 16, 16);
        } else {
            std::memcpy(rest, bytes, 16);
            const unsigned bits = 8u * length;
            rest[0] &= bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
            rest[1] &= bits <= 64 ? 0 : (std::uint64_t{1} << (bits - 64)) - 1;
        }
        std::uint64_t hash = (low ^ rest[0]) * 0xc4ceb9fe1a85ec53u + ((high ^ rest[1]) * 0xff51afd7ed558ccdu);
        hash ^= hash >> 33;
        hash *= 0xff51afd7ed558ccdu;
        hash ^= hash >> 33;
        return hash;
    }

    // The participants whose count is below reportLimit, one entry each, in
    // input order. Every participant's count is known once all numbers are
    // taken.
    SCHOOLS_STEP findRareNumbers() {
        for (index = 0; index < participantCount;) {
            ++index;
            if (schoolCount(index) < reportLimit) {
                ++selectedCount;
                selectedNumbers[selectedCount] = schoolNumbers[index];
            }
        }
    }

    // answerNumbers: every distinct selected number once, in order of its
    // first occurrence among the selected entries. An entry whose number has
    // been answered is a repeat.
    SCHOOLS_STEP removeRepeats() {
        answerCount = 0;
        for (index = 0; index < selectedCount;) {
            ++index;
            const std::int16_t number = selectedNumbers[index];
            if (distinctNumbers[number].answered) continue;
            distinctNumbers[number].answered = true;
            ++answerCount;
            answerNumbers[answerCount] = number;
        }
    }
};

#undef SCHOOLS_STEP

}  // namespace schools
