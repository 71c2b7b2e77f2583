#include "numbers.h"

namespace taskio {

namespace {

// The text being read and the place of its next byte, counted from 0; the
// error positions the caller sees count from 1.
struct TextCursor {
    const std::uint8_t* bytes;
    int length;
    int next = 0;

    bool atEnd() const { return next >= length; }
    std::uint8_t byte() const { return bytes[next]; }
    int position() const { return next + 1; }
};

// The value of the digits read so far, or where they stopped being a number.
struct DigitsRead {
    std::uint32_t magnitude;
    std::int32_t errorPosition;  // 0: every digit accepted
};

// The most common text, one to nine decimal digits and nothing else: no
// limit can be reached and leading zeros only drop out. False for any other
// text, which the general path then reads from its start.
bool readShortDecimal(const ShortText& text, std::uint32_t& value) {
    if (text.length < 1 || text.length > 9) return false;
    std::uint32_t magnitude = 0;
    for (int next = 0; next < text.length; ++next) {
        const unsigned digit = text.bytes[next] - static_cast<unsigned>('0');
        if (digit > 9) return false;
        magnitude = magnitude * 10 + digit;
    }
    value = magnitude;
    return true;
}

// Blanks and tabs before the number, then an optional sign: true for '-'.
bool skipBlanksAndSign(TextCursor& cursor) {
    while (!cursor.atEnd() && (cursor.byte() == ' ' || cursor.byte() == '\t')) ++cursor.next;
    if (cursor.atEnd() || (cursor.byte() != '-' && cursor.byte() != '+')) return false;
    return cursor.bytes[cursor.next++] == '-';
}

// The base a prefix names, the prefix passed over: $, x and 0x name 16, %
// names 2, & names 8; no prefix is base 10.
unsigned readBasePrefix(TextCursor& cursor) {
    if (cursor.atEnd()) return 10;
    const std::uint8_t first = cursor.byte();
    const bool zeroX = first == '0' && cursor.next + 1 < cursor.length &&
                       (cursor.bytes[cursor.next + 1] == 'x' || cursor.bytes[cursor.next + 1] == 'X');
    if (zeroX) {
        cursor.next += 2;
        return 16;
    }
    unsigned base = 10;
    if (first == '$' || first == 'x' || first == 'X')
        base = 16;
    else if (first == '%')
        base = 2;
    else if (first == '&')
        base = 8;
    if (base != 10) ++cursor.next;
    return base;
}

// The digit value of a byte, or 16 for a byte that is no digit of any base.
unsigned digitValue(std::uint8_t byte) {
    if (byte >= '0' && byte <= '9') return byte - '0';
    if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
    if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
    return 16;
}

// The digits to the end of the text, or to a NUL, which ends the number.
// Leading zeros are passed over, but never the text's last byte, so that
// "0" is a digit; a text with no byte left for a digit fails just past its
// end. The magnitude may not pass the limit: 2^32 - 1 in a base other than
// ten, whose texts spell the bits of the result, 2^31 - 1 or 2^31 in base
// ten, as the sign allows.
DigitsRead readDigits(TextCursor& cursor, unsigned base, bool negative) {
    while (cursor.next + 1 < cursor.length && cursor.byte() == '0') ++cursor.next;
    if (cursor.atEnd()) return {0, cursor.position()};
    const std::uint64_t limit = base != 10 ? 4294967295u : negative ? 2147483648u : 2147483647u;
    const int firstDigit = cursor.next;
    std::uint64_t magnitude = 0;
    for (; !cursor.atEnd(); ++cursor.next) {
        if (cursor.byte() == 0) {
            // A NUL where the first digit belongs stands for a zero only
            // when a "0" precedes it.
            if (cursor.next != firstDigit) break;
            const bool afterZero = cursor.next > 0 && cursor.bytes[cursor.next - 1] == '0';
            return {0, afterZero ? 0 : cursor.position()};
        }
        const unsigned digit = digitValue(cursor.byte());
        if (digit >= base || magnitude * base + digit > limit) return {0, cursor.position()};
        magnitude = magnitude * base + digit;
    }
    return {static_cast<std::uint32_t>(magnitude), 0};
}

// The value in the destination's width: a positive number in a base other
// than ten spells the destination's bits, so it is cut to a one- or
// two-byte width with its top bit as the sign.
std::int32_t valueInWidth(int width, std::uint32_t magnitude, unsigned base, bool negative) {
    const std::uint32_t bits = negative ? 0u - magnitude : magnitude;
    if (base != 10 && !negative) {
        if (width == 1) return static_cast<std::int8_t>(bits);
        if (width == 2) return static_cast<std::int16_t>(bits);
    }
    return static_cast<std::int32_t>(bits);
}

}  // namespace

std::int32_t textToInteger(int width, const ShortText& text, std::int32_t& errorPosition) {
    std::uint32_t shortValue;
    if (readShortDecimal(text, shortValue)) {
        errorPosition = 0;
        return static_cast<std::int32_t>(shortValue);
    }
    if (text.length == 0) {
        errorPosition = 1;
        return 0;
    }
    TextCursor cursor{text.bytes, text.length};
    const bool negative = skipBlanksAndSign(cursor);
    const unsigned base = readBasePrefix(cursor);
    const DigitsRead digits = readDigits(cursor, base, negative);
    errorPosition = digits.errorPosition;
    if (digits.errorPosition != 0) return 0;
    return valueInWidth(width, digits.magnitude, base, negative);
}

}  // namespace taskio
