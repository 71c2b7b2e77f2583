// The traced read and write of the POSIX table.
#include "layer_calls.h"

#include <errno.h>
#include <unistd.h>

#include "platform/posix/system_calls.h"

using taskio::platform::posix::systemCalls;

namespace layer_calls {

namespace {

// One Traced may live at a time: a second would save the hooks as the real calls, and tracedRead
// would then call itself without end.
Traced* current = nullptr;
taskio::platform::posix::SystemCalls saved;

ssize_t tracedRead(int fd, void* into, size_t size) {
    current->readSizes.push_back(size);
    return saved.read(fd, into, size);
}

ssize_t tracedWrite(int fd, const void* from, size_t size) {
    current->writeSizes.push_back(size);
    // The size is already recorded, so the count is this call's 1-based number: failWrite 2 picks
    // the second write, 0 none.
    if (static_cast<int>(current->writeSizes.size()) != current->failWrite) return saved.write(fd, from, size);
    switch (current->fault) {
        // Half the bytes really go out: 128 of 256.
        case WriteFault::shortWrite: return saved.write(fd, from, size / 2);
        case WriteFault::diskFull: errno = ENOSPC; return -1;
        case WriteFault::ioError: errno = EIO; return -1;
    }
    return -1;
}

}  // namespace

Traced::Traced() {
    // Must precede the swap, since the hooks forward through this copy.
    saved = systemCalls;
    current = this;
    systemCalls.read = tracedRead;
    systemCalls.write = tracedWrite;
}

Traced::~Traced() {
    systemCalls = saved;
    current = nullptr;
}

}  // namespace layer_calls
