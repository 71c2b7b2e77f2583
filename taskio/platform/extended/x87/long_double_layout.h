// long double as the x87 extended format: its first ten bytes are the
// significand and then the sign and exponent.
#pragma once

#include <cstring>
#include <limits>

#include "extended_parts.h"

namespace taskio {

static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the x87 extended format with a 64-bit significand");
static_assert(std::numeric_limits<long double>::max_exponent == 16384, "15-bit exponent expected");

template <>
struct ExtendedLayout<long double> {
    static ExtendedParts partsOf(long double y) {
        ExtendedParts parts;
        std::memcpy(&parts.significand, &y, 8);
        std::memcpy(&parts.signAndExponent, reinterpret_cast<const char*>(&y) + 8, 2);
        return parts;
    }
    static long double valueOf(ExtendedParts parts) {
        long double y = 0;
        std::memcpy(&y, &parts.significand, 8);
        std::memcpy(reinterpret_cast<char*>(&y) + 8, &parts.signAndExponent, 2);
        return y;
    }
};

}  // namespace taskio
