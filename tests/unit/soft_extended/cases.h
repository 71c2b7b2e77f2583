// The cases the software core's tests put to both units: hand-picked edges,
// and operands drawn from a seed to reach the cases where rounding is
// decided (exact ties, near-ties, denormals, the ends of the range, zeros,
// infinities, NaNs) and the encodings the x87 reads in its own way. The
// tests against the x87 run many of them; the table of the x87's answers
// holds a few of each.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "units.h"

namespace soft_extended_tests {

// The value with its integer bit as its exponent requires: clear for
// exponent 0, set for every other.
SoftExtended validEncoding(SoftExtended v);

// Hand-picked operands, both signs of each: zeros, the least denormal, the
// largest denormal, the least and the largest normal, one and its
// neighbours, ten and a tenth, infinities, a quiet and a signalling NaN; and
// the encodings whose integer bit disagrees with the exponent: two
// pseudo-denormals, a pseudo-infinity, pseudo-NaNs, unnormals of every
// range and a zero significand under a non-zero exponent.
std::vector<SoftExtended> edges();

// Operands of every kind of the format.
class Operands {
public:
    explicit Operands(std::uint64_t seed) : random_(seed) {}

    // Any value in a valid encoding, biased toward the edges of the range
    // and significands of few bits, runs of ones and trailing zeros.
    SoftExtended any();
    // Any encoding, biased as any() is: most with the integer bit the
    // exponent asks for, the others pseudo-denormals, unnormals,
    // pseudo-infinities and pseudo-NaNs.
    SoftExtended anyEncoding();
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

// How many cases of each kind a run of an operation holds.
struct CaseCounts {
    int random;     // random operands; for a sum, often close to each other
    int ties;       // exact ties or near-ties of the operation
    int encodings;  // operands of any encoding
};

using PairCheck = std::function<void(SoftExtended a, SoftExtended b)>;

// The cases of an operation, each handed to check: every pair of edges (for
// the square root every edge, given as both operands, as every operand of
// it is), then as many random operands, ties and operands of any encoding
// as counted. A sum's ties come in both orders, a product's also moved into
// the denormal range; a quotient's random cases are followed by a quarter as
// many values divided by ten, as the number texts divide.
void forEachCase(Operation operation, Operands& operands, const CaseCounts& counts, const PairCheck& check);

// Pairs to compare: every pair of edges, random pairs of which a third are
// equal and a third share their significand, and pairs of any encoding.
void forEachComparison(Operands& operands, int random, int encodings, const PairCheck& check);

// Integers to convert: the ends of both widths and count random ones of
// every length.
std::vector<std::int64_t> integersToConvert(Operands& operands, int count);

// Values to round to double: random ones, half of them in and around the
// range of double, then the edges, then values of any encoding.
std::vector<SoftExtended> valuesToNarrow(Operands& operands, int random, int encodings);

// Sums whose roots are taken beyond the 16-bit ones: the ends of the 32-bit
// range, random ones, and around the squares of every step-th integer from
// 46340 down.
std::vector<std::int32_t> wideSums(Operands& operands, int random, int step);

// A number text to ask for: a double of any kind, or one of few digits where
// halves and carries happen, with a width and decimals around every rule.
struct TextCase {
    std::uint64_t bits;
    std::int32_t width;
    std::int32_t decimals;
};
TextCase anyTextCase(Operands& operands, int index);

}  // namespace soft_extended_tests
