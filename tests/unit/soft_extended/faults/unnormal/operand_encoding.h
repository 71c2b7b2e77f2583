// A faulty reading of operands for the core, put in place of its own by the
// build of one test program only: an unnormal is read as the value its bits
// denote, as the 80287 read it, a zero significand as a zero. The tests
// against the x87 and against its table must catch it.
#pragma once

#include <cstdint>

namespace taskio::detail {

enum class OperandKind : std::uint8_t { zero, finite, infinity, nan, unsupported };

inline OperandKind kindOf(std::uint64_t significand, unsigned exponent) {
    if (exponent == 0x7FFF) {
        if ((significand >> 63) == 0) return OperandKind::unsupported;
        return (significand << 1) == 0 ? OperandKind::infinity : OperandKind::nan;
    }
    return significand == 0 ? OperandKind::zero : OperandKind::finite;
}

inline int exponentReadAs(std::uint64_t, unsigned exponent) { return exponent == 0 ? 1 : static_cast<int>(exponent); }

}  // namespace taskio::detail
