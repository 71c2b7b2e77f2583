// The number text algorithm over a type E of the 80-bit extended format:
// numberTextIn<E> computes what number_text.h states for numberTextOfBits,
// every operation rounded as E rounds it. The layer instantiates it with the
// build's extended type; the tests with both the x87's and the core's, to
// compare them.
#pragma once

#include <cstdint>
#include <cstring>

#include "extended_parts.h"
#include "number_text.h"

namespace taskio::number_text_detail {

// Added to the fraction, times itself, before it is rounded: a remainder
// just below one half of the last digit rounds up as well. 2.2204460493e-16
// in extended precision.
template <class E>
inline E roundingAllowance() {
    return extendedFromBits<E>(0x3FCB, 0x800000000C4D485B);
}
// 0.1 and 0.5 in extended precision.
template <class E>
inline E oneTenth() {
    return extendedFromBits<E>(0x3FFB, 0xCCCCCCCCCCCCCCCD);
}
template <class E>
inline E oneHalf() {
    return extendedFromBits<E>(0x3FFE, 0x8000000000000000);
}

// The significant digits of a text with decimals or of the default width.
constexpr int fullDigitBudget = 15;
constexpr int narrowestExponentText = 9;
// What the exponent form adds to its digits: the sign, the point, "E", the
// exponent's sign and its three digits.
constexpr int exponentFormOverhead = 7;
constexpr int decimalsLimit = 15;
// Above this decimal exponent a text with decimals takes the exponent form.
constexpr int fixedFormLimit = 35;
// The magnitude and its quotients by ten down to the first at most one: the
// largest double has 309 integer digits.
constexpr int maxQuotients = 312;

// What a width and a decimals value ask of the text.
struct Format {
    std::int32_t width;
    bool decimalsGiven;
    std::int32_t decimals;  // from 0 to decimalsLimit when given
    int digitBudget;        // the significant digits the text may have
};

// Decimals beyond the limit count as the limit. Without decimals, a width too
// narrow for the exponent form counts as the narrowest one, and a width below
// the default leaves room for fewer digits.
inline Format formatFor(std::int32_t width, std::int32_t decimals) {
    Format format{width, decimals >= 0, decimals, fullDigitBudget};
    if (format.decimalsGiven) {
        if (decimals > decimalsLimit) format.decimals = decimalsLimit;
    } else {
        if (width >= 0 && width < narrowestExponentText) format.width = narrowestExponentText;
        if (format.width > 0 && format.width < defaultRealWidth)
            format.digitBudget = format.width - exponentFormOverhead;
    }
    return format;
}

// The significant digits, leading one first, with room in front for the new
// leading 1 of a carry past the first digit.
struct Digits {
    std::uint8_t value[24];
    int first = 1;
    int end = 1;

    int count() const { return end - first; }
    void push(std::int64_t digit) { value[end++] = static_cast<std::uint8_t>(digit); }
    // Digit i, counted from the leading one; zeros past the last.
    std::uint8_t at(int i) const { return i < count() ? value[first + i] : 0; }
};

// The digits of the text and the decimal exponent of the leading one.
struct Significand {
    Digits digits;
    int exponent = 0;
};

// The carry: one unit more in the last digit. Every 9 it reaches becomes 0
// and passes the carry on; a carry past the first digit, or one with no digit
// yet, puts a new leading 1 in front and raises the exponent. No digit is
// dropped for it.
inline void addOneToLastDigit(Significand& significand) {
    Digits& digits = significand.digits;
    for (int i = digits.end - 1; i >= digits.first; --i) {
        if (++digits.value[i] != 10) return;
        digits.value[i] = 0;
    }
    digits.value[--digits.first] = 1;
    ++significand.exponent;
}

// The magnitude divided by ten again and again, each quotient rounded to the
// 64-bit significand. Each quotient above 1 less the allowance stands for an
// integer digit: count is their number, 0 for a magnitude below one.
template <class E>
struct IntegerDigits {
    E quotients[maxQuotients];
    int count = 0;

    explicit IntegerDigits(E magnitude) {
        const E limit = 1 - roundingAllowance<E>();
        quotients[0] = magnitude;
        while (quotients[count] > limit) {
            quotients[count + 1] = quotients[count] / 10;
            ++count;
        }
    }

    // The digit of the place 10 to the power of place: its quotient less ten
    // times the whole part of the next one, which for the leading digit is 0.
    std::int64_t digit(int place) const {
        const E higher = place == count - 1 ? E(0) : 10 * truncated(quotients[place + 1]);
        return truncatedToInteger(quotients[place] - higher);
    }
};

// Takes the integer digits, leading one first, one unit of the budget each,
// while the budget lasts. True when all of them fit and the fraction's digits
// follow. Otherwise the first digit left over rounds the last one taken, by
// itself, and the text has no fraction digits.
template <class E>
bool takeIntegerDigits(const IntegerDigits<E>& integer, int& budget, Significand& significand) {
    significand.exponent = integer.count - 1;
    int place = integer.count - 1;
    for (; place >= 0 && budget > 0; --place, --budget) significand.digits.push(integer.digit(place));
    if (place < 0) return true;
    if (integer.digit(place) >= 5) addOneToLastDigit(significand);
    return false;
}

// A magnitude below one, not zero, scaled by ten until its first digit is
// not zero; the exponent goes down with each step. With decimals given, each
// zero after the point takes a unit of the budget, since the decimals count
// from the point.
template <class E>
E scaleBelowOne(E fraction, bool decimalsGiven, int& budget, int& exponent) {
    const E limit = oneTenth<E>() - roundingAllowance<E>();
    exponent = -1;
    while (fraction < limit) {
        fraction = fraction * 10;
        --exponent;
        if (decimalsGiven) --budget;
    }
    return fraction;
}

// 10 to the power of count, for count from 0 to the digit budget. Each is an
// integer below 2^63, exact in the extended format, so the value is the one
// that multiplying by ten count times gives.
inline std::int64_t powerOfTen(int count) {
    std::int64_t power = 1;
    for (int i = 0; i < count; ++i) power *= 10;
    return power;
}

// The fraction rounded at its count-th digit, half away from zero: enlarged by
// the allowance times itself and, once it reaches half a unit of that digit,
// by the half unit. A fraction that reaches one carries into the digits
// before it and keeps only its part below one.
template <class E>
E roundFraction(E fraction, int count, Significand& significand) {
    const E halfUnit = oneHalf<E>() / static_cast<E>(powerOfTen(count));
    fraction = fraction + roundingAllowance<E>() * fraction;
    if (fraction >= halfUnit) fraction = fraction + halfUnit;
    if (truncatedToInteger(fraction) == 1) {
        addOneToLastDigit(significand);
        fraction = fraction - truncated(fraction);
    }
    return fraction;
}

// The first count digits of a rounded fraction, each the whole part of the
// fraction times ten. Taking off the digit just produced is taking off the
// whole part.
template <class E>
void takeFractionDigits(E fraction, int count, Significand& significand) {
    std::int64_t digit = truncatedToInteger(fraction);
    for (int i = 0; i < count; ++i) {
        fraction = (fraction - static_cast<E>(digit)) * 10;
        digit = truncatedToInteger(fraction);
        significand.digits.push(digit);
    }
}

// The digits and the exponent of a finite magnitude for the format.
template <class E>
Significand significandOf(E magnitude, const Format& format) {
    Significand significand;
    int budget = format.digitBudget;
    const IntegerDigits<E> integer(magnitude);
    E fraction = magnitude;
    if (integer.count > 0) {
        if (!takeIntegerDigits(integer, budget, significand)) return significand;
        fraction = magnitude - truncated(magnitude);
    }
    if (format.decimalsGiven && budget > format.decimals) budget = format.decimals;
    if (integer.count == 0 && fraction != 0)
        fraction = scaleBelowOne(fraction, format.decimalsGiven, budget, significand.exponent);
    // Leading zeros that took more than the budget leave no digit to round.
    if (budget >= 0) takeFractionDigits(roundFraction(fraction, budget, significand), budget, significand);
    return significand;
}

// Builds the text in place, byte by byte.
struct TextBuilder {
    NumberText& text;
    void put(char c) { text.bytes[text.length++] = static_cast<std::uint8_t>(c); }
    void put(const char* s) {
        while (*s) put(*s++);
    }
    void digit(std::uint8_t d) { put(static_cast<char>('0' + d)); }
};

// The sign or a blank, d.ddd, "E", the exponent's sign and three digits.
inline void putExponentForm(TextBuilder& out, bool negative, const Significand& significand) {
    const Digits& digits = significand.digits;
    out.put(negative ? '-' : ' ');
    out.digit(digits.at(0));
    out.put('.');
    for (int i = 1; i < digits.count(); ++i) out.digit(digits.at(i));
    out.put('E');
    const int exponent = significand.exponent;
    out.put(exponent < 0 ? '-' : '+');
    const int magnitude = exponent < 0 ? -exponent : exponent;
    out.digit(static_cast<std::uint8_t>(magnitude / 100));
    out.digit(static_cast<std::uint8_t>(magnitude / 10 % 10));
    out.digit(static_cast<std::uint8_t>(magnitude % 10));
}

// "-" for a negative sign, the integer digits, "0" below one, and exactly the
// decimals after a point when there are any; digits past the last are zeros.
inline void putFixedForm(TextBuilder& out, bool negative, const Significand& significand, int decimals) {
    const Digits& digits = significand.digits;
    const int exponent = significand.exponent;
    if (negative) out.put('-');
    if (exponent >= 0) {
        for (int i = 0; i <= exponent; ++i) out.digit(digits.at(i));
        if (decimals > 0) out.put('.');
        for (int i = 0; i < decimals; ++i) out.digit(digits.at(exponent + 1 + i));
    } else {
        out.put('0');
        if (decimals > 0) out.put('.');
        const int zeros = -exponent - 1;
        for (int i = 0; i < decimals; ++i) out.digit(i < zeros ? 0 : digits.at(i - zeros));
    }
}

// The magnitude of the double of these bits, widened exactly.
template <class E>
E magnitudeOfBits(std::uint64_t bits) {
    double magnitude;
    const std::uint64_t magnitudeBits = bits & ~(std::uint64_t{1} << 63);
    std::memcpy(&magnitude, &magnitudeBits, sizeof magnitude);
    return magnitude;
}

}  // namespace taskio::number_text_detail

namespace taskio {

// The number text of the double whose IEEE bits these are, computed in E.
template <class E>
NumberText numberTextIn(std::uint64_t bits, std::int32_t width, std::int32_t decimals) {
    using namespace number_text_detail;
    NumberText text{};
    TextBuilder out{text};
    const bool negative = (bits >> 63) != 0;

    if (((bits >> 52) & 0x7FF) == 0x7FF) {
        if ((bits & 0xFFFFFFFFFFFFFull) != 0)
            out.put("Nan");
        else
            out.put(negative ? "-Inf" : "+Inf");
    } else {
        const Format format = formatFor(width, decimals);
        width = format.width;
        const Significand significand = significandOf(magnitudeOfBits<E>(bits), format);
        if (!format.decimalsGiven || significand.exponent > fixedFormLimit)
            putExponentForm(out, negative, significand);
        else
            putFixedForm(out, negative, significand, format.decimals);
    }

    if (width > text.length) text.padding = static_cast<std::uint32_t>(width - text.length);
    return text;
}

}  // namespace taskio
