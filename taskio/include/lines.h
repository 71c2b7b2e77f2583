// Line input and text output on task files, and the ShortText operations.
#pragma once

#include <cstring>

#include "frame.h"

namespace taskio {

// The ShortText operations touch no file and cannot fail. Each is a copy or
// a comparison of at most 256 bytes, written here in full.

// The destination holds the first min(source length, 255) bytes of the source.
// The text is moved as whole 16-byte blocks of the object, its length byte
// included, as many as hold it; bytes past the length carry no meaning.
inline void copyText(ShortText& destination, const ShortText& source) {
    static_assert(sizeof(ShortText) == 256, "a ShortText is sixteen blocks of sixteen bytes");
    auto* to = reinterpret_cast<std::uint8_t*>(&destination);
    const auto* from = reinterpret_cast<const std::uint8_t*>(&source);
    const unsigned blocks = (source.length + 16u) / 16u;
    for (unsigned i = 0; i < blocks; ++i) std::memcpy(to + 16 * i, from + 16 * i, 16);
}

// The destination holds first followed by second, cut to 255 bytes. The
// destination may be either source.
inline void appendText(ShortText& destination, const ShortText& first, const ShortText& second) {
    const std::uint8_t head = first.length;
    const std::uint8_t room = ShortText::capacity - head;
    const std::uint8_t tail = second.length < room ? second.length : room;
    // The tail goes first: when the destination is the second text, its bytes
    // are read before the head overwrites them; when it is the first, the
    // head is already in place.
    std::memmove(destination.bytes + head, second.bytes, tail);
    if (&destination != &first) std::memmove(destination.bytes, first.bytes, head);
    destination.length = static_cast<std::uint8_t>(head + tail);
}

// Same length and the same bytes.
inline bool textEquals(const ShortText& a, const ShortText& b) {
    return a.length == b.length && std::memcmp(a.bytes, b.bytes, a.length) == 0;
}

// The text of length 1 that holds the byte.
inline ShortText byteText(std::uint8_t byte) {
    ShortText text;
    text.length = 1;
    text.bytes[0] = byte;
    return text;
}

// Line input and text output.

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
