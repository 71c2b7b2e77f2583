// The POSIX platform layer: task files are opened with an exclusive
// non-blocking flock, processor exceptions arrive as signals on an alternate
// stack.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <initializer_list>

#include "../platform.h"
#include "system_calls.h"

namespace taskio::platform {

namespace posix {

SystemCalls systemCalls = {
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    ::fstat,
    ::flock,
    ::ftruncate,
    ::read,
    ::write,
    ::close,
    ::sigaction,
    ::sigaltstack,
    ::_exit,
};

unsigned short codeFromErrno(int error) {
    switch (error) {
        case ENOENT: return 2;
        case ENOTDIR: return 3;
        case EMFILE:
        case ENFILE: return 4;
        case EACCES:
        case EPERM:
        case EEXIST:
        case ETXTBSY:
        case EISDIR:       // a directory where a file should be
        case EWOULDBLOCK:  // held by another opener
            return 5;
        case EBADF: return 6;
        case ENOSPC:
        case EDQUOT: return 101;
        case EROFS: return 150;  // write-protected
        case ENXIO:
        case ENODEV: return 152;  // unknown unit
        case EIO: return 161;     // read fault
        default: return static_cast<unsigned short>(error & 0xFF);
    }
}

}  // namespace posix

namespace {

using posix::codeFromErrno;
using posix::systemCalls;

// Takes the file for this process alone; another holder means it is in use.
std::uint16_t lockExclusively(int fd) {
    if (systemCalls.flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    std::uint16_t code = codeFromErrno(errno);
    systemCalls.close(fd);
    return code;
}

}  // namespace

std::uint16_t openForReading(const char* path, Handle& handle) {
    int fd = systemCalls.open(path, O_RDONLY | O_NOCTTY, 0);
    if (fd < 0) return codeFromErrno(errno);
    struct stat status;
    if (systemCalls.fstat(fd, &status) != 0) {
        std::uint16_t code = codeFromErrno(errno);
        systemCalls.close(fd);
        return code;
    }
    if (S_ISDIR(status.st_mode)) {  // refused like a file that cannot be read
        systemCalls.close(fd);
        return codeFromErrno(EISDIR);
    }
    if (std::uint16_t code = lockExclusively(fd)) return code;
    handle = fd;
    return 0;
}

std::uint16_t createForWriting(const char* path, Handle& handle, bool& isDevice) {
    // Not truncated at the open: a file that another opener holds must stay
    // as it was, so it is emptied only once the lock is ours.
    int fd = systemCalls.open(path, O_WRONLY | O_CREAT | O_NOCTTY, 0666);
    if (fd < 0) return codeFromErrno(errno);
    if (std::uint16_t code = lockExclusively(fd)) return code;
    struct stat status;
    if (systemCalls.fstat(fd, &status) != 0 ||
        (S_ISREG(status.st_mode) && status.st_size != 0 && systemCalls.ftruncate(fd, 0) != 0)) {
        std::uint16_t code = codeFromErrno(errno);
        systemCalls.close(fd);
        return code;
    }
    isDevice = S_ISCHR(status.st_mode);
    handle = fd;
    return 0;
}

std::uint16_t readBlock(Handle handle, std::uint8_t* into, std::uint32_t size, std::uint32_t& got) {
    ssize_t count = systemCalls.read(static_cast<int>(handle), into, size);
    if (count < 0) {
        got = 0;
        return codeFromErrno(errno);
    }
    got = static_cast<std::uint32_t>(count);
    return 0;
}

std::uint16_t writeBlock(Handle handle, const std::uint8_t* from, std::uint32_t size) {
    if (size == 0) return 0;
    return systemCalls.write(static_cast<int>(handle), from, size) == static_cast<ssize_t>(size) ? 0 : 101;
}

void closeHandle(Handle handle) { systemCalls.close(static_cast<int>(handle)); }

Handle standardOutput() { return STDOUT_FILENO; }

bool isCharacterDevice(Handle handle) {
    struct stat status;
    return systemCalls.fstat(static_cast<int>(handle), &status) == 0 && S_ISCHR(status.st_mode);
}

namespace {

ExceptionHook exceptionHook = nullptr;

// Room for the handler when the fault is a stack overflow.
alignas(16) std::uint8_t alternateStack[64 * 1024];

// How far from the stack pointer a fault still counts as running out of stack.
constexpr std::uintptr_t stackOverflowReach = 64 * 1024;

struct Mapped {
    std::uint16_t code;
    bool resetFpu;
};

// The run-time error of a signal, by signal and si_code.
Mapped mapSignal(int signal, const siginfo_t& info, std::uintptr_t stackPointer) {
    switch (signal) {
        case SIGFPE:
            switch (info.si_code) {
                case FPE_INTDIV: return {200, true};
                case FPE_INTOVF: return {215, false};
                case FPE_FLTDIV: return {200, true};
                case FPE_FLTOVF: return {205, true};
                case FPE_FLTUND: return {206, true};  // underflow and denormal operand
                case FPE_FLTRES: return {207, true};
                case FPE_FLTINV: return {207, true};  // the x87 stack fault included
                case FPE_FLTSUB: return {201, false};
                default: return {255, true};
            }
        case SIGSEGV: {
            auto address = reinterpret_cast<std::uintptr_t>(info.si_addr);
            bool nearStack = address + stackOverflowReach >= stackPointer &&
                             address < stackPointer + stackOverflowReach;
            return nearStack ? Mapped{202, false} : Mapped{216, true};
        }
        case SIGBUS: return {216, true};
        case SIGILL: return info.si_code == ILL_PRVOPC ? Mapped{218, false} : Mapped{216, true};
        case SIGINT: return {217, true};
        default: return {255, true};
    }
}

void onSignal(int signal, siginfo_t* info, void* context) {
    const auto& registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    auto stackPointer = static_cast<std::uintptr_t>(registers[REG_RSP]);
    const void* faultAt = reinterpret_cast<const void*>(registers[REG_RIP]);
    Mapped mapped = mapSignal(signal, *info, stackPointer);
    exceptionHook(mapped.code, faultAt, mapped.resetFpu);
}

}  // namespace

std::uint16_t installExceptionHook(ExceptionHook hook) {
    exceptionHook = hook;
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    posix::systemCalls.sigaltstack(&stack, nullptr);

    struct sigaction action{};
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (int signal : {SIGFPE, SIGSEGV, SIGBUS, SIGILL, SIGINT})
        posix::systemCalls.sigaction(signal, &action, nullptr);
    return 0;
}

void exitProcess(int status) { posix::systemCalls.exit(status); }

}  // namespace taskio::platform
