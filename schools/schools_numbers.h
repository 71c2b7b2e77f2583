// The part of the state of schools and the programs beside it that touches no
// file, and the steps that work on it: the school numbers taken from the
// participant lines, how many participants share each, the rare ones selected
// in input order and their repeats removed. A program that uses no file
// builds on this header, the frame and the texts alone.
//
// Every list has a slot for each participant a 16-bit count can name, numbered
// from 1, so no count that can be read reaches past a list. Counting and the
// removal of repeats find equal school numbers through groups of equal texts
// instead of comparing every pair, which keeps them linear at that size; the
// results are the ones the pairwise comparisons give.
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
    // Written over the pending entries already reported; digits only make a
    // school number, so none equals it.
    static constexpr ShortText markText{"net"};

    static inline std::int16_t participantCount;
    static inline ShortText participantLines[listSlots + 1];
    static inline ShortText lineCopy;
    static inline ShortText schoolNumbers[listSlots + 1];
    static inline std::int16_t schoolCounts[listSlots + 1];
    static inline std::int16_t selectedCount;
    static inline ShortText selectedNumbers[listSlots + 1];
    static inline ShortText pendingNumbers[listSlots + 1];
    static inline ShortText referenceNumbers[listSlots + 1];
    static inline ShortText answerNumbers[listSlots + 1];
    static inline std::int16_t answerCount;

    // Loop indices. A loop over slots 1 to n starts from 0 and steps before
    // its body, so the index never passes n: at n = 32767 a 16-bit index
    // stepped after the body would wrap to -32768 and the loop go on.
    static inline std::int16_t index;
    static inline std::int16_t otherIndex;

    // Groups of equal school numbers, numbered from 1 in order of first
    // occurrence. The table maps a text's hash to its group by open
    // addressing; with twice as many buckets as groups can exist, a search
    // always ends at the group or at an empty bucket.
    static constexpr std::uint32_t groupBuckets = 65536;
    static inline std::int16_t groupTable[groupBuckets];  // 0: empty bucket
    static inline std::int16_t groupCount;
    static inline std::uint64_t groupHashes[listSlots + 1];
    static inline std::uint16_t groupBucketsUsed[listSlots + 1];  // the bucket that holds the group
    static inline std::int16_t groupFirstMembers[listSlots + 1];  // the participant whose number the group has
    static inline std::int16_t groupSizes[listSlots + 1];
    static inline std::int16_t participantGroups[listSlots + 1];
    // The selected entries of each group, chained in slot order.
    static inline std::int16_t selectedGroups[listSlots + 1];
    static inline std::int16_t groupFirstSelected[listSlots + 1];
    static inline std::int16_t groupLastSelected[listSlots + 1];
    static inline std::int16_t nextSelectedOfGroup[listSlots + 1];  // 0 after the last

    // Slot i of schoolNumbers: the digit bytes of participant line i in their
    // order, leading zeros and all; every other byte is passed over.
    SCHOOLS_STEP extractSchoolNumbers() {
        for (index = 0; index < participantCount;) {
            ++index;
            copyText(lineCopy, participantLines[index]);
            // The slot starts empty. Storing that before the first append
            // makes the slot's first touch a write, so a list page that was
            // never used is mapped once, not first for reading and then again
            // for writing.
            schoolNumbers[index].length = 0;
            appendDigits(schoolNumbers[index], lineCopy);
        }
    }

    // Appends the digit bytes of the line to the number, in their order. The
    // line is looked at sixteen bytes at a time: a line of digits only is
    // copied whole; otherwise a block of digits only is appended whole, one
    // without digits passed over, and in any other the digits are appended
    // one by one. A number never outgrows its line, so no append is cut and
    // the bytes can be stored in place.
    [[gnu::always_inline]] static inline void appendDigits(ShortText& number, const ShortText& line) {
        const std::uint32_t length = line.length;
        if (length < 16) {  // one block, of which only the line's bytes count
            appendMarked(number, line.bytes, digitMask(line.bytes) & ((1u << length) - 1u));
            return;
        }
        // The last block is the sixteen bytes that end the line; of it only
        // the bytes from position on are still to be looked at.
        const std::uint32_t lastBlock = length - 16;
        auto unseen = [&](std::uint32_t position) { return 0xFFFFu & ~((1u << (position - lastBlock)) - 1u); };

        std::uint32_t position = 0;
        while (position <= lastBlock && digitMask(line.bytes + position) == 0xFFFF) position += 16;
        if (number.length == 0 && position > lastBlock &&
            (digitMask(line.bytes + lastBlock) & unseen(position)) == unseen(position)) {
            copyText(number, line);  // a line of digits is its own number
            return;
        }
        for (std::uint32_t run = 0; run < position; run += 16) appendBlock(number, line.bytes + run);

        for (; position <= lastBlock; position += 16) {
            const unsigned mask = digitMask(line.bytes + position);
            if (mask == 0xFFFF)
                appendBlock(number, line.bytes + position);
            else
                appendMarked(number, line.bytes + position, mask);
        }
        if (position < length) appendMarked(number, line.bytes + lastBlock, digitMask(line.bytes + lastBlock) & unseen(position));
    }

    // Bit i set when byte i of the sixteen is a digit. Signed comparisons are
    // right here: bytes above 127 compare below '0'.
    static inline unsigned digitMask(const std::uint8_t* bytes) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        const __m128i digits =
            _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(block, _mm_set1_epi8('9' + 1)));
        return static_cast<unsigned>(_mm_movemask_epi8(digits));
    }

    // Appends sixteen bytes; the number has room, since it is never longer
    // than the line they come from.
    static inline void appendBlock(ShortText& number, const std::uint8_t* bytes) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(number.bytes + number.length),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
        number.length = static_cast<std::uint8_t>(number.length + 16);
    }

    // The bytes of the sixteen whose bits are set, one by one.
    static inline void appendMarked(ShortText& number, const std::uint8_t* bytes, unsigned mask) {
        std::uint32_t length = number.length;
        for (; mask != 0; mask &= mask - 1) number.bytes[length++] = bytes[__builtin_ctz(mask)];
        number.length = static_cast<std::uint8_t>(length);
    }

    // The school numbers, how many participants share each, and the rare
    // ones in input order.
    SCHOOLS_STEP findRareNumbers() {
        extractSchoolNumbers();
        countSharers();
        selectRareNumbers();
    }

    // Slot i of schoolCounts: how many participants, the i-th included, have
    // the i-th participant's school number, that is the size of its group.
    SCHOOLS_STEP countSharers() {
        // The table starts empty; only the buckets of an earlier count, if
        // any, are emptied, so a run touches no more of it than it uses.
        for (otherIndex = 0; otherIndex < groupCount;) {
            ++otherIndex;
            groupTable[groupBucketsUsed[otherIndex]] = 0;
        }
        groupCount = 0;
        for (index = 0; index < participantCount;) {
            ++index;
            const std::int16_t group = groupOf(index);
            participantGroups[index] = group;
            ++groupSizes[group];
        }
        for (index = 0; index < participantCount;) {
            ++index;
            schoolCounts[index] = groupSizes[participantGroups[index]];
        }
    }

    // The school number of every participant whose count is below
    // reportLimit, one entry per participant, in input order.
    SCHOOLS_STEP selectRareNumbers() {
        for (index = 0; index < participantCount;) {
            ++index;
            if (schoolCounts[index] < reportLimit) {
                ++selectedCount;
                copyText(selectedNumbers[selectedCount], schoolNumbers[index]);
                selectedGroups[selectedCount] = participantGroups[index];
            }
        }
    }

    // answerNumbers: every distinct selected number once, in order of its
    // first occurrence. The pending copy of an entry equals its reference copy
    // until the entry is marked; an unmarked entry is an answer, and taking it
    // marks every pending entry equal to it, all of which are in its group.
    SCHOOLS_STEP removeRepeats() {
        for (index = 0; index < selectedCount;) {
            ++index;
            copyText(pendingNumbers[index], selectedNumbers[index]);
            copyText(referenceNumbers[index], selectedNumbers[index]);
            groupFirstSelected[selectedGroups[index]] = 0;
        }
        for (index = 0; index < selectedCount;) {
            ++index;
            const std::int16_t group = selectedGroups[index];
            nextSelectedOfGroup[index] = 0;
            if (groupFirstSelected[group] == 0)
                groupFirstSelected[group] = index;
            else
                nextSelectedOfGroup[groupLastSelected[group]] = index;
            groupLastSelected[group] = index;
        }
        answerCount = 0;
        for (index = 0; index < selectedCount;) {
            ++index;
            if (!textEquals(pendingNumbers[index], referenceNumbers[index])) continue;
            ++answerCount;
            copyText(answerNumbers[answerCount], pendingNumbers[index]);
            for (otherIndex = groupFirstSelected[selectedGroups[index]]; otherIndex != 0;
                 otherIndex = nextSelectedOfGroup[otherIndex])
                if (textEquals(pendingNumbers[otherIndex], answerNumbers[answerCount]))
                    copyText(pendingNumbers[otherIndex], markText);
        }
    }

    // The group of the participant's school number; a number not met before
    // opens a new group, of size 0.
    [[gnu::always_inline]] static inline std::int16_t groupOf(std::int16_t participant) {
        const ShortText& number = schoolNumbers[participant];
        const std::uint64_t hash = textHash(number);
        for (std::uint32_t bucket = hash & (groupBuckets - 1);; bucket = (bucket + 1) & (groupBuckets - 1)) {
            std::int16_t group = groupTable[bucket];
            if (group == 0) {
                group = ++groupCount;
                groupTable[bucket] = group;
                groupBucketsUsed[group] = static_cast<std::uint16_t>(bucket);
                groupHashes[group] = hash;
                groupFirstMembers[group] = participant;
                groupSizes[group] = 0;
                return group;
            }
            if (groupHashes[group] == hash && textEquals(schoolNumbers[groupFirstMembers[group]], number))
                return group;
        }
    }

    // Sixteen bytes at a time in two lanes, each word multiplied in; the
    // final mix folds the high bits, which every byte reaches, into the low
    // bits that pick a bucket. Equal hashes are still compared as texts, so
    // the hash decides only how fast a number finds its group.
    static inline std::uint64_t textHash(const ShortText& text) {
        std::uint64_t low = 0x9E3779B97F4A7C15u * (text.length + 1u);
        std::uint64_t high = 0xC2B2AE3D27D4EB4Fu;
        std::uint32_t position = 0;
        for (; position + 16 <= text.length; position += 16) {
            std::uint64_t words[2];
            std::memcpy(words, text.bytes + position, 16);
            low = (low ^ words[0]) * 0xff51afd7ed558ccdu;
            high = (high ^ words[1]) * 0xc4ceb9fe1a85ec53u;
        }
        // The last sixteen bytes of the text, or for a shorter text its bytes
        // alone: what lies past the length is no part of the text.
        std::uint64_t rest[2];
        if (text.length >= 16) {
            std::memcpy(rest, text.bytes + text.length - 16, 16);
        } else {
            std::memcpy(rest, text.bytes, 16);
            const unsigned bits = 8u * text.length;
            rest[0] &= bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
            rest[1] &= bits <= 64 ? 0 : (std::uint64_t{1} << (bits - 64)) - 1;
        }
        std::uint64_t hash = (low ^ rest[0]) * 0xc4ceb9fe1a85ec53u + ((high ^ rest[1]) * 0xff51afd7ed558ccdu);
        hash ^= hash >> 33;
        hash *= 0xff51afd7ed558ccdu;
        hash ^= hash >> 33;
        return hash;
    }
};

#undef SCHOOLS_STEP

}  // namespace schools
