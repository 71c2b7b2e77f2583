// The two units the software core's tests compare, the core and the x87,
// each as a table of the operations the number texts and the root use, with
// the values' bits and the flags each operation raised. The core's table is
// built wherever the core is; the x87's (x87_oracle.h) on x86-64 only.
#pragma once

#include <cstdint>
#include <string>

#include "number_text.h"
#include "soft_extended.h"

namespace soft_extended_tests {

using taskio::SoftExtended;

// The invalid and zero-divide flags, at the same bit positions in the x87
// status word and in the core's flags.
constexpr std::uint32_t comparedFlags = SoftExtended::invalidFlag | SoftExtended::divideByZeroFlag;

struct Outcome {
    SoftExtended value;
    std::uint32_t flags;
};

enum class Operation { add, subtract, multiply, divide, squareRoot };

const char* nameOf(Operation operation);

// The bits as text, sign and exponent first: SSSS:MMMMMMMMMMMMMMMM.
std::string shownBits(SoftExtended v);

inline bool sameBits(SoftExtended a, SoftExtended b) {
    return a.significand == b.significand && a.signAndExponent == b.signAndExponent;
}

// A NaN as both units read it: exponent 7FFF with the integer bit and a
// fraction.
inline bool isNaN(SoftExtended v) {
    return (v.signAndExponent & 0x7FFF) == 0x7FFF && (v.significand >> 63) != 0 && (v.significand << 1) != 0;
}

// Which NaN's payload a result keeps when both operands are NaNs is outside
// the core's contract: then only that the result is a NaN counts.
inline bool payloadLeftOpen(Operation operation, SoftExtended a, SoftExtended b) {
    return operation != Operation::squareRoot && isNaN(a) && isNaN(b);
}

// The six relations ==, != , <, <=, >, >= as bits 0 to 5.
template <class E>
unsigned relationsOf(E x, E y) {
    return (x == y) | (x != y) << 1 | (x < y) << 2 | (x <= y) << 3 | (x > y) << 4 | (x >= y) << 5;
}

// What a unit is asked. Each answer starts from clear flags; the x87's
// needs the setting of MaskedX87 around it.
struct Unit {
    Outcome (*operate)(Operation operation, SoftExtended a, SoftExtended b);
    unsigned (*relations)(SoftExtended a, SoftExtended b);
    SoftExtended (*fromInt32)(std::int32_t value);
    SoftExtended (*fromInt64)(std::int64_t value);
    Outcome (*fromDouble)(std::uint64_t bits);
    std::uint64_t (*toDouble)(SoftExtended value);
    // The root of an integer as the programs take it, as the bits of the
    // double; false when the operation was invalid.
    bool (*rootOf)(std::int32_t value, std::uint64_t& bits);
    taskio::NumberText (*numberText)(std::uint64_t bits, std::int32_t width, std::int32_t decimals);
};

extern const Unit coreUnit;

// The core's result and flags, from clear flags.
Outcome onCore(Operation operation, SoftExtended a, SoftExtended b);

}  // namespace soft_extended_tests
