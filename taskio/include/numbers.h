// Number input and output on task files, and the conversions between
// numbers and texts.
#pragma once

#include <cstdint>

#include "frame.h"
// squareRoot(std::int32_t): the root of an integer, taken with a 64-bit
// significand and rounded to double; a negative value ends the run with
// run-time error 207.
#include "square_root.h"

namespace taskio {

// The next integer token of the file: blanks (bytes 0 to 32 but 26) are
// skipped, the token is at most 255 bytes above 32. 0 at the end of the input
// or at byte 26, with no error; code 106 for a token that is not an integer.
std::int32_t readInteger(TaskFile& file);

// The integer a text spells, for a destination of width 1, 2 or 4 bytes.
// errorPosition is 0 when the whole text is an integer, otherwise the 1-based
// position of the first byte not accepted, and the value is then 0.
// Touches no file and sets no pendingIoError.
std::int32_t textToInteger(int width, const ShortText& text, std::int32_t& errorPosition);

// The value in decimal, right-aligned in the width; never cut.
void writeInteger(std::int32_t width, TaskFile& file, std::int32_t value);

// The value's number text for the width and decimals (negative decimals: not
// given), right-aligned in the width; never cut.
void writeReal(std::int32_t width, std::int32_t decimals, TaskFile& file, double value);
// The default form: 22 characters, 23 where rounding adds a leading digit.
void writeReal(TaskFile& file, double value);

// The value's default number text, the bytes writeReal(file, value) writes.
void realToText(double value, ShortText& destination);

}  // namespace taskio
