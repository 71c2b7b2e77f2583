// The WASI platform layer. Task files are named relative to the working
// folder, the one the host preopened as "."; WASI preview 1 has no lock
// call, so a task file is held by nothing: one run per folder is the host's
// to ensure. Processor exceptions are traps, which end the module and reach
// only the host, and so does Ctrl-C: the host writes the report of either. A
// call the host answers with INTR is made again.
#include <errno.h>
#include <wasi/api.h>

#include <cstddef>
#include <cstdint>

#include "../platform.h"
#include "system_calls.h"

namespace taskio::platform {

namespace wasi {

SystemCalls systemCalls = {
#define TASKIO_WASI_DEFAULT(name, call) call,
    TASKIO_WASI_SYSTEM_CALLS(TASKIO_WASI_DEFAULT)
#undef TASKIO_WASI_DEFAULT
};

namespace {

// The number Linux gives each WASI error, in WASI's order from 2BIG (1) to
// XDEV (75); NOTCAPABLE (76) has none and is mapped by name.
constexpr std::uint8_t linuxNumbers[] = {0,  7,  13, 98,  99, 97,  11,  114, 9,   74,  16,  125, 10, 103, 111, 104,
                                         35, 89, 33, 122, 17, 14,  27,  113, 43,  84,  115, 4,   22, 5,   106, 21,
                                         40, 24, 31, 90,  72, 36,  100, 102, 101, 23,  105, 19,  2,  8,   37,  67,
                                         12, 42, 92, 28,  38, 107, 20,  39,  131, 88,  95,  25,  6,  75,  130, 1,
                                         32, 71, 93, 91,  34, 30,  29,  3,   116, 110, 26,  18};
static_assert(sizeof linuxNumbers == __WASI_ERRNO_XDEV + 1);

}  // namespace

std::uint16_t codeFromErrno(__wasi_errno_t error, bool creating) {
    switch (error) {
        case __WASI_ERRNO_NOENT: return creating ? 3 : 2;
        case __WASI_ERRNO_NOTDIR: return 3;
        case __WASI_ERRNO_MFILE:
        case __WASI_ERRNO_NFILE: return 4;
        case __WASI_ERRNO_ACCES:
        case __WASI_ERRNO_PERM:
        case __WASI_ERRNO_EXIST:
        case __WASI_ERRNO_TXTBSY:
        case __WASI_ERRNO_ISDIR:       // a directory where a file should be
        case __WASI_ERRNO_NOTCAPABLE:  // the host does not let the module reach it
            return 5;
        case __WASI_ERRNO_BADF: return 6;
        case __WASI_ERRNO_NOSPC:
        case __WASI_ERRNO_DQUOT: return 101;
        case __WASI_ERRNO_ROFS: return 150;  // write-protected
        case __WASI_ERRNO_NXIO:
        case __WASI_ERRNO_NODEV: return 152;  // unknown unit
        case __WASI_ERRNO_IO: return 161;     // read fault
        default:
            // A failure is never reported as none.
            return error < sizeof linuxNumbers && error != 0 ? linuxNumbers[error] : 255;
    }
}

}  // namespace wasi

namespace {

using wasi::codeFromErrno;
using wasi::systemCalls;

// Makes the call until the host no longer answers that it was interrupted.
template <class Call>
__wasi_errno_t retried(Call call) {
    for (;;) {
        const __wasi_errno_t error = call();
        if (error != __WASI_ERRNO_INTR) return error;
    }
}

constexpr __wasi_rights_t examineRights = __WASI_RIGHTS_FD_FILESTAT_GET | __WASI_RIGHTS_FD_SEEK | __WASI_RIGHTS_FD_TELL;
constexpr __wasi_rights_t readRights = __WASI_RIGHTS_FD_READ | examineRights;
constexpr __wasi_rights_t writeRights = __WASI_RIGHTS_FD_WRITE | __WASI_RIGHTS_FD_FILESTAT_SET_SIZE | examineRights;

// Room for a path, and for one that a symbolic link resolves to.
constexpr std::size_t pathCapacity = 4096;

// Where a path lies: the preopened folder that holds it and the path within
// that folder. The module names a task file relative to its working folder,
// which the C library keeps (initially the host's "." folder, the one a
// native program would call its working directory); the library finds the
// preopened folder.
struct Place {
    __wasi_fd_t folder = 0;
    char* within = nullptr;
    char storage[pathCapacity];
};

__wasi_errno_t locate(const char* path, Place& place) {
    const char* prefix = nullptr;
    place.within = place.storage;
    const int fd = systemCalls.find_relpath(path, &prefix, &place.within, sizeof place.storage);
    if (fd >= 0) {
        place.folder = static_cast<__wasi_fd_t>(fd);
        return 0;
    }
    if (errno == ERANGE) return __WASI_ERRNO_NAMETOOLONG;
    if (errno == ENOMEM) return __WASI_ERRNO_NOMEM;
    return __WASI_ERRNO_NOTDIR;  // no folder the host preopened holds it: its directory is not there
}

// Opens the path; `follow` follows a symbolic link at its end.
__wasi_errno_t openInFolder(const char* path, __wasi_oflags_t oflags, __wasi_rights_t rights, bool follow,
                            __wasi_fd_t& fd) {
    Place place;
    if (__wasi_errno_t error = locate(path, place)) return error;
    const __wasi_lookupflags_t lookup = follow ? __WASI_LOOKUPFLAGS_SYMLINK_FOLLOW : 0;
    return retried(
        [&] { return systemCalls.path_open(place.folder, lookup, place.within, oflags, rights, 0, 0, &fd); });
}

__wasi_errno_t statusOf(__wasi_fd_t fd, __wasi_filestat_t& status) {
    return retried([&] { return systemCalls.fd_filestat_get(fd, &status); });
}

}  // namespace

std::uint16_t openForReading(const char* path, Handle& handle) {
    __wasi_fd_t fd;
    __wasi_errno_t error = openInFolder(path, 0, readRights, true, fd);
    if (error != 0) return codeFromErrno(error);
    __wasi_filestat_t status;
    error = statusOf(fd, status);
    if (error == 0 && status.filetype == __WASI_FILETYPE_DIRECTORY)
        error = __WASI_ERRNO_ISDIR;  // refused like a file that cannot be read
    if (error != 0) {
        systemCalls.fd_close(fd);
        return codeFromErrno(error);
    }
    handle = static_cast<Handle>(fd);
    return 0;
}

namespace {

// Links followed before the name counts as a loop, as Linux counts.
constexpr int linkLimit = 40;

// Opens the output for writing, making it when nothing is there, and says
// whether this open made it and under which name. A name that is a symbolic
// link, or a chain of them, to a missing file makes the file where the last
// link points, found by reading each link: the file counts as ours only when
// an exclusive create of that very name made it, so that a failure later
// takes away what this run made and never a file another made. A relative
// target is taken from the link's own folder; an absolute one is looked up
// among the preopened folders like any other path, and none of them usually
// holds it.
__wasi_errno_t openOrMake(const char* path, char (&made)[pathCapacity], const char*& name, bool& created,
                          __wasi_fd_t& fd) {
    created = false;
    name = path;
    for (int links = 0; links <= linkLimit; ++links) {
        __wasi_errno_t error = openInFolder(name, __WASI_OFLAGS_CREAT | __WASI_OFLAGS_EXCL, writeRights, false, fd);
        if (error == 0) {
            created = true;
            return 0;
        }
        if (error != __WASI_ERRNO_EXIST) return error;
        error = openInFolder(name, 0, writeRights, true, fd);
        if (error != __WASI_ERRNO_NOENT) return error;
        // The name is there, yet opening it finds no file: a link to a
        // missing one, or a name that went away in between.
        Place link;
        if ((error = locate(name, link)) != 0) return error;
        char target[pathCapacity];
        __wasi_size_t length = 0;
        error = retried([&] {
            return systemCalls.path_readlink(link.folder, link.within, reinterpret_cast<std::uint8_t*>(target),
                                             sizeof target, &length);
        });
        if (error == __WASI_ERRNO_NOENT || error == __WASI_ERRNO_INVAL) continue;  // gone, or no longer a link
        if (error != 0) return error;
        std::size_t start = 0;  // where the target goes: after the link's last '/', or at 0 for an absolute one
        if (length == 0 || target[0] != '/')
            for (std::size_t i = 0; name[i] != '\0'; ++i)
                if (name[i] == '/') start = i + 1;
        // A target as long as the buffer may have been cut short.
        if (length >= sizeof target || start + length >= pathCapacity) return __WASI_ERRNO_NAMETOOLONG;
        // `name` may be `made` itself: its folder part stays where it is.
        for (std::size_t i = 0; i < start; ++i) made[i] = name[i];
        for (std::size_t i = 0; i < length; ++i) made[start + i] = target[i];
        made[start + length] = '\0';
        name = made;
    }
    return __WASI_ERRNO_LOOP;
}

}  // namespace

std::uint16_t createForWriting(const char* path, Handle& handle, bool& isDevice) {
    char made[pathCapacity];
    const char* name = nullptr;
    bool created = false;
    __wasi_fd_t fd;
    __wasi_errno_t error = openOrMake(path, made, name, created, fd);
    if (error != 0) return codeFromErrno(error, true);

    // An existing file is emptied only once it is open, so that a file the
    // open refuses stays as it was.
    __wasi_filestat_t status;
    error = statusOf(fd, status);
    if (error == 0 && status.filetype == __WASI_FILETYPE_REGULAR_FILE && status.size != 0)
        error = retried([&] { return systemCalls.fd_filestat_set_size(fd, 0); });
    if (error != 0) {
        Place place;
        if (created && locate(name, place) == 0)
            retried([&] { return systemCalls.path_unlink_file(place.folder, place.within); });
        systemCalls.fd_close(fd);
        return codeFromErrno(error, true);
    }
    isDevice = status.filetype == __WASI_FILETYPE_CHARACTER_DEVICE;
    handle = static_cast<Handle>(fd);
    return 0;
}

std::uint16_t readBlock(Handle handle, std::uint8_t* into, std::uint32_t size, std::uint32_t& got) {
    const __wasi_iovec_t buffer{into, size};
    __wasi_size_t count = 0;
    const __wasi_errno_t error = retried(
        [&] { return systemCalls.fd_read(static_cast<__wasi_fd_t>(handle), &buffer, 1, &count); });
    got = error == 0 ? count : 0;
    return error == 0 ? 0 : codeFromErrno(error);
}

std::uint16_t writeBlock(Handle handle, const std::uint8_t* from, std::uint32_t size) {
    if (size == 0) return 0;
    const auto fd = static_cast<__wasi_fd_t>(handle);
    const __wasi_ciovec_t buffer{from, size};
    __wasi_size_t written = 0;
    if (retried([&] { return systemCalls.fd_write(fd, &buffer, 1, &written); }) == 0 && written == size) return 0;
    // A short write to a disk file has left part of the block behind it: the
    // file is cut back to what earlier writes passed on, and the position with
    // it. A failed write wrote nothing; on a pipe or device the seek fails and
    // nothing is cut.
    if (written > 0 && written < size) {
        __wasi_filesize_t end = 0;
        if (retried([&] { return systemCalls.fd_seek(fd, 0, __WASI_WHENCE_CUR, &end); }) == 0 && end >= written &&
            retried([&] { return systemCalls.fd_filestat_set_size(fd, end - written); }) == 0)
            retried([&] {
                return systemCalls.fd_seek(fd, static_cast<__wasi_filedelta_t>(end - written), __WASI_WHENCE_SET, &end);
            });
    }
    return 101;
}

void closeHandle(Handle handle) { systemCalls.fd_close(static_cast<__wasi_fd_t>(handle)); }

Handle standardOutput() { return 1; }

bool isCharacterDevice(Handle handle) {
    __wasi_filestat_t status;
    return statusOf(static_cast<__wasi_fd_t>(handle), status) == 0 &&
           status.filetype == __WASI_FILETYPE_CHARACTER_DEVICE;
}

std::uint16_t installExceptionHook(ExceptionHook) {
    // Nothing in a module sees a trap or Ctrl-C: the host does, and writes
    // the report (cmake/wasi-run). The C library has found the preopened
    // folders before the main routine ran: nothing is left to set up.
    return 0;
}

// A module's end needs nothing of its own: a Ctrl-C reaches the host, which
// takes the report's first write to standard output for the run's end and
// lets the run finish with its own code from then on (cmake/wasi-run).
void beginExit(int) {}

void exitProcess(int status) { __wasi_proc_exit(static_cast<__wasi_exitcode_t>(status)); }

// random_get's bytes: the host's own source (the system's under node, the
// browser's in a page). A host that has none leaves the time of day.
std::uint64_t runKey() {
    std::uint64_t key = 0;
    if (__wasi_random_get(reinterpret_cast<std::uint8_t*>(&key), sizeof key) == 0) return key;
    __wasi_timestamp_t now = 0;
    (void)__wasi_clock_time_get(__WASI_CLOCKID_REALTIME, 1, &now);
    return now * 0x9E3779B97F4A7C15u;
}

}  // namespace taskio::platform
