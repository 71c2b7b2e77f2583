// The 256-byte buffer of a TaskFile: the state checks that open every read
// and write operation, and the slow paths that run only when a position
// reaches its end.
#pragma once

#include <cstdint>
#include <cstring>

#include "frame.h"

namespace taskio::detail {

// Leave 103, or 104 or 105 for a file open the other way, and give false.
bool refuseRead(TaskFile& file);
bool refuseWrite(TaskFile& file);

// True when the file is open for reading; otherwise sets 103 or 104.
inline bool readable(TaskFile& file) { return file.state == FileState::openForReading || refuseRead(file); }
// True when the file is open for writing; otherwise sets 103 or 105.
inline bool writable(TaskFile& file) { return file.state == FileState::openForWriting || refuseWrite(file); }

// Refills the buffer with the next block of at most 256 bytes. False at the
// end of the input or on a failed read, whose code is left pending.
bool fetchBlock(TaskFile& file);

// The next unread byte without taking it, or -1 at the end of the input.
inline int peekByte(TaskFile& file) {
    if (file.readPos == file.readEnd && !fetchBlock(file)) return -1;
    return file.buffer[file.readPos];
}

// Writes the buffered bytes to the file in one write and empties the buffer;
// leaves 101 pending when the write fails or is short.
void flushBuffer(TaskFile& file);

// Adds count bytes to the output of a file open for writing, those at bytes
// or, when bytes is null, count copies of fill: whenever they overflow the
// buffer, the buffer is filled up and passed on as one block of 256 bytes. A
// buffer left exactly full stays until the next byte or closeFile.
void putInBlocks(TaskFile& file, const std::uint8_t* bytes, std::uint8_t fill, std::uint32_t count);
// The same for bytes that fit, inline.
inline void putBytes(TaskFile& file, const std::uint8_t* bytes, std::uint32_t count) {
    if (count > static_cast<std::uint32_t>(TaskFile::bufferSize - file.writePos))
        return putInBlocks(file, bytes, 0, count);
    std::memcpy(file.buffer + file.writePos, bytes, count);
    file.writePos = static_cast<std::uint16_t>(file.writePos + count);
}

// The end of a write operation: a character device gets its bytes now.
inline void endWrite(TaskFile& file) {
    if (file.device && file.writePos != 0 && pendingIoError == 0) flushBuffer(file);
}

// One whole write operation of a text on a file open for writing: the
// padding blanks, then the bytes, then endWrite. Nothing is cut.
void putPadded(TaskFile& file, std::uint32_t padding, const std::uint8_t* bytes, std::uint32_t length);

}  // namespace taskio::detail
