// The number algorithms over their whole domain in the programs: the root of
// every 16-bit sum from 0 to 32767, its default text and its whole-number
// text, checked against the correctly rounded root and an exact decimal
// computation; and random doubles in the fixed form, checked against the
// exact computation within what the algorithm guarantees.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "exact_decimal.h"
#include "number_text.h"
#include "number_texts.h"
#include "numbers.h"
#include "rounded_up_sums.h"
#include "short_texts.h"

namespace {

using testing_support::stringOf;
using testing_support::textOf;

using testing_support::bitsOf;
using testing_support::exactDecimal;
using testing_support::fromBits;
using testing_support::rendered;

constexpr int sumCount = 32768;
// The rounding allowance by which the number texts lift a remainder before
// its digits are produced.
constexpr long double allowance = 2.2204460493e-16L;

// The correctly rounded root of a double: the unit tests' double arithmetic
// runs in SSE2 on x86 and in the FP unit on aarch64, whose square roots round
// once, where x87 code rounds to 64 bits and then again.
double correctlyRoundedRoot(double x) { return __builtin_sqrt(x); }

// The sums found and the sums expected, with what is extra and what is
// missing spelled out.
::testing::AssertionResult sameSums(const std::set<int>& found, const std::set<int>& expected) {
    std::ostringstream extra, missing;
    for (int sum : found)
        if (!expected.count(sum)) extra << " " << sum;
    for (int sum : expected)
        if (!found.count(sum)) missing << " " << sum;
    if (extra.str().empty() && missing.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "unexpected sums:" << extra.str() << "; missing sums:" << missing.str();
}

TEST(ExactDecimal, KnownExpansions) {
    struct Row {
        double value;
        std::string integerDigits;
        std::string fractionDigits;
    } rows[] = {
        {0.0, "0", ""},
        {0.1, "0", "1000000000000000055511151231257827021181583404541015625"},
        {123.456, "123", "4560000000000030695446184836328029632568359375"},
        {-2.5, "2", "5"},
        {1.2345678901234568e17, "123456789012345680", ""},
        {1e36, "1000000000000000042420637374017961984", ""},
    };
    for (const Row& row : rows) {
        const auto v = exactDecimal(row.value);
        EXPECT_EQ(v.integerDigits, row.integerDigits);
        EXPECT_EQ(v.fractionDigits, row.fractionDigits);
    }
    // The least denormal, 2^-1074, and the largest double.
    const auto least = exactDecimal(fromBits(1));
    EXPECT_EQ(least.integerDigits, "0");
    EXPECT_EQ(least.fractionDigits.size(), 1074u);
    EXPECT_EQ(least.fractionDigits.substr(0, 343), std::string(323, '0') + "49406564584124654417");
    EXPECT_EQ(least.fractionDigits.substr(1054), "19718265533447265625");
    const auto largest = exactDecimal(fromBits(0x7FEFFFFFFFFFFFFF));
    EXPECT_EQ(largest.integerDigits.size(), 309u);
    EXPECT_EQ(largest.integerDigits.substr(0, 20), "17976931348623157081");
    EXPECT_EQ(largest.integerDigits.substr(289), "50404026184124858368");
    EXPECT_TRUE(exactDecimal(-0.0).negative);

    auto r = roundSignificant(exactDecimal(0.9999999999999996), 15);
    EXPECT_EQ(r.down, "999999999999999");
    EXPECT_EQ(r.downExponent, -1);
    EXPECT_EQ(r.nearest, "100000000000000");
    EXPECT_EQ(r.nearestExponent, 0);
    auto tie = roundDecimals(exactDecimal(-2.5), 0);
    EXPECT_EQ(tie.down, "2");
    EXPECT_EQ(tie.nearest, "3");
    EXPECT_TRUE(tie.tie);
    EXPECT_EQ(testing_support::fixedText(true, "5", 3), "-0.005");
    EXPECT_EQ(testing_support::fixedText(false, "12345", 0), "12345");
    EXPECT_EQ(testing_support::exponentText(false, "123", -5), " 1.23E-005");
}

TEST(RootDomain, SquareRootIsTheCorrectlyRoundedRootButAtEightSums) {
    std::set<int> offByOne, wrong;
    for (int sum = 0; sum < sumCount; ++sum) {
        const std::uint64_t root = bitsOf(taskio::squareRoot(sum));
        const std::uint64_t correct = bitsOf(correctlyRoundedRoot(sum));
        if (root == correct) continue;
        (root + 1 == correct || root == correct + 1 ? offByOne : wrong).insert(sum);
    }
    EXPECT_TRUE(sameSums(wrong, {})) << "roots more than one unit in the last place off";
    EXPECT_TRUE(sameSums(offByOne, {2435, 9740, 10809, 15974, 19713, 23965, 29419, 31626}));
    EXPECT_EQ(bitsOf(taskio::squareRoot(2435)), 0x4048AC40868F92C2u);
    EXPECT_EQ(bitsOf(taskio::squareRoot(4)), bitsOf(2.0));
}

TEST(RootDomain, DefaultTextHasTheCorrectMantissaButAtEighteenSums) {
    std::set<int> oneAbove, wrong;
    for (int sum = 0; sum < sumCount; ++sum) {
        const double root = taskio::squareRoot(sum);
        taskio::ShortText text;
        taskio::realToText(root, text);
        const std::string s = stringOf(text);
        std::int32_t errorPosition = -1;
        const std::int32_t value = taskio::textToInteger(2, text, errorPosition);
        if (s.size() != 22 || s[0] != ' ' || s[2] != '.' || s[17] != 'E' || s[18] != '+' || value != 0 ||
            errorPosition != 3) {
            ADD_FAILURE() << "sum " << sum << ": \"" << s << "\", textToInteger " << value << " at " << errorPosition;
            continue;
        }

        const auto rounding = roundSignificant(exactDecimal(root), 15);
        const std::string mantissa = s.substr(1, 1) + s.substr(3, 14);
        const int exponent = std::stoi(s.substr(19, 3));
        if (exponent != rounding.nearestExponent) {
            wrong.insert(sum);
        } else if (mantissa != rounding.nearest) {
            (mantissa == testing_support::plusOne(rounding.nearest) ? oneAbove : wrong).insert(sum);
        }
    }
    EXPECT_TRUE(sameSums(wrong, {})) << "texts neither correct nor one unit above";
    EXPECT_TRUE(sameSums(oneAbove, testing_support::roundedUpSums));
}

TEST(RootDomain, WidthTenTextIsTheCorrectlyRoundedWholeNumber) {
    std::set<int> wrong;
    for (int sum = 0; sum < sumCount; ++sum) {
        const double root = taskio::squareRoot(sum);
        const std::string whole = roundDecimals(exactDecimal(root), 0).nearest;
        const std::string expected = std::string(10 - whole.size(), ' ') + whole;
        const std::string text = rendered(taskio::numberText(root, 10, 0));
        if (text != expected) {
            if (wrong.size() < 5) ADD_FAILURE() << "sum " << sum << ": \"" << text << "\", not \"" << expected << "\"";
            wrong.insert(sum);
        }
    }
    EXPECT_TRUE(sameSums(wrong, {}));
}

// What the algorithm guarantees for |x| < 1e15 (at most 15 integer digits,
// all exact in the extended format), with the digits counted from the exact
// value:
// - the produced digits cover n places after the point: min(d, 15 - k) for
//   k integer digits, min(d, 15) below 1 (each scaling by 10 that adds a
//   leading zero takes a digit of the budget), and the rest of the d
//   decimals are zeros; without decimals, 15 significant digits;
// - with F the exact value cut after those digits and f the part cut off,
//   in units of the last digit, the result is F + 1 when f >= 1/2 and F or
//   F + 1 when f < 1/2. Before its digits are produced, the remainder r
//   (below 1) is enlarged by allowance × r, the rounding allowance of the
//   algorithm (`allowance` above): at most allowance × 10^p units of
//   the last of the p digits produced from it (0.22 units for p = 15). That
//   is far more than the rounding errors of the extended steps, so nothing at
//   or above one half rounds down, and it raises the result by one unit at
//   most: F + 1 with f < 1/2 needs f >= 1/2 - allowance × 10^p (the bound
//   checked adds a tenth for those errors).
// Values whose first 14 significant digits are all 9 lie within the
// allowance below a power of ten, where the allowance decides the number of
// integer digits or leading zeros; they are left out.
class Expectation {
public:
    Expectation(double x, int d) : value_(exactDecimal(x)), d_(d > 15 ? 15 : d) {}

    bool nearPowerOfTen() const { return roundSignificant(value_, 14).down == std::string(14, '9'); }

    // The texts the fixed form may have; empty when the text must be the
    // first one.
    std::pair<std::string, std::string> fixed() const {
        const int k = value_.integerDigits == "0" ? 0 : static_cast<int>(value_.integerDigits.size());
        const int places = k > 0 ? std::min(d_, 15 - k) : d_;
        const int produced = k > 0 ? places : places - leadingZeros();
        const auto rounding = roundDecimals(value_, places);
        const std::string zeros(static_cast<std::size_t>(d_ - places), '0');
        auto text = [&](const std::string& scaled) {
            return testing_support::fixedText(value_.negative, scaled + zeros, d_);
        };
        if (rounding.nearest != rounding.down) return {text(rounding.nearest), ""};
        if (!mayRoundUp(rounding.dropped, produced)) return {text(rounding.down), ""};
        return {text(rounding.down), text(testing_support::plusOne(rounding.down))};
    }

    std::pair<std::string, std::string> exponentForm() const {
        const int k = value_.integerDigits == "0" ? 0 : static_cast<int>(value_.integerDigits.size());
        const auto rounding = roundSignificant(value_, 15);
        auto text = [&](const std::string& digits, int exponent) {
            return testing_support::exponentText(value_.negative, digits, exponent);
        };
        if (rounding.nearest != rounding.down) return {text(rounding.nearest, rounding.nearestExponent), ""};
        if (!mayRoundUp(rounding.dropped, k > 0 ? 15 - k : 15)) return {text(rounding.down, rounding.downExponent), ""};
        return {text(rounding.down, rounding.downExponent),
                text(testing_support::plusOne(rounding.down), rounding.downExponent)};
    }

private:
    int leadingZeros() const {
        const std::size_t first = value_.fractionDigits.find_first_not_of('0');
        return first == std::string::npos ? 0 : static_cast<int>(first);
    }

    static bool mayRoundUp(const std::string& dropped, int produced) {
        if (dropped.empty() || produced < 0) return false;
        return testing_support::droppedFraction(dropped) >= 0.5L - 1.1L * allowance * std::pow(10.0L, produced);
    }

    testing_support::ExactDecimal value_;
    int d_;
};

bool oneOf(const std::string& text, const std::pair<std::string, std::string>& allowed) {
    return text == allowed.first || (!allowed.second.empty() && text == allowed.second);
}

// The roots the 32-bit program can take: every non-negative 32-bit sum has a
// root below 46341, so its width-1000 text is exactly 1000 bytes. Random sums
// and the sums next to squares and to halfway points, checked against the
// correctly rounded whole number.
TEST(RootDomain, WidthThousandTextOfEveryNonNegative32BitSum) {
    std::vector<std::int32_t> sums = {0, 1, 2, 3, 2147483647, 2147395600, 2147395599, 2147441940, 2147441941};
    for (std::int64_t n = 1; n * n + n < 2147483647LL; n += 97)
        for (std::int64_t delta : {-1, 0, 1})
            for (std::int64_t value : {n * n + delta, n * n + n + delta})  // n^2 + n: just below n + 1/2
                if (value >= 0 && value <= 2147483647) sums.push_back(static_cast<std::int32_t>(value));
    std::mt19937 random(20261222);
    std::uniform_int_distribution<std::int32_t> anySum(0, 2147483647);
    for (int i = 0; i < 100000; ++i) sums.push_back(anySum(random));

    int wrong = 0;
    for (std::int32_t sum : sums) {
        const double root = taskio::squareRoot(sum);
        const std::string whole = roundDecimals(exactDecimal(root), 0).nearest;
        const std::string text = rendered(taskio::numberText(root, 1000, 0));
        if (text.size() != 1000 || text != std::string(1000 - whole.size(), ' ') + whole) {
            if (++wrong <= 5)
                ADD_FAILURE() << "sum " << sum << ": " << text.size() << " bytes ending \""
                              << text.substr(text.size() > 8 ? text.size() - 8 : 0) << "\"";
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(RandomReals, FixedAndExponentFormsMatchTheExactValue) {
    std::mt19937_64 random(20240611);
    int checked = 0, roundedUpByAllowance = 0, ties = 0;
    for (int i = 0; i < 200000; ++i) {
        double x;
        if (i % 4 == 0) {
            // Few significant bits: exact halves and other short decimals.
            const auto numerator = static_cast<double>(random() % 2000001) - 1000000.0;
            x = std::ldexp(numerator, -static_cast<int>(random() % 24));
        } else {
            // Any bit pattern from about 1e-20 to 1e15, either sign.
            const std::uint64_t exponent = 1023 - 66 + random() % (66 + 50);
            x = fromBits((random() & 0x800FFFFFFFFFFFFFu) | (exponent << 52));
            if (std::fabs(x) >= 1e15) continue;
        }
        const int d = static_cast<int>(random() % 18);
        const Expectation expectation(x, d);
        if (expectation.nearPowerOfTen()) continue;
        ++checked;

        const auto fixed = expectation.fixed();
        const std::string fixedText = rendered(taskio::numberText(x, 0, d));
        ASSERT_TRUE(oneOf(fixedText, fixed))
            << std::hexfloat << x << " with " << d << " decimals: \"" << fixedText << "\", expected \"" << fixed.first
            << "\"" << (fixed.second.empty() ? "" : " or \"" + fixed.second + "\"");
        if (!fixed.second.empty() && fixedText == fixed.second) ++roundedUpByAllowance;
        if (roundDecimals(exactDecimal(x), d > 15 ? 15 : d).tie) ++ties;

        const auto exponentForm = expectation.exponentForm();
        const std::string defaultText = rendered(taskio::numberText(x, taskio::defaultRealWidth, -1));
        ASSERT_TRUE(oneOf(defaultText, exponentForm))
            << std::hexfloat << x << " default: \"" << defaultText << "\", expected \"" << exponentForm.first << "\""
            << (exponentForm.second.empty() ? "" : " or \"" + exponentForm.second + "\"");
    }
    // The inputs must reach the cases that matter.
    EXPECT_GT(checked, 150000);
    EXPECT_GT(ties, 1000);
    RecordProperty("roundedUpByAllowance", roundedUpByAllowance);
}

}  // namespace
