// The 80-bit extended format of the x87 unit, and truncation within it.
//
// Truncation works on the bits: converting a large value to a 64-bit integer
// would be an invalid operation, which traps under the run's floating-point
// setting.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

namespace taskio {

using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64,
              "long double must be the x87 extended format with a 64-bit significand");
static_assert(std::numeric_limits<Extended>::max_exponent == 16384, "15-bit exponent expected");

namespace detail {

// The x87 extended layout: a 64-bit significand with explicit integer bit,
// then sign and 15-bit biased exponent.
struct ExtendedParts {
    std::uint64_t significand;
    std::uint16_t signAndExponent;

    explicit ExtendedParts(Extended y) {
        std::memcpy(&significand, &y, 8);
        std::memcpy(&signAndExponent, reinterpret_cast<const char*>(&y) + 8, 2);
    }
    Extended value() const {
        Extended y = 0;
        std::memcpy(&y, &significand, 8);
        std::memcpy(reinterpret_cast<char*>(&y) + 8, &signAndExponent, 2);
        return y;
    }
    // Unbiased exponent of the integer bit.
    int exponent() const { return (signAndExponent & 0x7FFF) - 16383; }
};

}  // namespace detail

// The two are inline: number texts take them once or twice per digit.

// int(y): y truncated toward zero, exact, for every finite y.
inline Extended truncated(Extended y) {
    detail::ExtendedParts parts(y);
    const int exponent = parts.exponent();
    if (exponent >= 63) return y;  // no fraction bits left, or not finite
    if (exponent < 0) {
        parts.significand = 0;
        parts.signAndExponent &= 0x8000;  // a zero of the same sign
    } else {
        parts.significand &= ~((std::uint64_t{1} << (63 - exponent)) - 1);
    }
    return parts.value();
}

// int(y) as an integer, for |y| below 2^63.
inline std::int64_t truncatedToInteger(Extended y) {
    const detail::ExtendedParts parts(y);
    const int exponent = parts.exponent();
    if (exponent < 0) return 0;
    const auto magnitude = static_cast<std::int64_t>(parts.significand >> (63 - exponent));
    return (parts.signAndExponent & 0x8000) ? -magnitude : magnitude;
}

}  // namespace taskio
