// Line input and text output on task files, and the ShortText operations.
#pragma once

#include <cstring>

#include "frame.h"
#include "texts.h"

namespace taskio {

// The bytes from the input position up to, not including, the next CR, LF or
// byte 26, at most 255 of them; the line end is not consumed. The empty text
// at and after the end of the input.
void readLine(TaskFile& file, ShortText& destination);

// Consumes the rest of the current line and its line end (LF, CR, or CR LF);
// never consumes a byte 26.
void skipLine(TaskFile& file);

namespace detail {
// The write operations in full: the state check, padding, the pass-on of
// every block that fills up, a character device's pass-on at the end.
void writeTextChecked(std::int32_t width, TaskFile& file, const ShortText& text);
void writeLineEndChecked(TaskFile& file);
}  // namespace detail

// The text, right-aligned in the width; never cut.
// Inline, the common case of a short text without padding: moved into the
// buffer as one 16-byte block while the block fits and the buffer does not
// fill up (bytes past writePos carry no meaning). Anything else, a closed
// file or a character device among it, takes the checked path.
inline void writeText(std::int32_t width, TaskFile& file, const ShortText& text) {
    const std::uint32_t length = text.length;
    if (length <= 16 && width <= static_cast<std::int32_t>(length) && file.writePos + 16u < file.writeEnd) {
        std::memcpy(file.buffer + file.writePos, text.bytes, 16);
        file.writePos = static_cast<std::uint16_t>(file.writePos + length);
        return;
    }
    detail::writeTextChecked(width, file, text);
}

// The line end CR LF. Inline while it leaves the buffer not yet full.
inline void writeLineEnd(TaskFile& file) {
    if (file.writePos + 2u < file.writeEnd) {
        std::memcpy(file.buffer + file.writePos, file.lineEnd, 2);
        file.writePos = static_cast<std::uint16_t>(file.writePos + 2);
        return;
    }
    detail::writeLineEndChecked(file);
}

}  // namespace taskio
