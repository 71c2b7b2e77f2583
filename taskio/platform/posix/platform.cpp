// The POSIX platform layer: task files are opened with an exclusive
// non-blocking flock, processor exceptions arrive as signals on an alternate
// stack. A call that a signal interrupts is made again; only close is not,
// since Linux has released the descriptor whatever close returned.
#include <errno.h>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "../platform.h"
#include "return_point.h"
#include "signal_context.h"
#include "system_calls.h"

namespace taskio::platform {

namespace posix {

int openDefault(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

SystemCalls systemCalls = {
#define TASKIO_SYSTEM_CALL_DEFAULT(name, call) call,
    TASKIO_POSIX_SYSTEM_CALLS(TASKIO_SYSTEM_CALL_DEFAULT)
#undef TASKIO_SYSTEM_CALL_DEFAULT
};

std::uint16_t codeFromErrno(int error, bool creating) {
    switch (error) {
        case ENOENT: return creating ? 3 : 2;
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
        default: {
            auto code = static_cast<std::uint16_t>(error & 0xFF);
            return code != 0 ? code : 255;  // a failure is never reported as none
        }
    }
}

}  // namespace posix

namespace {

using posix::codeFromErrno;
using posix::systemCalls;

// Makes the call until a signal no longer interrupts it.
template <class Call>
auto retried(Call call) {
    for (;;) {
        auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

int openFile(const char* path, int flags) {
    return retried([&] { return systemCalls.open(path, flags | O_NOCTTY, 0666); });
}

int statusOf(int fd, struct stat& status) {
    return retried([&] { return systemCalls.fstat(fd, &status); });
}

// Takes a disk file for this process alone; another holder means it is in
// use. A device or pipe is shared by nature (every program writing to
// /dev/null opens the same one), so it is not locked.
int lockExclusively(int fd, const struct stat& status) {
    if (!S_ISREG(status.st_mode)) return 0;
    return retried([&] { return systemCalls.flock(fd, LOCK_EX | LOCK_NB); });
}

}  // namespace

std::uint16_t openForReading(const char* path, Handle& handle) {
    int fd = openFile(path, O_RDONLY);
    if (fd < 0) return codeFromErrno(errno);
    struct stat status;
    int error = 0;
    if (statusOf(fd, status) != 0)
        error = errno;
    else if (S_ISDIR(status.st_mode))  // refused like a file that cannot be read
        error = EISDIR;
    else if (lockExclusively(fd, status) != 0)
        error = errno;
    if (error != 0) {
        systemCalls.close(fd);
        return codeFromErrno(error);
    }
    handle = fd;
    return 0;
}

namespace {

// Room for a path that a symbolic link resolves to.
constexpr std::size_t pathCapacity = 4096;
// Links followed before the name counts as a loop, as the kernel counts.
constexpr int linkLimit = 40;

// Puts into `into` the path that `target`, read from the link `link`, names:
// a relative target is taken from the link's folder. `link` may be `into`
// itself. False when the path does not fit.
bool resolveLinkTarget(const char* link, const char* target, std::size_t length, char (&into)[pathCapacity]) {
    std::size_t folder = 0;  // the length of the link's folder part, its last '/' included
    if (length == 0 || target[0] != '/')
        for (std::size_t i = 0; link[i] != '\0'; ++i)
            if (link[i] == '/') folder = i + 1;
    if (folder + length >= pathCapacity) return false;
    for (std::size_t i = 0; i < folder; ++i) into[i] = link[i];
    for (std::size_t i = 0; i < length; ++i) into[folder + i] = target[i];
    into[folder + length] = '\0';
    return true;
}

// Opens the output for writing, making it when nothing is there, and says
// whether this open made it and under which name. A name that is a symbolic
// link, or a chain of them, to a missing file makes the file where the last
// link points; that path goes into `made`, and the file counts as ours only
// when an exclusive create of that very path made it, so that a failure
// later takes away what this run made and never a file another made.
int openOrMake(const char* path, char (&made)[pathCapacity], const char*& madeName, bool& created) {
    created = false;
    const char* name = path;
    for (int links = 0; links <= linkLimit; ++links) {
        int fd = openFile(name, O_WRONLY | O_CREAT | O_EXCL);
        if (fd >= 0) {
            created = true;
            madeName = name;
            return fd;
        }
        if (errno != EEXIST) return -1;
        fd = openFile(name, O_WRONLY);
        if (fd >= 0 || errno != ENOENT) return fd;
        // The name is there, yet opening it finds no file: a link to a
        // missing one, or a name that went away in between.
        char target[pathCapacity];
        ssize_t length = retried([&] { return systemCalls.readlink(name, target, sizeof target); });
        if (length < 0) {
            if (errno == ENOENT || errno == EINVAL) continue;  // gone, or no longer a link: look again
            return -1;
        }
        if (!resolveLinkTarget(name, target, static_cast<std::size_t>(length), made)) {
            errno = ENAMETOOLONG;
            return -1;
        }
        name = made;
    }
    errno = ELOOP;
    return -1;
}

// Takes away the file this open made, by its name, unless the name no
// longer stands for it: another process may have renamed a file of its own
// to that name since. `made` is what fstat said of the descriptor, if it
// could. The name is looked at just before the removal; a file that cannot
// be told for ours stays.
void takeAwayIfOurs(int fd, const char* name, const struct stat* made) {
    struct stat ours, named;
    if (made == nullptr) {
        if (statusOf(fd, ours) != 0) return;
        made = &ours;
    }
    if (retried([&] { return systemCalls.lstat(name, &named); }) != 0) return;
    if (named.st_dev != made->st_dev || named.st_ino != made->st_ino) return;
    retried([&] { return systemCalls.unlink(name); });
}

}  // namespace

std::uint16_t createForWriting(const char* path, Handle& handle, bool& isDevice) {
    // An existing file is not truncated at the open: a file that another
    // opener holds must stay as it was, so it is emptied only once the lock
    // is ours.
    char made[pathCapacity];
    const char* madeName = nullptr;
    bool created = false;
    int fd = openOrMake(path, made, madeName, created);
    if (fd < 0) return codeFromErrno(errno, true);

    struct stat status;
    int error = 0;
    const bool examined = statusOf(fd, status) == 0;
    if (!examined) {
        error = errno;
    } else if (lockExclusively(fd, status) != 0) {
        error = errno;
        // Another opener took the file between our create and our lock: it
        // is theirs now.
        if (error == EWOULDBLOCK) created = false;
    } else if (S_ISREG(status.st_mode) && status.st_size != 0 &&
               retried([&] { return systemCalls.ftruncate(fd, 0); }) != 0) {
        error = errno;
    }
    if (error != 0) {
        if (created) takeAwayIfOurs(fd, madeName, examined ? &status : nullptr);
        systemCalls.close(fd);
        return codeFromErrno(error, true);
    }
    isDevice = S_ISCHR(status.st_mode);
    handle = fd;
    return 0;
}

std::uint16_t readBlock(Handle handle, std::uint8_t* into, std::uint32_t size, std::uint32_t& got) {
    ssize_t count = retried([&] { return systemCalls.read(static_cast<int>(handle), into, size); });
    if (count < 0) {
        got = 0;
        return codeFromErrno(errno);
    }
    got = static_cast<std::uint32_t>(count);
    return 0;
}

std::uint16_t writeBlock(Handle handle, const std::uint8_t* from, std::uint32_t size) {
    if (size == 0) return 0;
    int fd = static_cast<int>(handle);
    ssize_t written = retried([&] { return systemCalls.write(fd, from, size); });
    if (written == static_cast<ssize_t>(size)) return 0;
    // A short write to a disk file has left part of the block behind it: the
    // file is cut back to what earlier writes passed on, and the position with
    // it, since another process may share it. A failed write wrote nothing; on
    // a pipe or device lseek or ftruncate fails and nothing is cut.
    if (written > 0) {
        off_t end = retried([&] { return systemCalls.lseek(fd, 0, SEEK_CUR); });
        if (end >= written && retried([&] { return systemCalls.ftruncate(fd, end - written); }) == 0)
            retried([&] { return systemCalls.lseek(fd, end - written, SEEK_SET); });
    }
    return 101;
}

void closeHandle(Handle handle) { systemCalls.close(static_cast<int>(handle)); }

Handle standardOutput() { return STDOUT_FILENO; }

bool isCharacterDevice(Handle handle) {
    struct stat status;
    return statusOf(static_cast<int>(handle), status) == 0 && S_ISCHR(status.st_mode);
}

namespace {

ExceptionHook exceptionHook = nullptr;

// Set by beginExit: the run is ending, with this status.
volatile sig_atomic_t exiting = 0;
volatile sig_atomic_t exitingStatus = 0;

// Room for the handler when the fault is a stack overflow.
alignas(16) std::uint8_t alternateStack[64 * 1024];

// How far from the stack pointer a fault still counts as running out of stack.
constexpr std::uintptr_t stackOverflowReach = 64 * 1024;

// The signals that stand for processor exceptions; SIGINT stands for Ctrl-C.
constexpr int faultSignals[] = {SIGFPE, SIGSEGV, SIGBUS, SIGILL};

// SIGINT, and a fault signal that a process sent (kill, sigqueue, raise:
// si_code 0 or less) rather than the processor raised, end the run as
// Ctrl-C does.
bool endsAsCtrlC(int signal, const siginfo_t& info) { return signal == SIGINT || info.si_code <= 0; }

// The run-time error of a signal, by signal and si_code.
ProcessorException outcomeOfSignal(int signal, const siginfo_t& info, std::uintptr_t stackPointer) {
    if (endsAsCtrlC(signal, info)) return {217, true};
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
            // Without a known stack pointer no fault counts as an overflow.
            bool nearStack = stackPointer != 0 && address + stackOverflowReach >= stackPointer &&
                             address < stackPointer + stackOverflowReach;
            return nearStack ? ProcessorException{202, false} : ProcessorException{216, true};
        }
        case SIGBUS: return {216, true};
        case SIGILL: return info.si_code == ILL_PRVOPC ? ProcessorException{218, false} : ProcessorException{216, true};
        default: return {255, true};
    }
}

void onSignal(int signal, siginfo_t* info, void* context) {
    const ProcessorException outcome = outcomeOfSignal(signal, *info, cpu::stackPointerOf(context));
    // A fault is reported at the faulting instruction, Ctrl-C where it met
    // the program's code, or left it for the C library or the kernel.
    const void* address = endsAsCtrlC(signal, *info) ? posix::returnPointIntoCode(context)
                                                     : cpu::instructionOf(context);
    // Once the run is ending, an interrupt is let pass, so its report comes
    // once and whole; a fault there ends it with its first status.
    if (exiting) {
        if (endsAsCtrlC(signal, *info)) return;
        exitProcess(exitingStatus);
    }
    exceptionHook(outcome.code, address, outcome.resetFpu);
}

// Descriptors 0 to 2 that the parent left closed are opened on /dev/null, so
// that no task file can become standard output and receive a report.
bool openStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        struct stat status;
        if (statusOf(fd, status) == 0 || errno != EBADF) continue;
        // The lowest free descriptor: this one, since those below it are open.
        int opened = openFile("/dev/null", O_RDWR);
        if (opened < 0) return false;
        if (opened != fd) {
            systemCalls.close(opened);
            errno = EBADF;
            return false;
        }
    }
    return true;
}

int setAction(int signal, const struct sigaction& action) {
    return retried([&] { return systemCalls.sigaction(signal, &action, nullptr); });
}

}  // namespace

std::uint16_t installExceptionHook(ExceptionHook hook) {
    // This is the platform's start-up: everything the run needs so that it
    // can only end through the report or a normal exit is set here, and any
    // call that fails ends the run with the code of its errno.
    exceptionHook = hook;
    if (!openStandardDescriptors()) return codeFromErrno(errno);

    posix::noteStacks(alternateStack, sizeof alternateStack);
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    if (retried([&] { return systemCalls.sigaltstack(&stack, nullptr); }) != 0) return codeFromErrno(errno);

    struct sigaction action {};
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (int signal : faultSignals)
        if (setAction(signal, action) != 0) return codeFromErrno(errno);

    // A SIGINT that the caller left ignored stays ignored, as a shell's
    // background job expects; otherwise Ctrl-C ends the run with its report.
    struct sigaction callers {};
    if (retried([&] { return systemCalls.sigaction(SIGINT, nullptr, &callers); }) != 0) return codeFromErrno(errno);
    const bool sigintIgnored = (callers.sa_flags & SA_SIGINFO) == 0 && callers.sa_handler == SIG_IGN;
    if (!sigintIgnored && setAction(SIGINT, action) != 0) return codeFromErrno(errno);

    // A write to a pipe without reader or beyond the file-size limit fails
    // with an error the file layer reports, instead of ending the run.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (int signal : {SIGPIPE, SIGXFSZ})
        if (setAction(signal, ignore) != 0) return codeFromErrno(errno);

    // The fault signals and SIGINT may come blocked by the parent: a fault
    // would then kill the run. They are unblocked last, with every action in
    // place, so that one already pending at exec meets what a later one
    // meets.
    sigset_t handled;
    sigemptyset(&handled);
    for (int signal : faultSignals) sigaddset(&handled, signal);
    sigaddset(&handled, SIGINT);
    if (retried([&] { return systemCalls.sigprocmask(SIG_UNBLOCK, &handled, nullptr); }) != 0)
        return codeFromErrno(errno);
    return 0;
}

void beginExit(int status) {
    exitingStatus = status;
    exiting = 1;
}

void exitProcess(int status) {
    // _exit does not return; should the call ever come back, it is made again.
    for (;;) posix::systemCalls.exit(status);
}

// The sixteen random bytes the kernel hands every new process, read without
// a system call. Were they missing, the stack's place would stand in, which
// a kernel that lays out address space at random moves on every run.
std::uint64_t runKey() {
    const auto* random = reinterpret_cast<const std::uint8_t*>(getauxval(AT_RANDOM));
    if (random == nullptr) {
        const std::uint8_t here = 0;
        return reinterpret_cast<std::uintptr_t>(&here) * 0x9E3779B97F4A7C15u;
    }
    std::uint64_t words[2];
    std::memcpy(words, random, sizeof words);
    return words[0] ^ words[1];
}

}  // namespace taskio::platform
