// The part of the state of schools and the programs beside it that touches no
// file, and the steps that work on it: the school number taken from each
// participant line as it is read, how many participants share each number,
// the rare ones selected in input order, and the answers: each rare number
// once, in order of first occurrence. A program that uses no file builds on
// this header, the frame and the texts alone.
//
// Memory follows the input, not the capacity. Every distinct school number is
// stored once, as its digit bytes in one static arena; the participants and
// the answers are 16-bit indices of distinct numbers, and the selected
// entries are the participants whose number is rare. The lists are static
// and sized for the largest count a 16-bit participantCount holds, but a run
// touches only the slots its count uses, and a page of static storage that
// is never touched costs nothing. Equal numbers meet through a hash table
// sized by the count, so counting and the removal of repeats are linear; the
// table's hash is keyed afresh on every run, so no input can be prepared to
// make its numbers collide. The results are the ones that comparing every
// pair of participants gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lines.h"
#include "scanners.h"

namespace schools {

using namespace taskio;

// The participant line being read and scanned for digits, dropped once its
// number is taken. The room after the text lets digits be moved in blocks
// that reach past it.
struct LineBuffer {
    ShortText text;
    std::uint8_t spill[32] = {};
};

// How the digits among eight line bytes that start with a digit are closed
// up into one word, for every layout of digits among them: byte i of the
// eight is a digit when bit i of the layout is set, and bit 0 always is, so
// a layout is odd. Where the digits are one run, the word keeps the bytes
// under low; where they are two runs, it keeps the first run under low and
// the second moved down by shift bits, under high. Other layouts have low 0.
// Layout L has its low at masks[L - 1] and its high at masks[L], so both are
// found from L alone.
struct DigitLayouts {
    std::uint64_t masks[256];
    std::uint8_t shift[256];
};

constexpr std::uint64_t bytesBelow(unsigned count) {
    return count >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
}

constexpr DigitLayouts makeDigitLayouts() {
    DigitLayouts layouts{};
    for (unsigned layout = 1; layout < 256; layout += 2) {
        std::uint64_t& low = layouts.masks[layout - 1];
        unsigned bits = layout;
        unsigned firstRun = 0;
        for (; bits & 1; bits >>= 1) ++firstRun;
        low = bytesBelow(firstRun);
        if (bits == 0) continue;
        unsigned gap = 0;
        for (; !(bits & 1); bits >>= 1) ++gap;
        unsigned secondRun = 0;
        for (; bits & 1; bits >>= 1) ++secondRun;
        if (bits != 0) {
            low = 0;  // three runs or more
            continue;
        }
        layouts.masks[layout] = bytesBelow(firstRun + secondRun) & ~bytesBelow(firstRun);
        layouts.shift[layout] = static_cast<std::uint8_t>(8 * gap);
    }
    return layouts;
}

inline constexpr DigitLayouts digitLayouts = makeDigitLayouts();

struct SchoolNumbers {
    // The slots of every list: the largest count a 16-bit participantCount
    // holds. Slot 0 is never used.
    static constexpr std::int16_t listSlots = 32767;
    // A school number is selected when fewer participants than this share it.
    static constexpr std::int16_t reportLimit = 5;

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
    static constexpr std::uint32_t arenaSize = std::uint32_t{listSlots} * ShortText::capacity + 32;
    // Two buckets for each participant a count can name, so a search always
    // ends at its number or at an empty bucket.
    static constexpr std::uint32_t maxBuckets = 65536;

    // The four lists below are defined once, in schools_lists.cpp: storage
    // that is inline in a header is common data, which some linkers keep in
    // the executable's file as zeros instead of leaving it to be mapped.
    static inline std::int16_t participantCount;
    static inline LineBuffer lineBuffer;
    static constexpr ShortText& lineCopy = lineBuffer.text;
    // The digits of every distinct number, in order of first occurrence.
    static std::uint8_t digitArena[arenaSize];
    static inline std::uint32_t arenaUsed;
    static inline std::int16_t distinctCount;
    static DistinctNumber distinctNumbers[listSlots + 1];
    // Slot i of the two lists of distinct numbers. They are kept slot by
    // slot, so a small count touches one page of them rather than one per
    // list. The selected entries need no list: they are the participants
    // whose number is rare, in input order (isSelected).
    struct Slot {
        std::int16_t numberIndex;  // participant i's number, as its index in distinctNumbers
        std::int16_t answerIndex;  // the i-th distinct selected number's index, in order of first occurrence
    };
    static Slot slots[listSlots + 1];
    static inline std::int16_t selectedCount;
    static inline std::int16_t answerCount;
    // Hash buckets: the distinct number, or 0 for an empty bucket. Only the
    // first bucketMask + 1 are used; a key's first bucket is the top bits of
    // its product with keyFactor, from bucketShift on. keyFactor is odd and
    // drawn afresh for every run: for any two keys, few factors put them in
    // one bucket, so an input cannot pile its numbers up without knowing it.
    static std::int16_t numberTable[maxBuckets];
    static inline std::uint32_t bucketMask;
    static inline std::uint32_t bucketShift;
    static inline std::uint64_t keyFactor;
    // Where the run's keys come from, and the addends of the long numbers'
    // hash, one for each 32-bit half of the 32 words a number of 255 digits
    // fills. They are drawn from keySeed when the first long number is met,
    // so a run without one does not touch them.
    static inline std::uint64_t keySeed;
    static constexpr std::uint32_t longKeyHalves = 64;
    static inline std::uint32_t longKeyAddends[longKeyHalves];
    static inline bool longKeyAddendsDrawn;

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

    // The digits of a distinct number.
    static const std::uint8_t* digitsOf(std::int16_t number) { return digitArena + distinctNumbers[number].start; }

    // The distinct number as a text, to be written: moved in 16-byte blocks,
    // since the arena has room after every number and the bytes past a
    // text's length carry no meaning, so a number of up to sixteen digits is
    // one block; only a block that would pass the end of the text is moved
    // byte by byte.
    static void copyNumber(ShortText& text, std::int16_t number) {
        const std::uint8_t* from = digitsOf(number);
        const std::uint32_t length = distinctNumbers[number].length;
        copyBlock(text.bytes, from);
        for (std::uint32_t position = 16; position < length; position += 16) {
            if (position + 16 <= ShortText::capacity)
                copyBlock(text.bytes + position, from + position);
            else
                std::memcpy(text.bytes + position, from + position, length - position);
        }
        // The length last, so that the write that follows sees it as stored.
        text.length = static_cast<std::uint8_t>(length);
    }

    static void copyBlock(std::uint8_t* to, const std::uint8_t* from) { std::memcpy(to, from, 16); }

    // Before the first participant line: no number is known, no entry
    // selected, and the table has two buckets for every participant of the
    // count, under keys of its own. Only the buckets of an earlier count, if
    // any, are emptied, so a run touches no more of the table than it uses.
    TASKIO_STEP startSchoolNumbers() {
        if (distinctCount != 0) std::memset(numberTable, 0, (bucketMask + 1) * sizeof numberTable[0]);
        keySeed = drawKeySeed();
        std::uint64_t draws = keySeed;
        keyFactor = nextKey(draws) | 1u;
        longKeyAddendsDrawn = false;
        distinctCount = 0;
        arenaUsed = 0;
        selectedCount = 0;
        answerCount = 0;
        bucketMask = 15;
        bucketShift = 60;
        while (bucketMask < maxBuckets - 1 && static_cast<std::int32_t>((bucketMask + 1) / 2) < participantCount) {
            bucketMask = bucketMask * 2 + 1;
            --bucketShift;
        }
    }

    // The school number of participant line i, held in lineCopy: its digit
    // bytes in order, leading zeros and all, every other byte passed over. A
    // number met before is found among the known ones; a new one is stored
    // after them. The common case is dealt with here: a line of at most 32
    // bytes whose digits all stand within eight bytes, so that the number is
    // made in one word, its key, and found in its first bucket.
    TASKIO_STEP takeSchoolNumber(std::int16_t participant) {
        std::uint64_t key;
        if (!shortNumberOfLine(key)) return takeAnyNumber(participant);
        const std::uint32_t bucket = static_cast<std::uint32_t>((key * keyFactor) >> bucketShift);
        const std::int16_t number = numberTable[bucket];
        if (number != 0 && distinctNumbers[number].key == key) {
            slots[participant].numberIndex = number;
            ++distinctNumbers[number].sharers;
            return;
        }
        takeShortNumber(participant, bucket, key);
    }

    // The line's bytes, as part of the line buffer, whose room after them
    // every block read here stays within.
    static const std::uint8_t* lineBytes() {
        return reinterpret_cast<const std::uint8_t*>(&lineBuffer) + offsetof(ShortText, bytes);
    }

    // When lineCopy is at most 32 bytes long and its digits stand within
    // eight bytes from the first one, in one or two runs: true, and its
    // number as a key, the digit bytes closed up and zeros after them.
    [[gnu::always_inline]] static bool shortNumberOfLine(std::uint64_t& key) {
        const std::uint8_t* const line = lineBytes();
        const std::uint32_t lineLength = lineCopy.length;
        if (lineLength > 32) return false;
        std::uint32_t mask = cpu::digitMask(line);
        if (lineLength > 16) mask |= cpu::digitMask(line + 16) << 16;
        mask &= static_cast<std::uint32_t>((std::uint64_t{1} << lineLength) - 1u);  // the bytes past the line
        key = 0;
        if (mask == 0) return true;
        const std::uint32_t first = static_cast<std::uint32_t>(__builtin_ctz(mask));
        const std::uint32_t layout = mask >> first;  // bit i: byte first + i is a digit
        if (layout > 0xFF) return false;
        const std::uint64_t low = digitLayouts.masks[layout - 1];
        if (low == 0) return false;
        std::uint64_t word;
        std::memcpy(&word, line + first, 8);
        key = (word & low) | ((word >> digitLayouts.shift[layout]) & digitLayouts.masks[layout]);
        return true;
    }

    // The number of digits of a number of at most eight, from its key: the
    // top digit byte's highest bit set is bit 4 or 5.
    static std::uint32_t lengthOfShortKey(std::uint64_t key) {
        return key == 0 ? 0 : static_cast<std::uint32_t>(71 - __builtin_clzll(key)) / 8;
    }

    // A short number not in its first bucket: searched for along the
    // buckets, and where the search ends at an empty one, stored after the
    // known numbers and added there. A short number is its own key, so equal
    // keys are enough.
    [[gnu::noinline]] static void takeShortNumber(std::int16_t participant, std::uint32_t bucket, std::uint64_t key) {
        for (std::int16_t number; (number = numberTable[bucket]) != 0; bucket = (bucket + 1) & bucketMask) {
            if (distinctNumbers[number].key == key) {
                slots[participant].numberIndex = number;
                ++distinctNumbers[number].sharers;
                return;
            }
        }
        std::memcpy(digitArena + arenaUsed, &key, 8);
        addNumber(participant, bucket, key, lengthOfShortKey(key));
    }

    // Any other line: its digits stored after the known numbers, zeros after
    // them, and searched for.
    [[gnu::noinline]] static void takeAnyNumber(std::int16_t participant) {
        std::uint8_t* const digits = digitArena + arenaUsed;
        const std::uint32_t length = storeDigits(digits);
        // Zeros after the digits, which are never zero bytes, end the
        // number's last word.
        std::memset(digits + length, 0, 16);
        std::uint64_t key;
        std::memcpy(&key, digits, 8);
        findOrAddNumber(participant, key, length);
    }

    // The rest of takeSchoolNumber: a search along the buckets for the
    // number stored after the known ones, which becomes a known one in the
    // empty bucket the search ends at if it is not found. A short number is
    // its own key, so equal keys and lengths are enough for it; a long one is
    // compared byte for byte.
    [[gnu::noinline]] static void findOrAddNumber(std::int16_t participant, std::uint64_t key, std::uint32_t length) {
        const std::uint8_t* const digits = digitArena + arenaUsed;
        if (length > 8) key = longKey(digits, length);
        std::uint32_t bucket = static_cast<std::uint32_t>((key * keyFactor) >> bucketShift);
        for (std::int16_t number; (number = numberTable[bucket]) != 0; bucket = (bucket + 1) & bucketMask) {
            DistinctNumber& known = distinctNumbers[number];
            if (known.key == key && known.length == length &&
                (length <= 8 || std::memcmp(digitsOf(number), digits, length) == 0)) {
                slots[participant].numberIndex = number;
                ++known.sharers;
                return;
            }
        }
        addNumber(participant, bucket, key, length);
    }

    // The number just stored after the known ones becomes a known one, in
    // the empty bucket its search ended at.
    [[gnu::always_inline]] static void addNumber(std::int16_t participant, std::uint32_t bucket, std::uint64_t key,
                                                 std::uint32_t length) {
        const std::int16_t number = ++distinctCount;
        numberTable[bucket] = number;
        distinctNumbers[number] = DistinctNumber{key, arenaUsed, 1, static_cast<std::uint8_t>(length)};
        arenaUsed += length;
        slots[participant].numberIndex = number;
    }

    // Stores the digit bytes of lineCopy at the destination, in their order,
    // and gives their count. The line is looked at 32 bytes at a time: a
    // stretch that starts with all its digits is moved whole, and from any
    // other the digits are moved one by one. The destination has room for
    // 255 bytes and 32 more.
    [[gnu::always_inline]] static std::uint32_t storeDigits(std::uint8_t* to) {
        const std::uint8_t* stretch = lineBytes();
        std::uint32_t left = lineCopy.length;
        std::uint8_t* next = to;
        for (;;) {
            std::uint32_t mask = cpu::digitMask(stretch);
            if (left > 16) mask |= cpu::digitMask(stretch + 16) << 16;
            if (left < 32) mask &= (1u << left) - 1u;  // the bytes past the line
            if ((mask & (mask + 1)) == 0) {
                // Its digits, if any, are one run from its start: moved whole.
                copyBlock(next, stretch);
                copyBlock(next + 16, stretch + 16);
                next += __builtin_ctzll(~std::uint64_t{mask});
            } else {
                for (; mask != 0; mask &= mask - 1) *next++ = stretch[__builtin_ctz(mask)];
            }
            if (left <= 32) return static_cast<std::uint32_t>(next - to);
            left -= 32;
            stretch += 32;
        }
    }

    // The key of a number of more than eight digits, zeros after its end:
    // for each of its 8-byte words, the run's two addends for that word added
    // to its two 32-bit halves, each sum taken modulo 2^32, and the two sums
    // multiplied; the key is the sum of the products modulo 2^64 with its top
    // bit set. Whatever two different numbers an input holds, at most about
    // one draw of addends in 2^31 gives them equal keys, so long numbers
    // cannot be chosen to share keys. Equal keys are still compared byte for
    // byte: the key decides only how fast a long number finds its equal.
    [[gnu::noinline]] static std::uint64_t longKey(const std::uint8_t* bytes, std::uint32_t length) {
        if (!longKeyAddendsDrawn) drawLongKeyAddends();
        std::uint64_t sum = 0;
        const std::uint32_t* addends = longKeyAddends;
        for (const std::uint8_t* const end = bytes + length; bytes < end; bytes += 16, addends += 4) {
            std::uint32_t halves[4];
            std::memcpy(halves, bytes, 16);
            sum += std::uint64_t{halves[0] + addends[0]} * (halves[1] + addends[1]) +
                   std::uint64_t{halves[2] + addends[2]} * (halves[3] + addends[3]);
        }
        // The top bit set: a short number's key, all digit or zero bytes,
        // never has it.
        return sum | (std::uint64_t{1} << 63);
    }

    [[gnu::noinline]] static void drawLongKeyAddends() {
        std::uint64_t draws = keySeed;
        nextKey(draws);  // keyFactor's
        for (std::uint32_t half = 0; half < longKeyHalves; half += 2) {
            const std::uint64_t key = nextKey(draws);
            longKeyAddends[half] = static_cast<std::uint32_t>(key);
            longKeyAddends[half + 1] = static_cast<std::uint32_t>(key >> 32);
        }
        longKeyAddendsDrawn = true;
    }

    // The next of a run of keys drawn from one seed, each a mix of all of the
    // seed's bits: a step of 0x9E3779B97F4A7C15, then two rounds of
    // shift-xor and multiplication.
    static std::uint64_t nextKey(std::uint64_t& draws) {
        draws += 0x9E3779B97F4A7C15u;
        std::uint64_t key = draws;
        key = (key ^ (key >> 30)) * 0xBF58476D1CE4E5B9u;
        key = (key ^ (key >> 27)) * 0x94D049BB133111EBu;
        return key ^ (key >> 31);
    }

    // The run's seed of keys, which no input can foresee (schools_lists.cpp).
    static std::uint64_t drawKeySeed();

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
