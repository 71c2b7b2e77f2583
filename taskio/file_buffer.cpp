/*
 * Moves bytes between a TaskFile's buffer and the platform, one block per call. Reads replace a
 * used-up buffer; writes fill it, pass it on and start again at its front. Failures meet in
 * pendingIoError: while a code is set, no further block is fetched and a long write stops after
 * the block that failed.
 */
#include "file_buffer.h"
#include "platform/platform.h"

#include <cstring>

namespace taskio::detail {

namespace {
constexpr std::uint16_t fileNotOpen = 103;
constexpr std::uint16_t notOpenForInput = 104;
constexpr std::uint16_t notOpenForOutput = 105;
}  // namespace

bool refuseRead(TaskFile& file) {
    pendingIoError = file.state == FileState::closed ? fileNotOpen : notOpenForInput;
    return false;
}

bool refuseWrite(TaskFile& file) {
    pendingIoError = file.state == FileState::closed ? fileNotOpen : notOpenForOutput;
    return false;
}

bool fetchBlock(TaskFile& file) {
    // Emptied first, so after any false return peekByte finds no stale bytes and asks here again.
    file.readPos = file.readEnd = 0;
    if (file.atEnd || pendingIoError != 0) return false;
    std::uint32_t got = 0;
    std::uint16_t code = platform::readBlock(file.handle, file.buffer, TaskFile::bufferSize, got);
    if (code != 0) {
        pendingIoError = code;
        return false;
    }
    if (got == 0) {
        file.atEnd = true;
        return false;
    }
    file.readEnd = static_cast<std::uint16_t>(got);
    return true;
}

void flushBuffer(TaskFile& file) {
    std::uint16_t pending = file.writePos;
    // Reset before the result is known: a block that fails is dropped, not retried.
    file.writePos = 0;
    if (std::uint16_t code = platform::writeBlock(file.handle, file.buffer, pending)) pendingIoError = code;
}

void putInBlocks(TaskFile& file, const std::uint8_t* bytes, std::uint8_t fill, std::uint32_t count) {
    for (;;) {
        // With writePos 250 and count 10, the first pass copies 6 bytes and flushes 256; the
        // second copies 4, leaving writePos at 4.
        const std::uint32_t room = TaskFile::bufferSize - file.writePos;
        const std::uint32_t part = count < room ? count : room;
        if (bytes != nullptr) {
            std::memcpy(file.buffer + file.writePos, bytes, part);
            bytes += part;
        } else {
            std::memset(file.buffer + file.writePos, fill, part);
        }
        file.writePos = static_cast<std::uint16_t>(file.writePos + part);
        count -= part;
        if (count == 0) return;
        flushBuffer(file);
        if (pendingIoError != 0) return;
    }
}

void putPadded(TaskFile& file, std::uint32_t padding, const std::uint8_t* bytes, std::uint32_t length) {
    if (padding != 0) putInBlocks(file, nullptr, ' ', padding);
    // Text is not added after padding that failed.
    if (pendingIoError == 0) putBytes(file, bytes, length);
    endWrite(file);
}

}  // namespace taskio::detail
