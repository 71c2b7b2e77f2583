// The traced fd_read and fd_write of the WASI table.
#include "layer_calls.h"

#include "platform/wasi/system_calls.h"

using taskio::platform::wasi::systemCalls;

namespace layer_calls {

namespace {

// Puts recording versions of fd_read and fd_write into the call table while a Traced lives, and
// passes the calls on to the saved entries. The hooks are plain functions, so they reach the
// object through current. Only one Traced may live at a time: a second would save the hooks as the
// real calls, and they would call themselves.
Traced* current = nullptr;
taskio::platform::wasi::SystemCalls saved;

__wasi_errno_t tracedRead(__wasi_fd_t fd, const __wasi_iovec_t* buffers, std::size_t count, __wasi_size_t* got) {
    for (std::size_t i = 0; i < count; ++i) current->readSizes.push_back(buffers[i].buf_len);
    return saved.fd_read(fd, buffers, count, got);
}

__wasi_errno_t tracedWrite(__wasi_fd_t fd, const __wasi_ciovec_t* buffers, std::size_t count, __wasi_size_t* written) {
    for (std::size_t i = 0; i < count; ++i) current->writeSizes.push_back(buffers[i].buf_len);
    // The sizes were recorded just before, one for each buffer, so failWrite counts from 1 and
    // matches the number of the call while calls pass one buffer.
    if (static_cast<int>(current->writeSizes.size()) != current->failWrite)
        return saved.fd_write(fd, buffers, count, written);
    switch (current->fault) {
        case WriteFault::shortWrite: {
            const __wasi_ciovec_t half{buffers[0].buf, buffers[0].buf_len / 2};
            return saved.fd_write(fd, &half, 1, written);
        }
        case WriteFault::diskFull: return __WASI_ERRNO_NOSPC;
        case WriteFault::ioError: return __WASI_ERRNO_IO;
    }
    return __WASI_ERRNO_IO;
}

}  // namespace

Traced::Traced() {
    saved = systemCalls;
    current = this;
    systemCalls.fd_read = tracedRead;
    systemCalls.fd_write = tracedWrite;
}

Traced::~Traced() {
    systemCalls = saved;
    current = nullptr;
}

}  // namespace layer_calls
