// The number text of a double: the bytes writeReal and realToText produce.
//
// Contract:
// - Not finite: "+Inf", "-Inf", "Nan" (classified by the bits, before any x87
//   instruction sees the value).
// - Otherwise the magnitude is widened exactly to 80 bits and every step is
//   rounded to a 64-bit significand, to nearest:
//   the integer digits come from the quotients q(i+1) = q(i) / 10 that exceed
//   1 - T (T = 2.2204460493e-16, the rounding allowance); at most n digits
//   are produced (n = 15; width - 7 for a width from 9 to 21 without
//   decimals); the first integer digit past the budget decides the rounding
//   alone; otherwise the fraction is enlarged by T times itself and, when at
//   least half a unit of the last digit, by that half unit, and its digits
//   are produced by repeated multiplication by 10. Rounding is thus half away
//   from zero, and a remainder just below one half also rounds up.
// - Decimals not given (negative): the exponent form, sign or blank, digits
//   d.ddd, "E", sign, three exponent digits; 22 characters for the default
//   width, 23 where rounding adds a leading digit. A width below 9 counts
//   as 9.
// - Decimals given (more than 15 count as 15): the fixed form with exactly
//   that many decimals, "-" only for a negative sign bit; a decimal exponent
//   above 35 falls back to the exponent form.
// - The text is right-aligned in the width by leading blanks and never cut.
//
// Preconditions: none; every double and every width and decimals value is
// accepted. Limits: the text before padding is at most 53 bytes.
#pragma once

#include <cstdint>
#include <cstring>

namespace taskio {

struct NumberText {
    static constexpr int capacity = 64;
    std::uint8_t bytes[capacity];
    std::uint8_t length;     // the text without padding
    std::uint32_t padding;   // blanks that go in front of it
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
