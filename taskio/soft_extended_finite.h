// The arithmetic of the software core on finite operands, inline so that
// the common case, two normal operands, costs no call: unpacking them is
// reading their fields. Operands of other kinds go to the out-of-line
// functions of soft_extended.cpp, which unpack them and come back here.
// soft_extended.h includes this after the type's definition.
#pragma once

#include <bit>
#include <cstdint>

#include "operand_encoding.h"
#include "round_to_nearest_even.h"

namespace taskio {

namespace soft_detail {

using Wide = unsigned __int128;

constexpr std::uint16_t signBit = 0x8000;
constexpr int exponentBias = 16383;
constexpr int infinityField = 0x7FFF;
constexpr std::uint64_t integerBit = std::uint64_t{1} << 63;

using Kind = detail::OperandKind;

// A value taken apart. A finite one has its significand normalised (integer
// bit set) and exponent is the unbiased exponent of that bit, also for a
// denormal.
struct Unpacked {
    Kind kind;
    bool negative;
    int exponent;
    std::uint64_t significand;
};

// A non-zero finite value with an exponent above 0 and its integer bit set:
// the common case, which every operation tests for first.
inline bool isNormal(SoftExtended a) {
    return (a.significand & integerBit) != 0 && static_cast<unsigned>((a.signAndExponent & 0x7FFF) - 1) < 0x7FFEu;
}

inline bool isZero(SoftExtended a) { return a.significand == 0 && (a.signAndExponent & 0x7FFF) == 0; }

inline Unpacked normal(SoftExtended a) {
    return {Kind::finite, (a.signAndExponent & signBit) != 0, (a.signAndExponent & 0x7FFF) - exponentBias,
            a.significand};
}

inline std::uint16_t signOf(bool negative) { return negative ? signBit : 0; }

inline SoftExtended zero(bool negative) { return {0, signOf(negative)}; }

inline SoftExtended infinity(bool negative) {
    return {integerBit, static_cast<std::uint16_t>(signOf(negative) | infinityField)};
}

inline int leadingZeros(Wide value) {
    const auto high = static_cast<std::uint64_t>(value >> 64);
    return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(value));
}

// Shifted right by distance bits; any 1 shifted out is kept in bit 0, so the
// result still tells an exact value from one just above it.
inline Wide shiftRightSticky(Wide value, int distance) {
    if (distance == 0) return value;
    if (distance >= 128) return value != 0;
    return (value >> distance) | ((value << (128 - distance)) != 0);
}

// The value significand x 2^(exponent - 127), bit 127 of significand set,
// rounded to the format: to a 64-bit significand, or in the denormal range
// to fewer bits, and to an infinity beyond the largest finite value.
[[gnu::always_inline]] inline SoftExtended roundAndPack(bool negative, int exponent, Wide significand) {
    int field = exponent + exponentBias;
    if (field <= 0) {
        significand = shiftRightSticky(significand, 1 - field);
        field = 0;
    }
    auto kept = static_cast<std::uint64_t>(significand >> 64);
    if (detail::roundsUp(kept, static_cast<std::uint64_t>(significand))) {
        if (++kept == 0) {  // carried past the integer bit
            kept = integerBit;
            ++field;
        } else if (field == 0 && (kept & integerBit) != 0) {  // a denormal rounded up to the least normal
            field = 1;
        }
    }
    if (field >= infinityField) return infinity(negative);
    return {kept, static_cast<std::uint16_t>(signOf(negative) | field)};
}

// The sum of two finite non-zero values, x made the larger in magnitude;
// both significands sit at bits 126..63 before the smaller one is aligned.
[[gnu::always_inline]] inline SoftExtended addFinite(Unpacked x, Unpacked y) {
    if (x.exponent < y.exponent || (x.exponent == y.exponent && x.significand < y.significand)) {
        const Unpacked larger = y;
        y = x;
        x = larger;
    }
    const int distance = x.exponent - y.exponent;
    if (distance == 0 && x.negative != y.negative) {
        // Equal exponents, as when a fraction loses its whole part: the
        // difference is exact in 64 bits.
        const std::uint64_t difference = x.significand - y.significand;
        if (difference == 0) return zero(false);
        const int shift = std::countl_zero(difference);
        return roundAndPack(x.negative, x.exponent - shift, Wide{difference << shift} << 64);
    }
    // Aligned within 64 places nothing is shifted out; further apart, what
    // is shifted out leaves its trace in the sticky bit.
    const Wide larger = Wide{x.significand} << 63;
    const Wide smaller = distance < 64 ? Wide{y.significand} << (63 - distance)
                                       : shiftRightSticky(Wide{y.significand} << 63, distance);
    if (x.negative == y.negative) {
        const Wide sum = larger + smaller;
        const int carry = static_cast<int>(sum >> 127);
        return roundAndPack(x.negative, x.exponent + carry, sum << (1 - carry));
    }
    const Wide difference = larger - smaller;
    if (difference == 0) return zero(false);  // an exact cancellation is +0
    const int shift = leadingZeros(difference);
    return roundAndPack(x.negative, x.exponent + 1 - shift, difference << shift);
}

// Operands of every kind, in soft_extended.cpp.
SoftExtended addAny(SoftExtended a, SoftExtended b, bool negateB);
SoftExtended multiplyAny(SoftExtended a, SoftExtended b);
SoftExtended divideAny(SoftExtended a, SoftExtended b);

// a + b with b's sign as given. Two normal operands, the common case, are
// taken apart without looking for special cases; a normal one and a zero
// give the normal one, exactly.
inline SoftExtended add(SoftExtended a, SoftExtended b, bool negateB) {
    if (isNormal(a)) {
        if (isNormal(b)) {
            Unpacked y = normal(b);
            y.negative = y.negative != negateB;
            return addFinite(normal(a), y);
        }
        if (isZero(b)) return a;
    } else if (isZero(a) && isNormal(b)) {
        if (negateB) b.signAndExponent ^= signBit;
        return b;
    }
    return addAny(a, b, negateB);
}

// The product of two finite non-zero values: exact in 128 bits, its leading
// bit is bit 127 or 126.
[[gnu::always_inline]] inline SoftExtended multiplyFinite(const Unpacked& x, const Unpacked& y) {
    const Wide product = Wide{x.significand} * y.significand;
    const int shift = (product >> 127) != 0 ? 0 : 1;
    return roundAndPack(x.negative != y.negative, x.exponent + y.exponent + 1 - shift, product << shift);
}

// The quotient of two finite non-zero values: 64 or 65 quotient bits from one
// division, one more from the remainder, and whether anything is left:
// enough to round once.
[[gnu::always_inline]] inline SoftExtended divideFinite(const Unpacked& x, const Unpacked& y) {
    const Wide dividend = Wide{x.significand} << 64;
    Wide quotient = dividend / y.significand;
    Wide remainder = (dividend - quotient * y.significand) << 1;
    quotient <<= 1;
    if (remainder >= y.significand) {
        quotient |= 1;
        remainder -= y.significand;
    }
    const int shift = leadingZeros(quotient);
    const Wide significand = (quotient << shift) | (remainder != 0);
    return roundAndPack(x.negative != y.negative, x.exponent - y.exponent + 62 - shift, significand);
}

inline SoftExtended multiply(SoftExtended a, SoftExtended b) {
    const bool normalA = isNormal(a), normalB = isNormal(b);
    if (normalA && normalB) return multiplyFinite(normal(a), normal(b));
    if ((normalA && isZero(b)) || (isZero(a) && normalB))
        return zero(((a.signAndExponent ^ b.signAndExponent) & signBit) != 0);
    return multiplyAny(a, b);
}

inline SoftExtended divide(SoftExtended a, SoftExtended b) {
    if (isNormal(a) && isNormal(b)) return divideFinite(normal(a), normal(b));
    return divideAny(a, b);
}

}  // namespace soft_detail

inline SoftExtended operator+(SoftExtended a, SoftExtended b) { return soft_detail::add(a, b, false); }
inline SoftExtended operator-(SoftExtended a, SoftExtended b) { return soft_detail::add(a, b, true); }
inline SoftExtended operator*(SoftExtended a, SoftExtended b) { return soft_detail::multiply(a, b); }
inline SoftExtended operator/(SoftExtended a, SoftExtended b) { return soft_detail::divide(a, b); }

}  // namespace taskio
