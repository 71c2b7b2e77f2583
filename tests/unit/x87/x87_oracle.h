// The x87 unit as the oracle of the software core: each operation done by
// the x87 at 64-bit precision, round to nearest, every exception masked, with
// the value's bits and the exception flags it raised; operands drawn to reach
// the cases where rounding is decided (exact ties, near-ties, denormals, the
// ends of the range, zeros, infinities, NaNs).
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "platform/extended/x87/long_double_layout.h"
#include "soft_extended.h"

namespace x87_oracle {

using taskio::SoftExtended;

inline long double x87Of(SoftExtended v) {
    return taskio::ExtendedLayout<long double>::valueOf({v.significand, v.signAndExponent});
}

inline SoftExtended softOf(long double v) {
    const taskio::ExtendedParts parts = taskio::ExtendedLayout<long double>::partsOf(v);
    return {parts.significand, parts.signAndExponent};
}

// The value with its integer bit as its exponent requires: clear for
// exponent 0, set for every other. The x87 rejects the other encodings.
SoftExtended validEncoding(SoftExtended v);

// The bits as text, sign and exponent first.
std::string shownBits(SoftExtended v);

inline bool sameBits(SoftExtended a, SoftExtended b) {
    return a.significand == b.significand && a.signAndExponent == b.signAndExponent;
}

// The invalid and zero-divide flags, at the same bit positions in the x87
// status word and in the core's flags.
constexpr std::uint32_t comparedFlags = SoftExtended::invalidFlag | SoftExtended::divideByZeroFlag;

struct Outcome {
    SoftExtended value;
    std::uint32_t flags;
};

enum class Operation { add, subtract, multiply, divide, squareRoot };

const char* nameOf(Operation operation);

// The x87's result and flags, from a clear status word.
Outcome onX87(Operation operation, SoftExtended a, SoftExtended b);
// The core's, from clear flags.
Outcome onCore(Operation operation, SoftExtended a, SoftExtended b);

// The x87's conversions: double to extended (with its flags), extended to
// double, and the root of an integer as fsqrt and the store to double take it.
Outcome x87FromDouble(double value);
double x87ToDouble(SoftExtended value);
double x87RootOfInteger(std::int32_t value);

// Sets the x87 control word for the oracle (64-bit precision, round to
// nearest, all exceptions masked) and restores the previous one when it goes.
class MaskedX87 {
public:
    MaskedX87();
    ~MaskedX87();
    MaskedX87(const MaskedX87&) = delete;
    MaskedX87& operator=(const MaskedX87&) = delete;

private:
    std::uint16_t saved_;
};

// Operands of every kind of the format in its valid encodings.
class Operands {
public:
    explicit Operands(std::uint64_t seed) : random_(seed) {}

    // Any value, biased toward the edges of the range and significands of
    // few bits, runs of ones and trailing zeros.
    SoftExtended any();
    // A finite value whose exponent lies within 70 of near's, often very
    // close: sums and differences that round at every alignment.
    SoftExtended near(SoftExtended near);
    // Pairs whose exact sum lies exactly halfway between two neighbours.
    void addTie(SoftExtended& a, SoftExtended& b);
    // Pairs whose exact product lies exactly halfway between two neighbours.
    void multiplyTie(SoftExtended& a, SoftExtended& b);
    // Pairs whose quotient lies within 2^-120 of a halfway point.
    void divideNearTie(SoftExtended& a, SoftExtended& b);
    // A value whose root lies within 2^-120 of a halfway point.
    SoftExtended rootNearTie();
    // A double of any bit pattern, biased toward the edges as any() is.
    double anyDouble();

    std::uint64_t bits() { return random_(); }

private:
    std::uint64_t significandPattern();
    int field();
    std::mt19937_64 random_;
};

}  // namespace x87_oracle
