// How the software core reads an operand's encoding, as the x87 reads it.
#pragma once

#include <cstdint>

namespace taskio::detail {

// In the order of their magnitudes, the kinds that compare unordered last.
enum class OperandKind : std::uint8_t { zero, finite, infinity, nan, unsupported };

// The kind of value that a significand and a biased exponent encode. Every
// exponent but 0 needs the integer bit: without it the x87 rejects the
// operand (an unnormal, or at exponent 7FFF a pseudo-infinity or a
// pseudo-NaN). At exponent 0 the bit may be set (a pseudo-denormal).
inline OperandKind kindOf(std::uint64_t significand, unsigned exponent) {
    if (exponent == 0) return significand == 0 ? OperandKind::zero : OperandKind::finite;
    if ((significand >> 63) == 0) return OperandKind::unsupported;
    if (exponent != 0x7FFF) return OperandKind::finite;
    return (significand << 1) == 0 ? OperandKind::infinity : OperandKind::nan;
}

// The biased exponent a finite value is read with: exponent 0, a denormal's
// or a pseudo-denormal's, as 1.
inline int exponentReadAs(std::uint64_t, unsigned exponent) { return exponent == 0 ? 1 : static_cast<int>(exponent); }

}  // namespace taskio::detail
