#include "file_buffer.h"
#include "numbers.h"

namespace taskio {

namespace {
constexpr int endOfInputMark = 26;
constexpr std::uint16_t invalidNumber = 106;
}  // namespace

std::int32_t readInteger(TaskFile& file) {
    if (!detail::readable(file)) return 0;
    // Blanks are the bytes 0 to 32 but the end-of-input mark, line ends too.
    for (;;) {
        int byte = detail::peekByte(file);
        if (byte < 0 || byte == endOfInputMark) return 0;
        if (byte > ' ') break;
        ++file.readPos;
    }
    // The common token, one to nine decimal digits that end before the
    // buffered bytes do, is taken where it stands; anything else is
    // collected, across blocks if need be, and converted.
    {
        std::uint32_t at = file.readPos;
        const std::uint32_t last = at + 9 < file.readEnd ? at + 9 : file.readEnd;
        std::uint32_t value = 0;
        for (; at < last; ++at) {
            const unsigned digit = file.buffer[at] - static_cast<unsigned>('0');
            if (digit > 9) break;
            value = value * 10 + digit;
        }
        if (at > file.readPos && at < file.readEnd && file.buffer[at] <= ' ') {
            file.readPos = static_cast<std::uint16_t>(at);
            return static_cast<std::int32_t>(value);
        }
    }
    ShortText token;
    while (token.length < ShortText::capacity) {
        int byte = detail::peekByte(file);
        if (byte <= ' ') break;  // a blank, the mark 26 or the end of the input
        token.bytes[token.length++] = static_cast<std::uint8_t>(byte);
        ++file.readPos;
    }
    if (pendingIoError != 0) return 0;  // a read failed inside the token
    std::int32_t errorPosition;
    std::int32_t value = textToInteger(4, token, errorPosition);
    if (errorPosition != 0) {
        pendingIoError = invalidNumber;
        return 0;
    }
    return value;
}

}  // namespace taskio
