// The software core against the x87 unit, operation by operation, in the
// same run: result bits and the invalid and zero-divide flags for random
// operands of every kind and encoding and for the operands where rounding is
// decided, hand-picked edges, comparisons, conversions, and the root of
// integers as the programs take it.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "cases.h"
#include "x87_oracle.h"

namespace {

using taskio::SoftExtended;
using namespace soft_extended_tests;

// Compares one operation on both; stops reporting after a few differences.
class Differential {
public:
    explicit Differential(Operation operation) : operation_(operation) {}

    void check(SoftExtended a, SoftExtended b) {
        ++checked_;
        const Outcome x87 = onX87(operation_, a, b);
        const Outcome core = onCore(operation_, a, b);
        bool same = x87.flags == core.flags;
        if (payloadLeftOpen(operation_, a, b))
            same = same && isNaN(x87.value) && isNaN(core.value);
        else
            same = same && sameBits(x87.value, core.value);
        if (!same && ++differences_ <= 5)
            ADD_FAILURE() << shownBits(a) << " " << nameOf(operation_) << " " << shownBits(b) << ": x87 "
                          << shownBits(x87.value) << " flags " << x87.flags << ", core " << shownBits(core.value)
                          << " flags " << core.flags;
    }

    ~Differential() { EXPECT_EQ(differences_, 0) << "of " << checked_ << " cases of " << nameOf(operation_); }

private:
    Operation operation_;
    long checked_ = 0;
    long differences_ = 0;
};

constexpr int randomCases = 2'000'000;
constexpr int tieCases = 300'000;
// Operands of any encoding: the integer bit the exponent asks for in most,
// the encodings the x87 reads in its own way in the others.
constexpr int encodingCases = 200'000;

class SoftExtendedAgainstX87 : public ::testing::Test {
protected:
    // Every case of the operation, from the seed.
    static void compare(Operation operation, std::uint64_t seed, const CaseCounts& counts) {
        Differential differential(operation);
        Operands operands(seed);
        forEachCase(operation, operands, counts, [&](SoftExtended a, SoftExtended b) { differential.check(a, b); });
    }

    MaskedX87 masked_;
};

TEST_F(SoftExtendedAgainstX87, AddAndSubtract) {
    compare(Operation::add, 1, {randomCases, tieCases, encodingCases});
    compare(Operation::subtract, 2, {randomCases, tieCases, encodingCases});
}

TEST_F(SoftExtendedAgainstX87, Multiply) { compare(Operation::multiply, 3, {randomCases, tieCases, encodingCases}); }

TEST_F(SoftExtendedAgainstX87, Divide) { compare(Operation::divide, 4, {randomCases, tieCases, encodingCases}); }

TEST_F(SoftExtendedAgainstX87, SquareRoot) {
    compare(Operation::squareRoot, 5, {randomCases / 2, tieCases, encodingCases});
}

// Every ordering relation of random and hand-picked pairs, NaNs, equal
// values, zeros of both signs and encodings of every kind among them.
TEST_F(SoftExtendedAgainstX87, Comparisons) {
    Operands operands(6);
    int differences = 0;
    forEachComparison(operands, randomCases / 2, encodingCases, [&](SoftExtended a, SoftExtended b) {
        const unsigned x87 = relationsOf(x87Of(a), x87Of(b));
        const unsigned core = relationsOf(a, b);
        if (x87 != core && ++differences <= 5)
            ADD_FAILURE() << shownBits(a) << " vs " << shownBits(b) << ": x87 " << x87 << ", core " << core;
    });
    EXPECT_EQ(differences, 0);
}

// From 32- and 64-bit integers and from double, exactly, and to double,
// rounded: against the x87's loads and stores.
TEST_F(SoftExtendedAgainstX87, Conversions) {
    Operands operands(7);
    int differences = 0;
    auto expectSame = [&](SoftExtended core, SoftExtended x87, const char* what, std::uint64_t input) {
        if (!sameBits(core, x87) && ++differences <= 5)
            ADD_FAILURE() << what << " of " << std::hex << input << ": x87 " << shownBits(x87) << ", core "
                          << shownBits(core);
    };
    for (std::int64_t n : integersToConvert(operands, 200'000)) {
        expectSame(SoftExtended(n), softOf(static_cast<long double>(n)), "int64", static_cast<std::uint64_t>(n));
        const auto n32 = static_cast<std::int32_t>(n);
        expectSame(SoftExtended(n32), softOf(static_cast<long double>(n32)), "int32", static_cast<std::uint64_t>(n));
    }

    for (int i = 0; i < randomCases / 2; ++i) {
        const double d = operands.anyDouble();
        const auto bits = std::bit_cast<std::uint64_t>(d);
        taskio::clearSoftExtendedFlags();
        const SoftExtended core(d);
        const std::uint32_t coreFlags = taskio::softExtendedFlags & comparedFlags;
        const Outcome x87 = x87FromDouble(d);
        expectSame(core, x87.value, "from double", bits);
        if (coreFlags != x87.flags && ++differences <= 5)
            ADD_FAILURE() << "flags from double " << std::hex << bits << ": x87 " << x87.flags << ", core "
                          << coreFlags;
    }

    auto expectSameDouble = [&](SoftExtended v) {
        const auto core = std::bit_cast<std::uint64_t>(static_cast<double>(v));
        const auto x87 = std::bit_cast<std::uint64_t>(x87ToDouble(v));
        if (core != x87 && ++differences <= 5)
            ADD_FAILURE() << "to double of " << shownBits(v) << ": x87 " << std::hex << x87 << ", core " << core;
    };
    for (SoftExtended v : valuesToNarrow(operands, randomCases, encodingCases)) expectSameDouble(v);
    EXPECT_EQ(differences, 0);
}

// The root of an integer as the programs take it: every 16-bit sum, both
// signs, and a sample of the 32-bit ones, against fsqrt and the store.
TEST_F(SoftExtendedAgainstX87, RootOfEverySixteenBitSumAndOfThirtyTwoBitSums) {
    std::vector<std::int32_t> sums;
    for (std::int32_t sum = -32768; sum <= 32767; ++sum) sums.push_back(sum);
    Operands operands(8);
    for (std::int32_t sum : wideSums(operands, 2'000'000, 7)) sums.push_back(sum);

    int differences = 0;
    for (std::int32_t sum : sums) {
        double core;
        const bool valid = taskio::softSquareRoot(sum, core);
        double x87;
        const bool x87Valid = x87RootOfInteger(sum, x87);
        const bool same = valid == x87Valid && valid == (sum >= 0) &&
                          (!valid || std::bit_cast<std::uint64_t>(core) == std::bit_cast<std::uint64_t>(x87));
        if (!same && ++differences <= 5)
            ADD_FAILURE() << "root of " << sum << ": x87 " << std::hex << std::bit_cast<std::uint64_t>(x87) << ", core "
                          << std::bit_cast<std::uint64_t>(core) << (valid ? "" : " (invalid)");
    }
    EXPECT_EQ(differences, 0);
    // The sums whose root rounds twice to another double than once.
    double root;
    ASSERT_TRUE(taskio::softSquareRoot(2435, root));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(root), 0x4048AC40868F92C2u);
}

}  // namespace
