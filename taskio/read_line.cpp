#include <cstring>

#include "file_buffer.h"
#include "lines.h"

namespace taskio {

namespace {

constexpr std::uint8_t lineFeed = 10;
constexpr std::uint8_t carriageReturn = 13;
constexpr std::uint8_t endOfInputMark = 26;

bool endsLine(std::uint8_t byte) {
    return byte == lineFeed || byte == carriageReturn || byte == endOfInputMark;
}

}  // namespace

void readLine(TaskFile& file, ShortText& destination) {
    destination.length = 0;
    if (!detail::readable(file)) return;
    std::uint32_t taken = 0;
    while (taken < ShortText::capacity) {
        if (file.readPos == file.readEnd && !detail::fetchBlock(file)) break;
        // Scan the fetched block in place and move its line bytes in one copy.
        const std::uint8_t* from = file.buffer + file.readPos;
        std::uint32_t limit = file.readEnd - file.readPos;
        if (limit > ShortText::capacity - taken) limit = ShortText::capacity - taken;
        std::uint32_t count = 0;
        while (count < limit && !endsLine(from[count])) ++count;
        std::memcpy(destination.bytes + taken, from, count);
        taken += count;
        file.readPos = static_cast<std::uint16_t>(file.readPos + count);
        if (count < limit) break;  // stopped at a line end or the mark
    }
    destination.length = static_cast<std::uint8_t>(taken);
}

void skipLine(TaskFile& file) {
    if (!detail::readable(file)) return;
    int next = detail::peekByte(file);
    if (next < 0 || next == endOfInputMark) return;
    for (;;) {
        const std::uint8_t taken = file.buffer[file.readPos++];
        if (taken == lineFeed) return;
        next = detail::peekByte(file);
        if (next < 0 || next == endOfInputMark) return;
        if (taken == carriageReturn) {
            if (next == lineFeed) ++file.readPos;
            return;
        }
    }
}

}  // namespace taskio
