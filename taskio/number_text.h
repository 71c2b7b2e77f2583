// The number text of a double: the bytes writeReal and realToText produce.
//
// Contract:
// - Not finite: "+Inf", "-Inf" or "Nan", told apart by the bits before any
//   x87 instruction sees the value.
// - Finite: the text shows significant digits and the decimal exponent of
//   the leading one. The magnitude is widened exactly to 80 bits, and every
//   operation on it is rounded to nearest with a 64-bit significand.
//   - How many digits: 15; with no decimals given and a width from 9 to 21,
//     seven fewer than the width, so that the text fills the width.
//   - The integer digits come from dividing the magnitude by ten again and
//     again: each quotient above one less the rounding allowance
//     (2.2204460493e-16) is one more integer digit. When there are more of
//     them than the text has digits, the first one left over rounds the last
//     one written, by itself, and no fraction digits follow.
//   - Otherwise the fraction gives the remaining digits; with decimals given
//     no more than the decimals, the zeros after the point of a value below
//     one counted among them. Before its digits are taken the fraction is
//     enlarged by the allowance times itself and, when it then reaches half a
//     unit of the last digit, by that half unit. Rounding is thus half away
//     from zero, and a remainder just below one half also rounds up.
//   - A carry past the leading digit puts a new leading 1 in front, and the
//     text has one digit more.
// - Decimals not given (negative): the exponent form. A blank or "-", the
//   leading digit, ".", the other digits, "E", the exponent's sign and three
//   exponent digits: 22 characters at the default width, 23 when a carry
//   added a digit. A width from 0 to 8 counts as 9.
// - Decimals given (more than 15 count as 15): the fixed form. "-" only when
//   the sign bit is set (so also for -0), the integer digits or "0" below
//   one, and when the decimals are not 0 a point and exactly that many
//   decimals, zeros past the last digit. A decimal exponent above 35 takes the
//   exponent form instead.
// - The text is right-aligned in the width by leading blanks and never cut.
//
// Preconditions: none; every double and every width and decimals value is
// accepted. Limits: the text before its padding is at most 53 bytes (the
// fixed form: a sign, 36 integer digits, a point and 15 decimals); the
// padding is a count of blanks beside it, so any width is met.
#pragma once

#include <cstdint>
#include <cstring>

namespace taskio {

struct NumberText {
    static constexpr int capacity = 64;
    std::uint8_t bytes[capacity];
    std::uint8_t length;    // the text without padding
    std::uint32_t padding;  // blanks that go in front of it
};

constexpr std::int32_t defaultRealWidth = 22;

// The number text of the double whose IEEE bits these are. A caller that
// holds a value across other calls holds its bits: a double held in the x87
// unit would make a signalling NaN trap under the run's control word.
NumberText numberTextOfBits(std::uint64_t bits, std::int32_t width, std::int32_t decimals);

// The double's bits, read from its memory. The empty asm hides where the
// pointer leads, so the compiler reads the bytes there instead of moving the
// double through a floating-point register.
inline std::uint64_t bitsOfDouble(const double& value) {
    const double* at = &value;
    asm("" : "+r"(at));
    std::uint64_t bits;
    std::memcpy(&bits, at, sizeof bits);
    return bits;
}

[[gnu::always_inline]] inline NumberText numberText(const double& value, std::int32_t width, std::int32_t decimals) {
    return numberTextOfBits(bitsOfDouble(value), width, decimals);
}

}  // namespace taskio
