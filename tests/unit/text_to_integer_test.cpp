// textToInteger: bases, signs, blanks, leading zeros, destination widths,
// limits, error positions and the NUL rule.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <string>

#include "numbers.h"
#include "short_texts.h"
#include "shown.h"

namespace {

using testing_support::shown;
using testing_support::stringOf;
using testing_support::textOf;

using namespace std::string_literals;

// One call and its expected outcome. errorPosition is 0 for success; otherwise it is the 1-based
// position of the byte that could not be used, or one past the end when the text ran out, and
// value is then 0. width is the destination's size in bytes: 1, 2 or 4.
struct Row {
    std::string text;
    int width;
    std::int32_t value;
    std::int32_t errorPosition;
};

void check(const Row& row) {
    // No row expects -99, so a call that leaves errorPosition unset fails the check below even
    // when the value is right.
    std::int32_t errorPosition = -99;
    const std::int32_t value = taskio::textToInteger(row.width, textOf(row.text), errorPosition);
    EXPECT_EQ(value, row.value) << "\"" << shown(row.text) << "\" width " << row.width;
    EXPECT_EQ(errorPosition, row.errorPosition) << "\"" << shown(row.text) << "\" width " << row.width;
}

// "$", "x" and "0x" select base 16, "%" base 2 and "&" base 8, so "&17" is 1 * 8 + 7 = 15. Prefix
// bytes count in the position: in "%1012" the 2 is the fifth byte. Once a digit has been read, a
// prefix letter is just a bad digit, which is why "$0x1" stops at the x, byte 3.
TEST(TextToInteger, BasePrefixes) {
    const Row rows[] = {
        {"$1F", 4, 31, 0},
        {"$ff", 4, 255, 0},
        {"%101", 4, 5, 0},
        {"&17", 4, 15, 0},
        {"x1f", 4, 31, 0},
        {"X1F", 4, 31, 0},
        {"0x10", 4, 16, 0},
        {"0X10", 4, 16, 0},
        {"0x0", 4, 0, 0},
        {"&777", 4, 511, 0},
        {"%0", 4, 0, 0},
        {"$0010", 4, 16, 0},
        // A digit not below the base, or no digit of any base.
        {"%2", 4, 0, 2},
        {"&8", 4, 0, 2},
        {"$G", 4, 0, 2},
        {"0x1g", 4, 0, 4},
        {"1F", 4, 0, 2},
        {"%1012", 4, 0, 5},
        {"0b1", 4, 0, 2},
        // Only one prefix, and only at the start of the number.
        {"$$1", 4, 0, 2},
        {"$0x1", 4, 0, 3},
        {"0$1", 4, 0, 2},
        {"1x1", 4, 0, 2},
        {"x$1", 4, 0, 2},
        {"00x1", 4, 0, 3},
    };
    for (const Row& row : rows) check(row);
}

// The accepted order is blanks, one sign, a prefix, then digits. Leading zeros do not use up the
// range, so a long run of them before 2147483647 still fits, and after a minus sign the range
// reaches one further, to INT32_MIN.
TEST(TextToInteger, SignsBlanksAndLeadingZeros) {
    // The literals with \x0b and \xa0 are split because a hexadecimal escape takes in all hex
    // digits that follow; unsplit, the 1 and the 2 would become part of the escape.
    const Row rows[] = {
        {"-7", 4, -7, 0},
        {"+7", 4, 7, 0},
        {"  -7", 4, -7, 0},
        {"\t12", 4, 12, 0},
        {" \t \t12", 4, 12, 0},
        {"-0", 4, 0, 0},
        {"+0", 4, 0, 0},
        {"-$1F", 4, -31, 0},
        {"+%11", 4, 3, 0},
        {" -0x10", 4, -16, 0},
        {"007", 4, 7, 0},
        {"-007", 4, -7, 0},
        {"$007", 4, 7, 0},
        {"0x007", 4, 7, 0},
        {"0", 4, 0, 0},
        {"000", 4, 0, 0},
        {"0000000000002147483647", 4, 2147483647, 0},
        {"-0000000000002147483648", 4, INT32_MIN, 0},
        // One sign, no blank after it, and only space and TAB are blanks.
        {"--7", 4, 0, 2},
        {"+-7", 4, 0, 2},
        {"- 7", 4, 0, 2},
        {"-\t7", 4, 0, 2},
        {"\n12", 4, 0, 1},
        {"\r12", 4, 0, 1},
        {"\x0b"
         "12",
         4, 0, 1},
        {"\xa0"
         "12",
         4, 0, 1},
        {"$-1", 4, 0, 2},
    };
    for (const Row& row : rows) check(row);
}

// Without a minus sign, bases other than 10 keep the low bytes that fit the width and extend their
// top bit; lost high bits are no error. "$18000" at width 2 keeps 0x8000, which gives -32768.
// "$FF" is -1 at width 1 but 255 at width 2, where the top bit is clear.
TEST(TextToInteger, DestinationWidthSignExtendsOnlyUnsignedOtherBases) {
    const Row rows[] = {
        {"$FFFF", 2, -1, 0},
        {"$8000", 2, -32768, 0},
        {"$7FFF", 2, 32767, 0},
        {"$FF", 2, 255, 0},
        {"$12345", 2, 0x2345, 0},
        {"$18000", 2, -32768, 0},
        {"$FFFF", 4, 65535, 0},
        {"&177777", 2, -1, 0},
        {"%1000000000000000", 2, -32768, 0},
        {"$FF", 1, -1, 0},
        {"$7F", 1, 127, 0},
        {"$80", 1, -128, 0},
        {"$100", 1, 0, 0},
        {"$1FF", 1, -1, 0},
        {"$FFFF", 1, -1, 0},
        {"$FFFFFFFF", 4, -1, 0},
        {"$80000000", 4, INT32_MIN, 0},
        {"$FFFFFFFF", 2, -1, 0},
        // With "-" the value is 0 - v in 32 bits, with no sign extension.
        {"-$1", 1, -1, 0},
        {"-$1", 2, -1, 0},
        {"-$1", 4, -1, 0},
        {"-$FFFF", 2, -65535, 0},
        {"-$80000000", 4, INT32_MIN, 0},
        {"-$FFFFFFFF", 4, 1, 0},
        {"-$FF", 1, -255, 0},
        // Base 10 is never checked against the width.
        {"40000", 2, 40000, 0},
        {"32768", 2, 32768, 0},
        {"-40000", 2, -40000, 0},
        {"70000", 2, 70000, 0},
        {"300", 1, 300, 0},
        {"-129", 1, -129, 0},
    };
    for (const Row& row : rows) check(row);
}

// An overflow is reported at the digit that causes it, not at the end: "99999999999" fails at byte
// 10, while "21474836470" still fits after ten digits and fails at byte 11. Base 10 is held to the
// signed range, the other bases to 32 bits, so "$FFFFFFFF" passes as -1 and "4294967295" fails.
TEST(TextToInteger, Limits) {
    const Row rows[] = {
        {"999999999", 4, 999999999, 0},
        {"1000000000", 4, 1000000000, 0},
        {"000000009", 1, 9, 0},
        {"2147483647", 4, 2147483647, 0},
        {"+2147483647", 4, 2147483647, 0},
        {"2147483648", 4, 0, 10},
        {"-2147483648", 4, INT32_MIN, 0},
        {"-2147483649", 4, 0, 11},
        {"4294967295", 4, 0, 10},
        {"99999999999", 4, 0, 10},
        {"21474836470", 4, 0, 11},
        {"2147483648", 2, 0, 10},
        {"$FFFFFFFF", 4, -1, 0},
        {"$100000000", 4, 0, 10},
        {"0x100000000", 4, 0, 11},
        {"-$100000000", 4, 0, 11},
        {"$0000000FFFFFFFF", 4, -1, 0},
        {"&37777777777", 4, -1, 0},
        {"&40000000000", 4, 0, 12},
        {"%" + std::string(32, '1'), 4, -1, 0},
        {"%" + std::string(33, '1'), 4, 0, 34},
    };
    for (const Row& row : rows) check(row);
}

// A text that ends too early fails one past its last byte: 1 for the empty text, 3 for "0x".
// Blanks are skipped only in front, so "12 " fails at its third byte.
TEST(TextToInteger, ErrorPositions) {
    const Row rows[] = {
        {"", 4, 0, 1},
        {"-", 4, 0, 2},
        {"+", 4, 0, 2},
        {"$", 4, 0, 2},
        {"%", 4, 0, 2},
        {"&", 4, 0, 2},
        {"x", 4, 0, 2},
        {"0x", 4, 0, 3},
        {"0X", 4, 0, 3},
        {"-$", 4, 0, 3},
        {"+0x", 4, 0, 4},
        {" ", 4, 0, 2},
        {"\t", 4, 0, 2},
        {"   ", 4, 0, 4},
        {"  -", 4, 0, 4},
        {"12 ", 4, 0, 3},
        {"12a", 4, 0, 3},
        {"1.5", 4, 0, 2},
        {"1,2", 4, 0, 2},
        {"12abc", 4, 0, 3},
        {"1e5", 4, 0, 2},
        {"12\t", 4, 0, 3},
        {"12\r\n", 4, 0, 3},
        // The default number texts: the decimal point, or the letter after
        // the sign of an infinity, or the N of NaN.
        {" 1.41421356237310E+000", 2, 0, 3},
        {"-1.41421356237310E+000", 2, 0, 3},
        {" 0.00000000000000E+000", 2, 0, 3},
        {"-0.00000000000000E+000", 2, 0, 3},
        {" 1.000000000000000E+000", 2, 0, 3},
        {" 1.79769313486232E+308", 2, 0, 3},
        {std::string(18, ' ') + "+Inf", 2, 0, 20},
        {std::string(18, ' ') + "-Inf", 2, 0, 20},
        {std::string(19, ' ') + "Nan", 2, 0, 20},
    };
    for (const Row& row : rows) check(row);
}

// The bytes after the NUL must not matter: the 9 behind "2147483647" would overflow if it were
// read, and the x behind "0" would look like a prefix.
TEST(TextToInteger, NulEndsTheNumber) {
    // The s suffix keeps the bytes after a NUL, which a conversion from a plain literal would
    // drop. An octal escape takes at most three digits, so "\0002" is a NUL and a 2, while "\0"
    // and "12" must be split or they would form one escape.
    const Row rows[] = {
        {"12\0"s, 4, 12, 0},
        {"12\0abc"s, 4, 12, 0},
        {"1\0002"s, 4, 1, 0},
        {"-7\0"s, 4, -7, 0},
        {"$FFFF\0"s, 2, -1, 0},
        {"2147483647\0009"s, 4, 2147483647, 0},
        // Where the first digit belongs, a NUL is a zero after a "0" ...
        {"0\0"s, 4, 0, 0},
        {"00\0"s, 4, 0, 0},
        {"-0\0"s, 4, 0, 0},
        {"$0\0"s, 4, 0, 0},
        {"0\0x"s, 4, 0, 0},
        // ... and a failure at its own position otherwise.
        {"\0"s, 4, 0, 1},
        {"\0"
         "12"s,
         4, 0, 1},
        {"-\0"s, 4, 0, 2},
        {"$\0"s, 4, 0, 2},
        {"0x\0"s, 4, 0, 3},
        {" \0"s, 4, 0, 2},
        {"x\0"s, 4, 0, 2},
    };
    for (const Row& row : rows) check(row);
}

// The default texts that realToText gives, for values across the range.
TEST(TextToInteger, DefaultTextsOfRealsFailAtTheirThirdOrTwentiethByte) {
    // The reals are given as bit patterns so that negative zero, the smallest subnormal, the
    // infinities and distinct NaNs are exact.
    struct Case {
        std::uint64_t bits;
        std::int32_t errorPosition;
    } cases[] = {
        {0x0000000000000000, 3},  {0x8000000000000000, 3},  {0x3FF6A09E667F3BCD, 3},  {0xBFF6A09E667F3BCD, 3},
        {0x7FEFFFFFFFFFFFFF, 3},  {0x0000000000000001, 3},  {0x3FEFFFFFFFFFFFFC, 3},  {0x7FF0000000000000, 20},
        {0xFFF0000000000000, 20}, {0x7FF8000000000000, 20}, {0x7FF0000000000001, 20},
    };
    for (const Case& c : cases) {
        double value;
        // Copies the pattern unchanged; a conversion from the integer would give its numeric value
        // instead.
        std::memcpy(&value, &c.bits, sizeof value);
        taskio::ShortText text;
        // The text comes from realToText itself, so a change in its default layout shows up here
        // as a moved error position.
        taskio::realToText(value, text);
        std::int32_t errorPosition = -99;
        EXPECT_EQ(taskio::textToInteger(2, text, errorPosition), 0) << std::hex << c.bits;
        EXPECT_EQ(errorPosition, c.errorPosition) << std::hex << c.bits;
    }
}

}  // namespace
