#include "extended.h"

#include <cstring>

namespace taskio {

namespace {

// The x87 extended layout: a 64-bit significand with explicit integer bit,
// then sign and 15-bit biased exponent.
struct Parts {
    std::uint64_t significand;
    std::uint16_t signAndExponent;
};

Parts partsOf(Extended y) {
    Parts parts;
    std::memcpy(&parts.significand, &y, 8);
    std::memcpy(&parts.signAndExponent, reinterpret_cast<const char*>(&y) + 8, 2);
    return parts;
}

Extended extendedOf(Parts parts) {
    Extended y = 0;
    std::memcpy(&y, &parts.significand, 8);
    std::memcpy(reinterpret_cast<char*>(&y) + 8, &parts.signAndExponent, 2);
    return y;
}

// Unbiased exponent of the integer bit.
int exponentOf(Parts parts) { return (parts.signAndExponent & 0x7FFF) - 16383; }

}  // namespace

Extended truncated(Extended y) {
    Parts parts = partsOf(y);
    int exponent = exponentOf(parts);
    if (exponent >= 63) return y;  // no fraction bits left, or not finite
    if (exponent < 0) {
        parts.significand = 0;
        parts.signAndExponent &= 0x8000;  // a zero of the same sign
    } else {
        parts.significand &= ~((std::uint64_t{1} << (63 - exponent)) - 1);
    }
    return extendedOf(parts);
}

std::int64_t truncatedToInteger(Extended y) {
    Parts parts = partsOf(y);
    int exponent = exponentOf(parts);
    if (exponent < 0) return 0;
    auto magnitude = static_cast<std::int64_t>(parts.significand >> (63 - exponent));
    return (parts.signAndExponent & 0x8000) ? -magnitude : magnitude;
}

}  // namespace taskio
