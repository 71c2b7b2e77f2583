// A participant line's school number: its digit bytes, in order, every
// other byte passed over. The common line, at most 32 bytes with its digits
// within eight bytes, gives its number as one word; any other line has its
// digits moved out in blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lines.h"
#include "scanners.h"

namespace schools {

// The participant line being read and scanned for digits, dropped once its
// number is taken. The room after the text lets digits be moved in blocks
// that reach past it.
struct LineBuffer {
    taskio::ShortText text;
    std::uint8_t spill[32] = {};
};

// The line's bytes, as part of the line buffer, whose room after them every
// block read from them stays within.
inline const std::uint8_t* bytesOf(const LineBuffer& line) {
    return reinterpret_cast<const std::uint8_t*>(&line) + offsetof(taskio::ShortText, bytes);
}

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

// When the line is at most 32 bytes long and its digits stand within eight
// bytes from the first one, in one or two runs: true, and its number as one
// word, the digit bytes closed up and zeros after them.
[[gnu::always_inline]] inline bool shortNumberOfLine(const LineBuffer& lineBuffer, std::uint64_t& word) {
    const std::uint8_t* const line = bytesOf(lineBuffer);
    const std::uint32_t lineLength = lineBuffer.text.length;
    if (lineLength > 32) return false;
    std::uint32_t mask = taskio::cpu::digitMask(line);
    if (lineLength > 16) mask |= taskio::cpu::digitMask(line + 16) << 16;
    mask &= static_cast<std::uint32_t>((std::uint64_t{1} << lineLength) - 1u);  // the bytes past the line
    word = 0;
    if (mask == 0) return true;
    const std::uint32_t first = static_cast<std::uint32_t>(__builtin_ctz(mask));
    const std::uint32_t layout = mask >> first;  // bit i: byte first + i is a digit
    if (layout > 0xFF) return false;
    const std::uint64_t low = digitLayouts.masks[layout - 1];
    if (low == 0) return false;
    std::uint64_t bytes;
    std::memcpy(&bytes, line + first, 8);
    word = (bytes & low) | ((bytes >> digitLayouts.shift[layout]) & digitLayouts.masks[layout]);
    return true;
}

// The number of digits of a number of at most eight, from its word: the top
// digit byte's highest bit set is bit 4 or 5.
inline std::uint32_t lengthOfShortNumber(std::uint64_t word) {
    return word == 0 ? 0 : static_cast<std::uint32_t>(71 - __builtin_clzll(word)) / 8;
}

inline void copyBlock(std::uint8_t* to, const std::uint8_t* from) { std::memcpy(to, from, 16); }

// Stores the digit bytes of the line at the destination, in their order, and
// gives their count. The line is looked at 32 bytes at a time: a stretch
// that starts with all its digits is moved whole, and from any other the
// digits are moved one by one. The destination has room for 255 bytes and
// 32 more.
[[gnu::always_inline]] inline std::uint32_t storeDigits(const LineBuffer& line, std::uint8_t* to) {
    const std::uint8_t* stretch = bytesOf(line);
    std::uint32_t left = line.text.length;
    std::uint8_t* next = to;
    for (;;) {
        std::uint32_t mask = taskio::cpu::digitMask(stretch);
        if (left > 16) mask |= taskio::cpu::digitMask(stretch + 16) << 16;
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

}  // namespace schools
