#include "texts.h"

#include <cstring>

namespace taskio {

void copyText(ShortText& destination, const ShortText& source) {
    destination.length = source.length;
    std::memmove(destination.bytes, source.bytes, source.length);
}

void appendText(ShortText& destination, const ShortText& first, const ShortText& second) {
    const std::uint8_t head = first.length;
    const std::uint8_t tail = second.length < ShortText::capacity - head ? second.length
                                                                         : ShortText::capacity - head;
    // The tail goes first: when the destination is the second text, its bytes
    // are read before the head overwrites them; when it is the first, the
    // head is already in place.
    std::memmove(destination.bytes + head, second.bytes, tail);
    std::memmove(destination.bytes, first.bytes, head);
    destination.length = static_cast<std::uint8_t>(head + tail);
}

bool textEquals(const ShortText& a, const ShortText& b) {
    return a.length == b.length && std::memcmp(a.bytes, b.bytes, a.length) == 0;
}

ShortText byteText(std::uint8_t byte) {
    ShortText text;
    text.length = 1;
    text.bytes[0] = byte;
    return text;
}

}  // namespace taskio
