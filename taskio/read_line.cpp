#include <cstring>

#include "file_buffer.h"
#include "lines.h"
#include "scanners.h"

namespace taskio {

namespace {

constexpr std::uint8_t lineFeed = 10;
constexpr std::uint8_t carriageReturn = 13;
constexpr std::uint8_t endOfInputMark = 26;

bool endsLine(std::uint8_t byte) { return byte == lineFeed || byte == carriageReturn || byte == endOfInputMark; }

// The number of bytes before the first CR, LF or 26 among the first limit
// bytes, or limit when there is none; sixteen bytes at a time, since lines
// are scanned byte for byte otherwise.
std::uint32_t lineContentLength(const std::uint8_t* bytes, std::uint32_t limit) {
    std::uint32_t count = 0;
    for (; count + 16 <= limit; count += 16)
        if (const std::uint32_t mask = cpu::lineEndMask(bytes + count))
            return count + static_cast<std::uint32_t>(__builtin_ctz(mask));
    while (count < limit && !endsLine(bytes[count])) ++count;
    return count;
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
        const std::uint32_t count = lineContentLength(from, limit);
        std::memcpy(destination.bytes + taken, from, count);
        taken += count;
        file.readPos = static_cast<std::uint16_t>(file.readPos + count);
        if (count < limit) break;  // stopped at a line end or the mark
    }
    destination.length = static_cast<std::uint8_t>(taken);
}

void skipLine(TaskFile& file) {
    if (!detail::readable(file)) return;
    for (;;) {
        if (file.readPos == file.readEnd && !detail::fetchBlock(file)) return;  // the input has ended
        // The rest of the line's content is passed over a block at a time.
        file.readPos = static_cast<std::uint16_t>(
            file.readPos + lineContentLength(file.buffer + file.readPos, file.readEnd - file.readPos));
        if (file.readPos == file.readEnd) continue;
        const std::uint8_t ending = file.buffer[file.readPos];
        if (ending == endOfInputMark) return;  // never consumed
        ++file.readPos;
        // A LF right after a CR belongs to the same line end.
        if (ending == carriageReturn && detail::peekByte(file) == lineFeed) ++file.readPos;
        return;
    }
}

}  // namespace taskio
