// The decimal digits of an unsigned 32-bit value: the one integer formatter
// of the layer, shared by writeInteger and the run-time error report.
#pragma once

#include <cstdint>

namespace taskio::detail {

// The digits of the largest 32-bit value.
constexpr int maxDecimalDigits = 10;

// Writes the digits of the value, most significant first and without leading
// zeros ("0" for zero), so that the last one stands just before end, and
// gives where the first one stands: at most maxDecimalDigits bytes before end.
inline std::uint8_t* putDecimalDigits(std::uint8_t* end, std::uint32_t value) {
    do {
        *--end = static_cast<std::uint8_t>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return end;
}

}  // namespace taskio::detail
