// Every call of the WASI platform layer that can fail goes through this one
// table, so a test can swap an entry and make, say, the second fd_write fail
// or come up short. The calls are WASI preview 1's own, each returning its
// error number, and the C library's lookup of a path among the folders the
// host preopened, which sets errno. Made directly, outside the table:
// proc_exit, which cannot fail, and random_get and clock_time_get, which key
// a run's hash table.
#pragma once

#include <wasi/api.h>
#include <wasi/libc-find-relpath.h>

#include <cstddef>
#include <cstdint>

namespace taskio::platform::wasi {

// The table's entries: each one's name and the call it makes by default.
// The table, its defaults and the names all come from this one list.
#define TASKIO_WASI_SYSTEM_CALLS(X)                      \
    X(find_relpath, __wasilibc_find_relpath)             \
    X(path_open, __wasi_path_open)                       \
    X(fd_filestat_get, __wasi_fd_filestat_get)           \
    X(fd_filestat_set_size, __wasi_fd_filestat_set_size) \
    X(fd_seek, __wasi_fd_seek)                           \
    X(fd_read, __wasi_fd_read)                           \
    X(fd_write, __wasi_fd_write)                         \
    X(fd_close, __wasi_fd_close)                         \
    X(path_readlink, __wasi_path_readlink)               \
    X(path_unlink_file, __wasi_path_unlink_file)

struct SystemCalls {
#define TASKIO_WASI_MEMBER(name, call) decltype(&call) name;
    TASKIO_WASI_SYSTEM_CALLS(TASKIO_WASI_MEMBER)
#undef TASKIO_WASI_MEMBER
};

extern SystemCalls systemCalls;

// The entries' names, in the table's order.
inline constexpr const char* systemCallNames[] = {
#define TASKIO_WASI_NAME(name, call) #name,
    TASKIO_WASI_SYSTEM_CALLS(TASKIO_WASI_NAME)
#undef TASKIO_WASI_NAME
};
inline constexpr std::size_t systemCallCount = sizeof systemCallNames / sizeof systemCallNames[0];

// The run-time error code for the WASI error number of a failed open or
// read; never 0. An error no rule names gives the number Linux gives the
// same error, so that a module and the Linux program fail alike. Creating a
// file, NOENT can only mean a missing directory part of its path.
std::uint16_t codeFromErrno(__wasi_errno_t error, bool creating = false);

}  // namespace taskio::platform::wasi
