// The 256-byte buffer of a TaskFile: the state checks that open every read
// and write operation, and the slow paths that run only when a position
// reaches its end.
#pragma once

#include <cstdint>

#include "frame.h"

namespace taskio::detail {

// True when the file is open for reading; otherwise sets 103 or 104.
bool readable(TaskFile& file);
// True when the file is open for writing; otherwise sets 103 or 105.
bool writable(TaskFile& file);

// Refills the buffer with the next block of at most 256 bytes. False at the
// end of the input or on a failed read, whose code is left pending.
bool fetchBlock(TaskFile& file);

// The next unread byte without taking it, or -1 at the end of the input.
inline int peekByte(TaskFile& file) {
    if (file.readPos == file.readEnd && !fetchBlock(file)) return -1;
    return file.buffer[file.readPos];
}

// Passes the buffered bytes on in one write; 101 when it fails or is short.
void passOn(TaskFile& file);

// Adds bytes to the output: whenever they overflow the buffer, the buffer is
// filled up and passed on as one block of 256 bytes. A buffer left exactly
// full stays until the next byte or closeFile.
void putBytes(TaskFile& file, const std::uint8_t* bytes, std::uint32_t count);
void putRepeated(TaskFile& file, std::uint8_t byte, std::uint32_t count);

// The end of a write operation: a character device gets its bytes now.
inline void endWrite(TaskFile& file) {
    if (file.device && file.writePos != 0 && pendingIoError == 0) passOn(file);
}

}  // namespace taskio::detail
