// Every system call of the POSIX platform layer goes through this one table,
// so a test can swap an entry and make, say, the second read fail.
#pragma once

#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>

namespace taskio::platform::posix {

// The open the table holds: ::open with its mode always given.
int openDefault(const char* path, int flags, mode_t mode);

// Every entry of the table: its name and the call it makes by default. This
// one list makes the table's members, the default table and the names, so a
// test that walks the names reaches every entry, a new one included.
#define TASKIO_POSIX_SYSTEM_CALLS(X) \
    X(open, openDefault)             \
    X(fstat, ::fstat)                \
    X(lstat, ::lstat)                \
    X(flock, ::flock)                \
    X(ftruncate, ::ftruncate)        \
    X(lseek, ::lseek)                \
    X(read, ::read)                  \
    X(write, ::write)                \
    X(close, ::close)                \
    X(unlink, ::unlink)              \
    X(readlink, ::readlink)          \
    X(sigaction, ::sigaction)        \
    X(sigaltstack, ::sigaltstack)    \
    X(sigprocmask, ::sigprocmask)    \
    X(exit, ::_exit) /* never returns */

// The call's pointer type without its noexcept, so that a plain function or
// lambda can take an entry's place.
template <class Result, class... Arguments>
Result (*withoutNoexcept(Result (*call)(Arguments...)))(Arguments...) {
    return call;
}

struct SystemCalls {
#define TASKIO_SYSTEM_CALL_MEMBER(name, call) decltype(withoutNoexcept(&call)) name;
    TASKIO_POSIX_SYSTEM_CALLS(TASKIO_SYSTEM_CALL_MEMBER)
#undef TASKIO_SYSTEM_CALL_MEMBER
};

extern SystemCalls systemCalls;

// The entries' names, in the table's order.
inline constexpr const char* systemCallNames[] = {
#define TASKIO_SYSTEM_CALL_NAME(name, call) #name,
    TASKIO_POSIX_SYSTEM_CALLS(TASKIO_SYSTEM_CALL_NAME)
#undef TASKIO_SYSTEM_CALL_NAME
};
inline constexpr int systemCallCount = sizeof systemCallNames / sizeof systemCallNames[0];

// The run-time error code for an errno of a failed open, read or start-up
// call; never 0. Creating a file, ENOENT can only mean a missing directory
// part of its path.
std::uint16_t codeFromErrno(int error, bool creating = false);

}  // namespace taskio::platform::posix
