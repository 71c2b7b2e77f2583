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
    off_t (*lseek)(int fd, off_t offset, int whence);
    ssize_t (*read)(int fd, void* into, size_t size);
    ssize_t (*write)(int fd, const void* from, size_t size);
    int (*close)(int fd);
    int (*unlink)(const char* path);
    int (*sigaction)(int signal, const struct sigaction* action, struct sigaction* old);
    int (*sigaltstack)(const stack_t* stack, stack_t* old);
    int (*sigprocmask)(int how, const sigset_t* set, sigset_t* old);
    void (*exit)(int status);  // never returns
};

extern SystemCalls systemCalls;

// The run-time error code for an errno of a failed open, read or start-up
// call; never 0. Creating a file, ENOENT can only mean a missing directory
// part of its path.
unsigned short codeFromErrno(int error, bool creating = false);

}  // namespace taskio::platform::posix
