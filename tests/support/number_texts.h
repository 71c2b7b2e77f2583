// Doubles by their bits, and a number text as the bytes it stands for, for
// the tests of the number texts.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "number_text.h"

namespace testing_support {

inline std::uint64_t bitsOf(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The double of these bits; a signalling NaN stays one, as no floating-point
// instruction touches it.
inline double fromBits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The text as it reaches a file: its padding blanks, then its bytes.
inline std::string rendered(const taskio::NumberText& text) {
    return std::string(text.padding, ' ') + std::string(reinterpret_cast<const char*>(text.bytes), text.length);
}

}  // namespace testing_support
