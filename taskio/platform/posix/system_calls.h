// Every system call of the POSIX platform layer goes through this one table,
// so a test can swap an entry and make, say, the second read fail.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace taskio::platform::posix {

struct SystemCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*fstat)(int fd, struct stat* status);
    int (*flock)(int fd, int operation);
    int (*ftruncate)(int fd, off_t length);
    ssize_t (*read)(int fd, void* into, size_t size);
    ssize_t (*write)(int fd, const void* from, size_t size);
    int (*close)(int fd);
    int (*sigaction)(int signal, const struct sigaction* action, struct sigaction* old);
    int (*sigaltstack)(const stack_t* stack, stack_t* old);
    [[noreturn]] void (*exit)(int status);
};

extern SystemCalls systemCalls;

// The run-time error code for an errno of a failed open or read.
unsigned short codeFromErrno(int error);

}  // namespace taskio::platform::posix
