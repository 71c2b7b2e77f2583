// An input file served from memory through the platform's system-call table,
// in reads of pseudo-random sizes from 1 to the size asked for, some of them
// interrupted (EINTR) first: what the layer reads must not depend on how the
// operating system splits the file or how often a read is interrupted.
#pragma once

#include <errno.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "frame.h"
#include "platform/platform.h"
#include "platform/posix/system_calls.h"

namespace fuzzing {

struct MemoryInput {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
    std::uint32_t random = 1;  // the state that picks read sizes and interruptions

    std::uint32_t next() {
        random = random * 1103515245u + 12345u;
        return random >> 8;
    }
};

inline MemoryInput memoryInput;

constexpr int memoryFd = 1000;

// Points the table's file calls at memoryInput for the rest of the run.
inline void serveFromMemory() {
    auto& calls = taskio::platform::posix::systemCalls;
    calls.open = [](const char*, int, mode_t) { return memoryFd; };
    calls.fstat = [](int fd, struct stat* status) {
        if (fd != memoryFd) std::abort();
        std::memset(status, 0, sizeof *status);
        status->st_mode = S_IFREG | 0644;
        status->st_size = static_cast<off_t>(memoryInput.size);
        return 0;
    };
    calls.flock = [](int, int) { return 0; };
    calls.close = [](int) { return 0; };
    calls.read = [](int fd, void* into, size_t size) -> ssize_t {
        if (fd != memoryFd) std::abort();
        if (memoryInput.next() % 8 == 0) {
            errno = EINTR;
            return -1;
        }
        std::size_t left = memoryInput.size - memoryInput.position;
        std::size_t count = 1 + memoryInput.next() % size;
        if (count > left) count = left;
        if (count != 0) std::memcpy(into, memoryInput.bytes + memoryInput.position, count);
        memoryInput.position += count;
        return static_cast<ssize_t>(count);
    };
}

// Binds and opens the file over these bytes; the read sizes follow the seed.
inline void openMemoryInput(taskio::TaskFile& file, const std::uint8_t* bytes, std::size_t size, std::uint32_t seed) {
    memoryInput = MemoryInput{bytes, size, 0, seed | 1};
    taskio::bindFile(file, "memory.in");
    taskio::openInput(file);
    if (taskio::pendingIoError != 0) std::abort();
}

}  // namespace fuzzing
