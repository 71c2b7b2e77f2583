#include "number_text.h"

#include <cstring>

#include "extended.h"

namespace taskio {

namespace {

constexpr Extended allowance = 2.2204460493e-16L;
constexpr Extended oneTenth = 0.1L;
constexpr int digitBudget = 15;
constexpr int narrowestExponentText = 9;
constexpr int decimalsLimit = 15;
constexpr int fixedFormLimit = 35;
// q(0) of the largest double has 309 integer digits.
constexpr int maxQuotients = 312;

// The digit string D, with room in front for a carry's new leading 1.
struct Digits {
    std::uint8_t value[24];
    int first = 1;
    int end = 1;

    int count() const { return end - first; }
    void push(std::int64_t digit) { value[end++] = static_cast<std::uint8_t>(digit); }
    // Adds one to the last digit with carry; a carry beyond the first digit,
    // or an addition with no digit yet, puts a new leading 1 in front.
    bool addOne() {
        for (int i = end - 1; i >= first; --i) {
            if (++value[i] != 10) return false;
            value[i] = 0;
        }
        value[--first] = 1;
        return true;
    }
    std::uint8_t at(int i) const { return i < count() ? value[first + i] : 0; }
};

struct Out {
    NumberText& text;
    void put(char c) { text.bytes[text.length++] = static_cast<std::uint8_t>(c); }
    void put(const char* s) {
        while (*s) put(*s++);
    }
    void digit(std::uint8_t d) { put(static_cast<char>('0' + d)); }
};

}  // namespace

NumberText numberTextOfBits(std::uint64_t bits, std::int32_t width, std::int32_t decimals) {
    NumberText text{};
    Out out{text};
    const bool negative = (bits >> 63) != 0;
    const bool decimalsGiven = decimals >= 0;

    if (((bits >> 52) & 0x7FF) == 0x7FF) {
        if ((bits & 0xFFFFFFFFFFFFFull) != 0) out.put("Nan");
        else out.put(negative ? "-Inf" : "+Inf");
    } else {
        double magnitudeDouble;
        const std::uint64_t magnitudeBits = bits & ~(std::uint64_t{1} << 63);
        std::memcpy(&magnitudeDouble, &magnitudeBits, sizeof magnitudeDouble);
        const Extended a = magnitudeDouble;

        int n = digitBudget;
        if (decimalsGiven && decimals > decimalsLimit) decimals = decimalsLimit;
        if (!decimalsGiven) {
            if (width >= 0 && width < narrowestExponentText) width = narrowestExponentText;
            if (width > 0 && width < defaultRealWidth) n = width - 7;
        }

        // Integer digits, from the most significant one down.
        Extended q[maxQuotients];
        int k = 0;
        q[0] = a;
        while (q[k] > 1 - allowance) {
            q[k + 1] = q[k] / 10;
            ++k;
        }
        auto integerDigit = [&](int i) {
            Extended higher = i == k - 1 ? Extended{0} : 10 * truncated(q[i + 1]);
            return truncatedToInteger(q[i] - higher);
        };

        Digits digits;
        int e = 0;
        bool fractionDigits = true;
        if (k > 0) {
            e = k - 1;
            int i = k - 1;
            for (; i >= 0 && n > 0; --i, --n) digits.push(integerDigit(i));
            if (i >= 0) {
                // More integer digits than the budget: the next one decides.
                if (integerDigit(i) >= 5 && digits.addOne()) ++e;
                fractionDigits = false;
            }
        }

        if (fractionDigits) {
            Extended r = k > 0 ? a - truncated(a) : a;
            if (decimalsGiven && n > decimals) n = decimals;
            if (k == 0) {
                if (r == 0) {
                    e = 0;
                } else {
                    e = -1;
                    while (r < oneTenth - allowance) {
                        r = r * 10;
                        --e;
                        if (decimalsGiven) --n;
                    }
                }
            }
            if (n >= 0) {
                Extended power = 1;
                for (int j = 0; j < n; ++j) power = power * 10;
                const Extended half = Extended{0.5L} / power;
                r = r + allowance * r;
                if (r >= half) r = r + half;
                if (truncatedToInteger(r) == 1) {
                    if (digits.addOne()) ++e;
                    r = r - truncated(r);
                }
                // r - int(r) is r less the digit last taken from it.
                std::int64_t digit = truncatedToInteger(r);
                for (int j = 0; j < n; ++j) {
                    r = (r - static_cast<Extended>(digit)) * 10;
                    digit = truncatedToInteger(r);
                    digits.push(digit);
                }
            }
        }

        if (!decimalsGiven || e > fixedFormLimit) {
            out.put(negative ? '-' : ' ');
            out.digit(digits.at(0));
            out.put('.');
            for (int i = 1; i < digits.count(); ++i) out.digit(digits.at(i));
            out.put('E');
            out.put(e < 0 ? '-' : '+');
            const int magnitude = e < 0 ? -e : e;
            out.digit(static_cast<std::uint8_t>(magnitude / 100));
            out.digit(static_cast<std::uint8_t>(magnitude / 10 % 10));
            out.digit(static_cast<std::uint8_t>(magnitude % 10));
        } else {
            if (negative) out.put('-');
            if (e >= 0) {
                for (int i = 0; i <= e; ++i) out.digit(digits.at(i));
                if (decimals > 0) out.put('.');
                for (int i = 0; i < decimals; ++i) out.digit(digits.at(e + 1 + i));
            } else {
                out.put('0');
                if (decimals > 0) out.put('.');
                const int zeros = -e - 1;
                for (int i = 0; i < decimals; ++i) out.digit(i < zeros ? 0 : digits.at(i - zeros));
            }
        }
    }

    if (width > text.length) text.padding = static_cast<std::uint32_t>(width - text.length);
    return text;
}

}  // namespace taskio
