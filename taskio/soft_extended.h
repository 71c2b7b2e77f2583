// SoftExtended: arithmetic in the 80-bit extended format of the x87 unit,
// done with integer operations only, for processors that have no such unit.
//
// Contract:
// - Layout: significand is the 64-bit significand with its integer bit (bit
//   63) explicit; signAndExponent holds the sign in bit 15 and the exponent,
//   biased by 16383, in bits 0 to 14. A value is (-1)^sign x significand x
//   2^(exponent - 16383 - 63); exponent 0 is the denormal range, read with
//   the exponent of 1; exponent 7FFF is an infinity (significand exactly
//   8000000000000000) or a NaN.
// - Arithmetic (+ - * /, squareRoot) gives the exact result rounded once to
//   a 64-bit significand, to nearest, ties to the even significand, with
//   gradual underflow into the denormals and overflow to an infinity: the
//   bits the x87 unit gives at 64-bit precision with every exception masked.
//   Signed zeros follow IEEE 754: an exact zero sum is +0, the product and
//   the quotient carry the sign of the operands, the root of -0 is -0.
// - Invalid operations (inf - inf, 0 x inf, 0 / 0, inf / inf, the root of a
//   value below zero) give the x87's default NaN (sign set, significand
//   C000000000000000) and set invalidFlag; a non-zero finite value divided
//   by zero gives an infinity and sets divideByZeroFlag. The flags are
//   sticky: only clearSoftExtendedFlags clears them. No other flag is kept.
// - A NaN operand gives that NaN made quiet; a signalling one sets
//   invalidFlag. Which NaN's payload is kept when both operands are NaNs is
//   outside the contract.
// - Encodings are read as the x87 reads them. Exponent 0 with the integer
//   bit set (a pseudo-denormal) is read as a denormal, with the exponent of
//   1. Any other exponent without the integer bit (an unnormal, or at 7FFF a
//   pseudo-infinity or a pseudo-NaN) is an invalid operand: the operation
//   gives the default NaN and sets invalidFlag, even beside a NaN; it
//   compares unordered with everything and converts to double as the
//   double's default NaN (FFF8000000000000).
// - Comparisons are those of IEEE 754: -0 equals +0, and a NaN compares
//   unequal to everything, itself included. They set no flag.
// - Conversions from int32, int64 and double are exact (a signalling NaN
//   becomes quiet and sets invalidFlag); the conversion to double rounds to
//   nearest even, with double denormals and overflow to an infinity, keeps
//   the leading 52 bits of a NaN's fraction, made quiet, and sets no flag.
//
// Everything is computed on the bits with 64- and 128-bit integers (unsigned
// __int128, so the core is built where the compiler has that type): no
// floating-point instruction runs, so no trap setting or excess precision of
// the processor can change a result. No heap, no exceptions. How a value is
// rounded and how an encoding is read are headers of soft_extended_steps/.
#pragma once

#include <bit>
#include <cstdint>

#include "extended_parts.h"

namespace taskio {

struct SoftExtended {
    std::uint64_t significand;
    std::uint16_t signAndExponent;

    static constexpr std::uint32_t invalidFlag = 1;
    static constexpr std::uint32_t divideByZeroFlag = 4;

    SoftExtended() = default;
    constexpr SoftExtended(std::uint64_t significandBits, std::uint16_t signAndExponentBits)
        : significand(significandBits), signAndExponent(signAndExponentBits) {}
    // Exact conversions, so that integer and double operands mix as with a
    // built-in type.
    constexpr SoftExtended(std::int32_t value) : SoftExtended(static_cast<std::int64_t>(value)) {}
    constexpr SoftExtended(std::int64_t value) : significand(0), signAndExponent(0) {
        if (value == 0) return;
        const bool negative = value < 0;
        const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value)
                                                 : static_cast<std::uint64_t>(value);
        const int shift = std::countl_zero(magnitude);
        significand = magnitude << shift;
        signAndExponent = static_cast<std::uint16_t>((negative ? 0x8000 : 0) | (16383 + 63 - shift));
    }
    SoftExtended(double value);

    explicit operator double() const;
};

// The sticky flags of every operation since they were last cleared.
extern std::uint32_t softExtendedFlags;
inline void clearSoftExtendedFlags() { softExtendedFlags = 0; }

inline SoftExtended operator+(SoftExtended a, SoftExtended b);
inline SoftExtended operator-(SoftExtended a, SoftExtended b);
inline SoftExtended operator*(SoftExtended a, SoftExtended b);
inline SoftExtended operator/(SoftExtended a, SoftExtended b);
SoftExtended squareRoot(SoftExtended a);

bool operator==(SoftExtended a, SoftExtended b);
bool operator<(SoftExtended a, SoftExtended b);
bool operator<=(SoftExtended a, SoftExtended b);
inline bool operator!=(SoftExtended a, SoftExtended b) { return !(a == b); }
inline bool operator>(SoftExtended a, SoftExtended b) { return b < a; }
inline bool operator>=(SoftExtended a, SoftExtended b) { return b <= a; }

// The square root of an integer taken as the programs take it: the value
// widened exactly, its root rounded to 64 bits, then rounded to double.
// False when that raised the invalid flag: the value is negative.
bool softSquareRoot(std::int32_t value, double& root);

template <>
struct ExtendedLayout<SoftExtended> {
    static ExtendedParts partsOf(SoftExtended y) { return {y.significand, y.signAndExponent}; }
    static SoftExtended valueOf(ExtendedParts parts) { return {parts.significand, parts.signAndExponent}; }
};

}  // namespace taskio

#include "soft_extended_finite.h"
