// The software core against the x87 unit, operation by operation, in the
// same run: result bits and the invalid and zero-divide flags for random
// operands of every kind and for the operands where rounding is decided,
// hand-picked edges, comparisons, conversions, and the root of integers as
// the programs take it.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "x87_oracle.h"

namespace {

using taskio::SoftExtended;
using namespace x87_oracle;

constexpr std::uint16_t positive = 0x0000;
constexpr std::uint16_t negative = 0x8000;
constexpr std::uint64_t integerBit = std::uint64_t{1} << 63;

// Hand-picked operands: zeros, the least denormal, the largest denormal, the
// least and the largest normal, one and its neighbours, infinities, a quiet
// and a signalling NaN.
std::vector<SoftExtended> edges() {
    std::vector<SoftExtended> values;
    for (std::uint16_t sign : {positive, negative}) {
        for (SoftExtended v : std::vector<SoftExtended>{
                 {0, 0},
                 {1, 0},
                 {integerBit - 1, 0},
                 {integerBit, 1},
                 {~std::uint64_t{0}, 0x7FFE},
                 {integerBit, 0x3FFF},
                 {integerBit + 1, 0x3FFF},
                 {~std::uint64_t{0}, 0x3FFE},
                 {0xA000000000000000, 0x4002},  // 10
                 {0xCCCCCCCCCCCCCCCD, 0x3FFB},  // 0.1
                 {integerBit, 0x7FFF},
                 {0xC000000000000001, 0x7FFF},
                 {0x8000000000000001, 0x7FFF},
             }) {
            v.signAndExponent |= sign;
            values.push_back(v);
        }
    }
    return values;
}

// Both NaN operands: which payload the x87 keeps is outside the core's
// contract, so only NaN-ness and the flags are compared then.
bool bothNaN(SoftExtended a, SoftExtended b) {
    auto isNaN = [](SoftExtended v) { return (v.signAndExponent & 0x7FFF) == 0x7FFF && (v.significand << 1) != 0; };
    return isNaN(a) && isNaN(b);
}

// Compares one operation on both; stops reporting after a few differences.
class Differential {
public:
    explicit Differential(Operation operation) : operation_(operation) {}

    void check(SoftExtended a, SoftExtended b) {
        ++checked_;
        const Outcome x87 = onX87(operation_, a, b);
        const Outcome core = onCore(operation_, a, b);
        bool same = x87.flags == core.flags;
        if (bothNaN(a, b))
            same = same && (x87.value.signAndExponent & 0x7FFF) == 0x7FFF &&
                   (core.value.signAndExponent & 0x7FFF) == 0x7FFF && (core.value.significand << 1) != 0;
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

class SoftExtendedAgainstX87 : public ::testing::Test {
protected:
    MaskedX87 masked_;
};

TEST_F(SoftExtendedAgainstX87, AddAndSubtract) {
    for (Operation operation : {Operation::add, Operation::subtract}) {
        Differential differential(operation);
        for (SoftExtended a : edges())
            for (SoftExtended b : edges()) differential.check(a, b);
        Operands operands(operation == Operation::add ? 1 : 2);
        for (int i = 0; i < randomCases; ++i) {
            const SoftExtended a = operands.any();
            differential.check(a, i % 4 == 0 ? operands.any() : operands.near(a));
        }
        for (int i = 0; i < tieCases; ++i) {
            SoftExtended a, b;
            operands.addTie(a, b);
            differential.check(a, b);
            differential.check(b, a);
        }
    }
}

TEST_F(SoftExtendedAgainstX87, Multiply) {
    Differential differential(Operation::multiply);
    for (SoftExtended a : edges())
        for (SoftExtended b : edges()) differential.check(a, b);
    Operands operands(3);
    for (int i = 0; i < randomCases; ++i) {
        const SoftExtended a = operands.any();
        // Exponents that meet near the bottom and the top of the range too.
        SoftExtended b = operands.any();
        if (i % 2 == 0) b.signAndExponent = (b.signAndExponent & 0x8000) | (operands.bits() % 0x7FFF);
        differential.check(a, validEncoding(b));
    }
    for (int i = 0; i < tieCases; ++i) {
        SoftExtended a, b;
        operands.multiplyTie(a, b);
        differential.check(a, b);
        // The same tie moved into the denormal range, where fewer bits are
        // kept and the tie falls elsewhere.
        a.signAndExponent = (a.signAndExponent & 0x8000) | (1 + operands.bits() % 64);
        b.signAndExponent = (b.signAndExponent & 0x8000) | (0x3FFF - 64 + operands.bits() % 64);
        differential.check(a, b);
    }
}

TEST_F(SoftExtendedAgainstX87, Divide) {
    Differential differential(Operation::divide);
    for (SoftExtended a : edges())
        for (SoftExtended b : edges()) differential.check(a, b);
    Operands operands(4);
    for (int i = 0; i < randomCases; ++i) differential.check(operands.any(), operands.any());
    for (int i = 0; i < tieCases; ++i) {
        SoftExtended a, b;
        operands.divideNearTie(a, b);
        differential.check(a, b);
    }
    // Division by ten, as the number texts divide, of every kind of value.
    for (int i = 0; i < randomCases / 4; ++i) differential.check(operands.any(), SoftExtended(10));
}

TEST_F(SoftExtendedAgainstX87, SquareRoot) {
    Differential differential(Operation::squareRoot);
    for (SoftExtended a : edges()) differential.check(a, a);
    Operands operands(5);
    for (int i = 0; i < randomCases / 2; ++i) {
        const SoftExtended a = operands.any();
        differential.check(a, a);
    }
    for (int i = 0; i < tieCases; ++i) {
        const SoftExtended a = operands.rootNearTie();
        differential.check(a, a);
    }
}

// Every ordering relation of random and hand-picked pairs, NaNs, equal
// values and zeros of both signs among them.
TEST_F(SoftExtendedAgainstX87, Comparisons) {
    Operands operands(6);
    std::vector<std::pair<SoftExtended, SoftExtended>> pairs;
    for (SoftExtended a : edges())
        for (SoftExtended b : edges()) pairs.push_back({a, b});
    for (int i = 0; i < randomCases / 2; ++i) {
        const SoftExtended a = operands.any();
        SoftExtended b = i % 3 == 0 ? a : operands.near(a);
        if (i % 3 == 1) b.significand = a.significand;
        pairs.push_back({a, validEncoding(b)});
    }
    int differences = 0;
    for (const auto& [a, b] : pairs) {
        const long double x = x87Of(a), y = x87Of(b);
        const unsigned x87 = (x == y) | (x != y) << 1 | (x < y) << 2 | (x <= y) << 3 | (x > y) << 4 | (x >= y) << 5;
        const unsigned core = (a == b) | (a != b) << 1 | (a < b) << 2 | (a <= b) << 3 | (a > b) << 4 | (a >= b) << 5;
        if (x87 != core && ++differences <= 5)
            ADD_FAILURE() << shownBits(a) << " vs " << shownBits(b) << ": x87 " << x87 << ", core " << core;
    }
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
    std::vector<std::int64_t> integers = {0,
                                          1,
                                          -1,
                                          std::numeric_limits<std::int32_t>::min(),
                                          std::numeric_limits<std::int32_t>::max(),
                                          std::numeric_limits<std::int64_t>::min(),
                                          std::numeric_limits<std::int64_t>::max()};
    for (int i = 0; i < 200000; ++i) integers.push_back(static_cast<std::int64_t>(operands.bits()) >> (i % 64));
    for (std::int64_t n : integers) {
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

    for (int i = 0; i < randomCases; ++i) {
        SoftExtended v = operands.any();
        // Half of them in and around the range of double, denormals included.
        if (i % 2 == 0) v.signAndExponent = (v.signAndExponent & 0x8000) | (0x3FFF - 1100 + operands.bits() % 2200);
        v = validEncoding(v);
        const auto core = std::bit_cast<std::uint64_t>(static_cast<double>(v));
        const auto x87 = std::bit_cast<std::uint64_t>(x87ToDouble(v));
        if (core != x87 && ++differences <= 5)
            ADD_FAILURE() << "to double of " << shownBits(v) << ": x87 " << std::hex << x87 << ", core " << core;
    }
    EXPECT_EQ(differences, 0);
}

// The root of an integer as the programs take it: every 16-bit sum, both
// signs, and a sample of the 32-bit ones, against fsqrt and the store.
TEST_F(SoftExtendedAgainstX87, RootOfEverySixteenBitSumAndOfThirtyTwoBitSums) {
    std::vector<std::int32_t> sums;
    for (std::int32_t sum = -32768; sum <= 32767; ++sum) sums.push_back(sum);
    Operands operands(8);
    for (int i = 0; i < 2'000'000; ++i) sums.push_back(static_cast<std::int32_t>(operands.bits()));
    for (std::int64_t n = 46340; n > 0; n -= 7)
        for (std::int64_t square : {n * n - 1, n * n, n * n + n, n * n + n + 1})
            sums.push_back(static_cast<std::int32_t>(square));
    sums.push_back(std::numeric_limits<std::int32_t>::max());
    sums.push_back(std::numeric_limits<std::int32_t>::min());

    int differences = 0;
    for (std::int32_t sum : sums) {
        double core;
        const bool valid = taskio::softSquareRoot(sum, core);
        const double x87 = x87RootOfInteger(sum);
        const bool same = valid == (sum >= 0) &&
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
