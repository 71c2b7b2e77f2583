// A faulty reading of operands for the core, put in place of its own by the
// build of one test program only: a pseudo-denormal is read with exponent 0,
// as if it were an ordinary exponent, at half its value. The tests against
// the x87 and against its table must catch it.
#pragma once

#include <cstdint>

namespace taskio::detail {

enum class OperandKind : std::uint8_t { zero, finite, infinity, nan, unsupported };

inline OperandKind kindOf(std::uint64_t significand, unsigned exponent) {
    if (exponent == 0) return significand == 0 ? OperandKind::zero : OperandKind::finite;
    if ((significand >> 63) == 0) return OperandKind::unsupported;
    if (exponent != 0x7FFF) return OperandKind::finite;
    return (significand << 1) == 0 ? OperandKind::infinity : OperandKind::nan;
}

inline int exponentReadAs(std::uint64_t significand, unsigned exponent) {
    return exponent == 0 && (significand >> 63) == 0 ? 1 : static_cast<int>(exponent);
}

}  // namespace taskio::detail
