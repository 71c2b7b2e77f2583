// Exact decimal values of doubles, for checking number texts.
//
// Every finite double is m × 2^e with whole m and e, so its decimal expansion
// is finite; it is computed here exactly with a small big-number type of our
// own. No library conversion (printf, strtod, iostreams) takes part, so the
// results are independent of the code they check.
//
// Contract:
// - exactDecimal(x), x finite: negative is the sign bit (-0 counts as
//   negative); integerDigits are the digits of int(|x|) without leading
//   zeros, "0" when |x| < 1; fractionDigits are the digits of frac(|x|)
//   without trailing zeros, empty when |x| is whole. A value that is not
//   finite violates the precondition and aborts the test run.
// - roundSignificant(v, n), n >= 1: |v| cut to n significant digits (down,
//   with the decimal exponent of its first digit) and rounded to n digits half
//   away from zero (nearest, with its own exponent, which is one higher when
//   the rounding carries into a new power of ten; nearest has n digits then
//   too). Zero gives n zeros with exponent 0.
// - roundDecimals(v, d), d >= 0: |v| × 10^d cut to a whole number (down) and
//   rounded half away from zero (nearest), as decimal digits without leading
//   zeros ("0" for zero).
// - In both, dropped holds the digits that follow the kept ones, without
//   trailing zeros: the part cut off is 0.dropped units of the last kept
//   digit. tie says it is exactly one half.
// - plusOne(digits): the decimal digit string plus one; it grows by a digit
//   when all its digits are 9.
// - fixedText(negative, scaled, d): the whole number scaled read as
//   scaled / 10^d and written "-" (if negative), the integer digits without
//   leading zeros ("0" when there are none), and with d > 0 a "." and
//   exactly d decimals.
// - exponentText(negative, digits, exponent): "-" or a blank, the first
//   digit, ".", the other digits, "E", "-" or "+", |exponent| in three digits.
// - droppedFraction(dropped): the value 0.dropped, to long double precision;
//   an approximation for bounds, not an exact value.
#pragma once

#include <string>

namespace testing_support {

struct ExactDecimal {
    bool negative = false;
    std::string integerDigits;
    std::string fractionDigits;
};

ExactDecimal exactDecimal(double x);

struct SignificantRounding {
    std::string down;  // n digits
    int downExponent = 0;
    std::string nearest;  // n digits
    int nearestExponent = 0;
    std::string dropped;
    bool tie = false;
};

SignificantRounding roundSignificant(const ExactDecimal& v, int n);

struct DecimalRounding {
    std::string down;
    std::string nearest;
    std::string dropped;
    bool tie = false;
};

DecimalRounding roundDecimals(const ExactDecimal& v, int d);

std::string plusOne(std::string digits);

std::string fixedText(bool negative, const std::string& scaled, int d);

std::string exponentText(bool negative, const std::string& digits, int exponent);

long double droppedFraction(const std::string& dropped);

}  // namespace testing_support
