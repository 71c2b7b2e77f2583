#include <cstring>

#include "decimal_digits.h"
#include "file_buffer.h"
#include "number_text.h"
#include "numbers.h"

namespace taskio {

void writeInteger(std::int32_t width, TaskFile& file, std::int32_t value) {
    if (!detail::writable(file)) return;
    // The text ends at textEnd, at most eleven bytes; the room after it lets
    // it be moved as one 16-byte block.
    constexpr int textEnd = detail::maxDecimalDigits + 1;
    std::uint8_t text[textEnd + 16];
    const auto magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    std::uint8_t* start = detail::putDecimalDigits(text + textEnd, magnitude);
    if (value < 0) *--start = '-';
    const auto length = static_cast<std::int32_t>(text + textEnd - start);
    if (width <= length && file.writePos + 16u < file.writeEnd) {
        // No padding and room for the block without filling the buffer (never
        // so for a character device): bytes past writePos carry no meaning.
        std::memcpy(file.buffer + file.writePos, start, 16);
        file.writePos = static_cast<std::uint16_t>(file.writePos + length);
        return;
    }
    detail::putPadded(file, width > length ? static_cast<std::uint32_t>(width - length) : 0, start,
                      static_cast<std::uint32_t>(length));
}

namespace {

// The value is held as its bits across the state check, never as a double
// that could pass through the x87 unit (see numberTextOfBits).
void writeRealBits(std::int32_t width, std::int32_t decimals, TaskFile& file, std::uint64_t bits) {
    if (!detail::writable(file)) return;
    NumberText text = numberTextOfBits(bits, width, decimals);
    detail::putPadded(file, text.padding, text.bytes, text.length);
}

}  // namespace

void writeReal(std::int32_t width, std::int32_t decimals, TaskFile& file, double value) {
    writeRealBits(width, decimals, file, bitsOfDouble(value));
}

void writeReal(TaskFile& file, double value) { writeRealBits(defaultRealWidth, -1, file, bitsOfDouble(value)); }

void realToText(double value, ShortText& destination) {
    NumberText text = numberTextOfBits(bitsOfDouble(value), defaultRealWidth, -1);
    destination.length = static_cast<std::uint8_t>(text.padding + text.length);
    std::uint8_t* to = destination.bytes;
    for (std::uint32_t i = 0; i < text.padding; ++i) *to++ = ' ';
    for (std::uint8_t i = 0; i < text.length; ++i) *to++ = text.bytes[i];
}

}  // namespace taskio
