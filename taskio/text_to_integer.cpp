#include "numbers.h"

namespace taskio {

namespace {

// The digit value of a byte, or 16 for a byte that is no digit of any base.
int digitValue(std::uint8_t byte) {
    if (byte >= '0' && byte <= '9') return byte - '0';
    if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
    if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
    return 16;
}

}  // namespace

std::int32_t textToInteger(int width, const ShortText& text, std::int32_t& errorPosition) {
    const int length = text.length;
    // The common text first: one to nine decimal digits and nothing else,
    // which no limit can reach and whose leading zeros only drop out.
    if (length >= 1 && length <= 9) {
        std::uint32_t v = 0;
        int p = 0;
        for (; p < length; ++p) {
            const unsigned digit = text.bytes[p] - static_cast<unsigned>('0');
            if (digit > 9) break;
            v = v * 10 + digit;
        }
        if (p == length) {
            errorPosition = 0;
            return static_cast<std::int32_t>(v);
        }
    }
    auto at = [&](int position) { return text.bytes[position - 1]; };
    if (length == 0) {
        errorPosition = 1;
        return 0;
    }
    int p = 1;
    while (p <= length && (at(p) == ' ' || at(p) == '\t')) ++p;

    bool negative = false;
    if (p <= length && (at(p) == '-' || at(p) == '+')) negative = at(p++) == '-';

    unsigned base = 10;
    if (p <= length) {
        // $, x and 0x name base 16, % base 2, & base 8.
        const bool zeroX = at(p) == '0' && p < length && (at(p + 1) == 'x' || at(p + 1) == 'X');
        if (at(p) == '$' || at(p) == 'x' || at(p) == 'X' || zeroX)
            base = 16;
        else if (at(p) == '%')
            base = 2;
        else if (at(p) == '&')
            base = 8;
        if (base != 10) p += zeroX ? 2 : 1;
    }
    // Leading zeros, but never the text's last byte.
    while (p < length && at(p) == '0') ++p;
    if (p > length) {
        errorPosition = p;
        return 0;
    }

    const std::uint64_t limit = base != 10 ? 4294967295u : negative ? 2147483648u : 2147483647u;
    std::uint64_t v = 0;
    for (int firstDigit = p; p <= length; ++p) {
        if (at(p) == 0) {
            // A NUL ends the number; where the first digit belongs it stands
            // for a zero only when a "0" precedes it.
            if (p == firstDigit) {
                errorPosition = p > 1 && at(p - 1) == '0' ? 0 : p;
                return 0;
            }
            break;
        }
        const unsigned digit = static_cast<unsigned>(digitValue(at(p)));
        if (digit >= base || v * base + digit > limit) {
            errorPosition = p;
            return 0;
        }
        v = v * base + digit;
    }

    errorPosition = 0;
    std::uint32_t result = negative ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
    if (base != 10 && !negative) {
        if (width == 1) return static_cast<std::int8_t>(result);
        if (width == 2) return static_cast<std::int16_t>(result);
    }
    return static_cast<std::int32_t>(result);
}

}  // namespace taskio
