/*
 * Turns a double into its exact decimal digits using integer arithmetic only, then rounds and
 * formats those digits as strings. exactDecimal splits the bits into m × 2^e and lets BigDecimal
 * scale m by powers of 2 or 5. The rounding functions cut the resulting digit strings, and their
 * results have the shape that fixedText and exponentText take. Nothing is shared between calls.
 * The tie test relies on dropped digits having lost their trailing zeros first.
 */
#include "exact_decimal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace testing_support {

namespace {

std::string withoutLeadingZeros(const std::string& digits) {
    std::size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? "0" : digits.substr(first);
}

// Unlike withoutLeadingZeros, all zeros give an empty string here, which the rounding code reads
// as nothing dropped.
std::string withoutTrailingZeros(const std::string& digits) {
    std::size_t last = digits.find_last_not_of('0');
    return last == std::string::npos ? "" : digits.substr(0, last + 1);
}

// A non-negative whole number in base 10^9, least significant limb first.
class BigDecimal {
public:
    // The loop body runs at least once, so zero still gets one limb and digits() has something to
    // print.
    explicit BigDecimal(std::uint64_t value) {
        do {
            limbs_.push_back(static_cast<std::uint32_t>(value % base));
            value /= base;
        } while (value != 0);
    }

    // this × factor^count, in steps whose products stay below 2^64.
    void multiplyByPower(std::uint32_t factor, int count, std::uint32_t largestStep) {
        // Gathers as many factors as fit in largestStep before each pass over the limbs: 31 twos
        // for 2^31, or 13 fives for 1220703125. factor must not exceed largestStep, or count would
        // never fall.
        while (count > 0) {
            std::uint64_t step = 1;
            while (count > 0 && step * factor <= largestStep) {
                step *= factor;
                --count;
            }
            multiply(static_cast<std::uint32_t>(step));
        }
    }

    // The decimal digits, without leading zeros ("0" for zero).
    std::string digits() const {
        std::string text;
        for (auto limb = limbs_.rbegin(); limb != limbs_.rend(); ++limb) {
            // Each limb is written with all nine digits, since zeros inside the number count:
            // limbs 7 and 1 give "1000000007". Only the zeros in front of the whole text are
            // removed.
            char part[9];
            std::uint32_t value = *limb;
            for (int i = 8; i >= 0; --i, value /= 10) part[i] = static_cast<char>('0' + value % 10);
            text.append(part, 9);
        }
        return withoutLeadingZeros(text);
    }

private:
    static constexpr std::uint64_t base = 1000000000;

    void multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (auto& limb : limbs_) {
            std::uint64_t product = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(product % base);
            carry = product / base;
        }
        // The carry can exceed 10^9 when the factor is near 2^32, so it may need two new limbs.
        while (carry != 0) {
            limbs_.push_back(static_cast<std::uint32_t>(carry % base));
            carry /= base;
        }
    }

    std::vector<std::uint32_t> limbs_;
};

// Rounding half away from zero looks at the first dropped digit only; the
// part is exactly one half when that digit is 5 and nothing follows it.
bool roundsUp(const std::string& dropped) { return !dropped.empty() && dropped[0] >= '5'; }
// Needs trailing zeros already removed: "500" would be a tie too, but would not match.
bool isTie(const std::string& dropped) { return dropped == "5"; }

}  // namespace

ExactDecimal exactDecimal(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased == 0x7FF) std::abort();
    std::uint64_t m = bits & 0xFFFFFFFFFFFFFull;
    // Subnormals have no implicit leading bit and share the exponent of the smallest normal
    // numbers, 1 - 1075 = -1074.
    int e = -1074;
    if (biased != 0) {
        m |= std::uint64_t{1} << 52;
        e = biased - 1075;
    }

    ExactDecimal v;
    v.negative = (bits >> 63) != 0;
    BigDecimal big(m);
    if (e >= 0) {
        big.multiplyByPower(2, e, 1u << 31);
        v.integerDigits = big.digits();
        return v;
    }
    // m / 2^-e = m × 5^-e / 10^-e: the last -e digits are the fraction.
    big.multiplyByPower(5, -e, 1220703125u);
    std::string digits = big.digits();
    const auto fractionLength = static_cast<std::size_t>(-e);
    // Pads so that at least one digit stands before the fraction. For 0.75, e is -53 and the
    // product has 53 digits, so one zero is added, giving integer part "0" and fraction "75".
    if (digits.size() <= fractionLength) digits.insert(0, fractionLength - digits.size() + 1, '0');
    v.integerDigits = withoutLeadingZeros(digits.substr(0, digits.size() - fractionLength));
    v.fractionDigits = withoutTrailingZeros(digits.substr(digits.size() - fractionLength));
    return v;
}

SignificantRounding roundSignificant(const ExactDecimal& v, int n) {
    SignificantRounding result;
    std::string significant;
    int exponent;
    if (v.integerDigits != "0") {
        significant = v.integerDigits + v.fractionDigits;
        exponent = static_cast<int>(v.integerDigits.size()) - 1;
    } else {
        // The count of zeros after the point gives the exponent: 0.00123 has two, so its first
        // digit stands at 10^-3.
        std::size_t first = v.fractionDigits.find_first_not_of('0');
        if (first == std::string::npos) {
            result.down = result.nearest = std::string(static_cast<std::size_t>(n), '0');
            return result;
        }
        significant = v.fractionDigits.substr(first);
        exponent = -static_cast<int>(first) - 1;
    }
    const auto count = static_cast<std::size_t>(n);
    if (significant.size() < count) significant.append(count - significant.size(), '0');
    result.down = significant.substr(0, count);
    result.downExponent = exponent;
    result.dropped = withoutTrailingZeros(significant.substr(count));
    result.tie = isTie(result.dropped);
    result.nearest = result.down;
    result.nearestExponent = exponent;
    if (roundsUp(result.dropped)) {
        // A carry through all nines makes one digit too many. For 9.96 and n = 2, down is "99" and
        // plusOne gives "100", which is cut to "10" with the exponent raised from 0 to 1.
        result.nearest = plusOne(result.down);
        if (result.nearest.size() > count) {
            result.nearest.pop_back();
            ++result.nearestExponent;
        }
    }
    return result;
}

DecimalRounding roundDecimals(const ExactDecimal& v, int d) {
    DecimalRounding result;
    std::string fraction = v.fractionDigits;
    const auto count = static_cast<std::size_t>(d);
    if (fraction.size() < count) fraction.append(count - fraction.size(), '0');
    // Joining the integer digits to d decimals is the multiplication by 10^d. For 0.375 and d = 2,
    // "037" becomes "37", dropped is "5", tie is true and nearest is "38".
    result.down = withoutLeadingZeros(v.integerDigits + fraction.substr(0, count));
    result.dropped = withoutTrailingZeros(fraction.substr(count));
    result.tie = isTie(result.dropped);
    result.nearest = roundsUp(result.dropped) ? plusOne(result.down) : result.down;
    return result;
}

std::string plusOne(std::string digits) {
    // Turns trailing nines into zeros until a digit can take the carry: "199" becomes "200". If
    // none can, the 1 goes in front.
    for (auto i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return digits;
        }
        digits[i] = '0';
    }
    return "1" + digits;
}

std::string fixedText(bool negative, const std::string& scaled, int d) {
    const auto count = static_cast<std::size_t>(d);
    std::string digits = scaled;
    // Ensures a digit before the point: "5" with d = 2 becomes "005" and prints as 0.05.
    if (digits.size() < count + 1) digits.insert(0, count + 1 - digits.size(), '0');
    std::string text = negative ? "-" : "";
    text += withoutLeadingZeros(digits.substr(0, digits.size() - count));
    if (d > 0) text += "." + digits.substr(digits.size() - count);
    return text;
}

// digits must hold at least one digit, and |exponent| must stay below 1000 to fit the three
// places.
std::string exponentText(bool negative, const std::string& digits, int exponent) {
    std::string text(1, negative ? '-' : ' ');
    text += digits.substr(0, 1) + "." + digits.substr(1) + "E" + (exponent < 0 ? "-" : "+");
    const int magnitude = exponent < 0 ? -exponent : exponent;
    text += static_cast<char>('0' + magnitude / 100);
    text += static_cast<char>('0' + magnitude / 10 % 10);
    text += static_cast<char>('0' + magnitude % 10);
    return text;
}

long double droppedFraction(const std::string& dropped) {
    long double value = 0;
    long double unit = 0.1L;
    // Stops after 30 digits, since the rest together add less than 10^-30.
    for (std::size_t i = 0; i < dropped.size() && i < 30; ++i, unit /= 10) value += (dropped[i] - '0') * unit;
    return value;
}

}  // namespace testing_support
