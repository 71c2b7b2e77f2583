// The 80-bit extended format by its parts, and truncation on them, for every
// type that holds a value of that format: the x87's long double and the
// software core.
//
// Truncation works on the bits: converting a large value to a 64-bit integer
// would be an invalid operation, which traps under the run's floating-point
// setting.
#pragma once

#include <cstdint>

namespace taskio {

// The x87 extended layout: a 64-bit significand with explicit integer bit,
// then sign and 15-bit biased exponent.
struct ExtendedParts {
    std::uint64_t significand;
    std::uint16_t signAndExponent;

    // Unbiased exponent of the integer bit.
    int exponent() const { return (signAndExponent & 0x7FFF) - 16383; }
};

// How a type E of the extended format is taken apart and put together:
// static ExtendedParts partsOf(E) and static E valueOf(ExtendedParts), both
// exact. Each such type specialises it beside its definition.
template <class E>
struct ExtendedLayout;

// The value of these bits: extended constants are spelled this way, so that
// no compiler's reading of a decimal literal decides them.
template <class E>
inline E extendedFromBits(std::uint16_t signAndExponent, std::uint64_t significand) {
    return ExtendedLayout<E>::valueOf({significand, signAndExponent});
}

// The two are inline: number texts take them once or twice per digit.

// int(y): y truncated toward zero, exact, for every finite y.
template <class E>
inline E truncated(E y) {
    ExtendedParts parts = ExtendedLayout<E>::partsOf(y);
    const int exponent = parts.exponent();
    if (exponent >= 63) return y;  // no fraction bits left, or not finite
    if (exponent < 0) {
        parts.significand = 0;
        parts.signAndExponent &= 0x8000;  // a zero of the same sign
    } else {
        parts.significand &= ~((std::uint64_t{1} << (63 - exponent)) - 1);
    }
    return ExtendedLayout<E>::valueOf(parts);
}

// int(y) as an integer, for |y| below 2^63.
template <class E>
inline std::int64_t truncatedToInteger(E y) {
    const ExtendedParts parts = ExtendedLayout<E>::partsOf(y);
    const int exponent = parts.exponent();
    if (exponent < 0) return 0;
    const auto magnitude = static_cast<std::int64_t>(parts.significand >> (63 - exponent));
    return (parts.signAndExponent & 0x8000) ? -magnitude : magnitude;
}

}  // namespace taskio
