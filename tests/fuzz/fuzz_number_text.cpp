// The number text of any double for any width and decimals: no crash, no
// text over its stated limit of 53 bytes, the padding its width asks for, the
// form its decimals choose, and a text that a plain parser (strtold) reads
// back as the value rounded to the text's last digit. The rounding allowance
// may round a remainder just below one half up, so the text may stand up to
// three quarters of a unit of its last digit from the value, never more.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "check.h"
#include "number_text.h"

namespace {

using fuzzing::check;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// How far the text may stand from the value: three quarters of the unit of
// its last digit, and what an 80-bit parse of it can add.
void checkNear(const std::string& text, long double unit, double value) {
    long double read = std::strtold(text.c_str(), nullptr);
    long double distance = std::fabs(read - static_cast<long double>(value));
    check(distance <= 0.75L * unit + std::fabs(read) * 1e-18L);
}

// " d.ddddE+ddd" or "-d.dddE-ddd": the mantissa digits and the exponent.
void checkExponentForm(const std::string& text, double value, int budget) {
    check(text.size() >= 8);
    check(text[0] == (std::signbit(value) ? '-' : ' '));
    check(isDigit(text[1]) && text[2] == '.');
    std::size_t e = text.find('E');
    check(e != std::string::npos && text.size() == e + 5);
    std::size_t digits = e - 2;  // the first digit and those after the point
    for (std::size_t i = 3; i < e; ++i) check(isDigit(text[i]));
    check(digits == static_cast<std::size_t>(budget) || digits == static_cast<std::size_t>(budget) + 1);
    check(text[e + 1] == '+' || text[e + 1] == '-');
    check(isDigit(text[e + 2]) && isDigit(text[e + 3]) && isDigit(text[e + 4]));
    int exponent = std::atoi(text.c_str() + e + 2) * (text[e + 1] == '-' ? -1 : 1);
    checkNear(text, std::pow(10.0L, exponent - static_cast<int>(digits) + 1), value);
}

// "-"? integer digits, then "." and exactly `decimals` digits when there are any.
void checkFixedForm(const std::string& text, double value, int decimals) {
    std::size_t p = 0;
    if (std::signbit(value)) check(text[p++] == '-');
    std::size_t start = p;
    while (p < text.size() && isDigit(text[p])) ++p;
    const int integerDigits = static_cast<int>(p - start);
    check(integerDigits >= 1 && (integerDigits == 1 || text[start] != '0'));
    if (decimals > 0) {
        check(p < text.size() && text[p++] == '.');
        for (int i = 0; i < decimals; ++i) check(p < text.size() && isDigit(text[p++]));
    }
    check(p == text.size());
    // Fifteen significant digits at most: the integer ones use up the budget
    // first, what is left goes to the decimals.
    const bool whole = text[start] != '0';
    int lastDigit = whole ? -std::min(decimals, std::max(0, 15 - integerDigits)) : -decimals;
    if (whole && integerDigits > 15) lastDigit = integerDigits - 15;
    checkNear(text, std::pow(10.0L, lastDigit), value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    // Every double, by its bits: NaNs, infinities, subnormals and -0 included.
    const double value = std::bit_cast<double>(provider.ConsumeIntegral<std::uint64_t>());
    // Most runs use the widths and decimals around the limits; some any value.
    const bool anyWidth = provider.ConsumeBool();
    const auto width = anyWidth ? provider.ConsumeIntegral<std::int32_t>() : provider.ConsumeIntegralInRange(-3, 40);
    const auto decimals = anyWidth ? provider.ConsumeIntegral<std::int32_t>() : provider.ConsumeIntegralInRange(-2, 20);

    taskio::NumberText result = taskio::numberText(value, width, decimals);
    check(result.length <= 53);
    const std::string text(reinterpret_cast<const char*>(result.bytes), result.length);
    const bool given = decimals >= 0;
    // A width below 9 counts as 9 in the exponent form of a finite value.
    const bool finite = std::isfinite(value);
    const std::int32_t shownWidth = finite && !given && width >= 0 && width < 9 ? 9 : width;
    const std::int32_t length = result.length;
    check(result.padding == static_cast<std::uint32_t>(shownWidth > length ? shownWidth - length : 0));

    if (std::isnan(value)) {
        check(text == "Nan");
    } else if (std::isinf(value)) {
        check(text == (value > 0 ? "+Inf" : "-Inf"));
    } else if (!given || text.find('E') != std::string::npos) {
        const int budget = !given && shownWidth > 0 && shownWidth < 22 ? shownWidth - 7 : 15;
        checkExponentForm(text, value, budget);
        if (!given && (width == taskio::defaultRealWidth)) check(text.size() == 22 || text.size() == 23);
        if (given) check(std::fabs(value) >= 1e35);  // only past the fixed-form limit
    } else {
        checkFixedForm(text, value, decimals > 15 ? 15 : decimals);
    }
    return 0;
}
