// ShortText operations: none touches a file, none fails. They are inline:
// the programs apply them byte by byte, and a one-byte text built by byteText
// and appended at once then costs a length check and a store.
#pragma once

#include <emmintrin.h>

#include <cstring>

#include "short_text.h"

namespace taskio {

// The destination holds the first min(source length, 255) bytes of the source.
// The text is moved as whole 16-byte blocks of the object, its length byte
// included, as many as hold it; bytes past the length carry no meaning.
inline void copyText(ShortText& destination, const ShortText& source) {
    static_assert(sizeof(ShortText) == 256, "a ShortText is sixteen blocks of sixteen bytes");
    auto* to = reinterpret_cast<std::uint8_t*>(&destination);
    const auto* from = reinterpret_cast<const std::uint8_t*>(&source);
    const unsigned blocks = (source.length + 16u) / 16u;
    for (unsigned i = 0; i < blocks; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * i)));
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
    if (tail == 1)
        destination.bytes[head] = second.bytes[0];
    else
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

}  // namespace taskio
