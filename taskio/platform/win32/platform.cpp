// The Win32 platform layer's task files, through CreateFileA with share mode
// 0, ReadFile and WriteFile, its table of system calls, the mapping of their
// errors, and the run's key. How a run starts, is stopped and ends is in
// exceptions.cpp.
#include <windows.h>
#include <winternl.h>

#include <cstdint>

#include "../platform.h"
#include "system_calls.h"

namespace taskio::platform {

namespace win32 {

#define TASKIO_WIN32_DEFAULT(name, function) function,
SystemCalls systemCalls = {TASKIO_WIN32_SYSTEM_CALLS(TASKIO_WIN32_DEFAULT)};
#undef TASKIO_WIN32_DEFAULT

BOOL WINAPI guaranteeStackWhereAvailable(PULONG size) {
    HMODULE kernel = systemCalls.getModuleHandle("kernel32.dll");
    FARPROC found = kernel != nullptr ? systemCalls.getProcAddress(kernel, "SetThreadStackGuarantee") : nullptr;
    if (found == nullptr) return TRUE;
    auto guarantee = reinterpret_cast<BOOL(WINAPI*)(PULONG)>(reinterpret_cast<void (*)()>(found));
    return guarantee(size);
}

FARPROC ntdllFunction(const char* name) {
    HMODULE ntdll = systemCalls.getModuleHandle("ntdll.dll");
    return ntdll != nullptr ? systemCalls.getProcAddress(ntdll, name) : nullptr;
}

BOOL WINAPI isLastThreadWhereKnown(PBOOL last) {
    FARPROC found = ntdllFunction("NtQueryInformationThread");
    if (found == nullptr) return FALSE;
    using Query = LONG(WINAPI*)(HANDLE, THREADINFOCLASS, PVOID, ULONG, PULONG);
    ULONG answer = 0;
    if (reinterpret_cast<Query>(reinterpret_cast<void (*)()>(found))(GetCurrentThread(), ThreadAmILastThread, &answer,
                                                                     sizeof answer, nullptr) < 0)
        return FALSE;
    *last = answer != 0;
    return TRUE;
}

std::uint16_t codeFromError(DWORD error) {
    // Write-protected to general failure: the device and medium codes.
    if (error >= ERROR_WRITE_PROTECT && error <= ERROR_GEN_FAILURE) return static_cast<std::uint16_t>(error + 131);
    switch (error) {
        case ERROR_SHARING_VIOLATION:  // held by another opener
        case ERROR_DIR_NOT_EMPTY:
        case ERROR_ALREADY_EXISTS: return 5;
        case ERROR_DISK_FULL: return 101;
        default: {
            const auto code = static_cast<std::uint16_t>(error);
            return code != 0 ? code : 255;  // a failure is never reported as none
        }
    }
}

}  // namespace win32

namespace {

using win32::codeFromError;
using win32::systemCalls;

HANDLE handleOf(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

// After a failed or short write to a disk file: the file is cut back to
// where it stood before the write, so it keeps only whole earlier writes.
// A stream keeps what it was sent. A handle whose type cannot be told is cut
// back too: on anything but a disk file the calls fail and change nothing.
void cutBack(HANDLE file, DWORD written) {
    if (written == 0) return;  // nothing of this write reached the file
    const DWORD type = systemCalls.getFileType(file);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) return;
    // Back by the bytes written: at most a block, a negative 64-bit distance.
    LONG high = -1;
    SetLastError(NO_ERROR);
    if (systemCalls.setFilePointer(file, -static_cast<LONG>(written), &high, FILE_CURRENT) ==
            INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR)
        return;
    systemCalls.setEndOfFile(file);
}

}  // namespace

std::uint16_t openForReading(const char* path, Handle& handle) {
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    // A directory cannot be opened this way: Windows refuses it with 5.
    HANDLE file = systemCalls.createFile(path, GENERIC_READ, 0, &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                         nullptr);
    if (file == INVALID_HANDLE_VALUE) return codeFromError(GetLastError());
    handle = reinterpret_cast<Handle>(file);
    return 0;
}

std::uint16_t createForWriting(const char* path, Handle& handle, bool& isDevice) {
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    // With share mode 0 the open fails, and the file stays as it was, while
    // anyone else holds it.
    HANDLE file = systemCalls.createFile(path, GENERIC_WRITE, 0, &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                         nullptr);
    if (file == INVALID_HANDLE_VALUE) return codeFromError(GetLastError());
    isDevice = systemCalls.getFileType(file) == FILE_TYPE_CHAR;
    handle = reinterpret_cast<Handle>(file);
    return 0;
}

std::uint16_t readBlock(Handle handle, std::uint8_t* into, std::uint32_t size, std::uint32_t& got) {
    DWORD count = 0;
    if (!systemCalls.readFile(handleOf(handle), into, size, &count, nullptr)) {
        got = 0;
        DWORD error = GetLastError();
        return error == ERROR_BROKEN_PIPE ? 0 : codeFromError(error);  // a vanished writer ends the input
    }
    got = count;
    return 0;
}

std::uint16_t writeBlock(Handle handle, const std::uint8_t* from, std::uint32_t size) {
    if (size == 0) return 0;
    DWORD written = 0;
    if (systemCalls.writeFile(handleOf(handle), from, size, &written, nullptr) && written == size) return 0;
    cutBack(handleOf(handle), written);
    return 101;
}

void closeHandle(Handle handle) { systemCalls.closeHandle(handleOf(handle)); }

Handle standardOutput() { return reinterpret_cast<Handle>(systemCalls.getStdHandle(STD_OUTPUT_HANDLE)); }

bool isCharacterDevice(Handle handle) { return systemCalls.getFileType(handleOf(handle)) == FILE_TYPE_CHAR; }

// The performance counter and the system time at this moment, and the
// process and thread ids: nothing a file prepared beforehand can know to the
// tick. Each is stirred into the value, whose every bit then depends on each
// of theirs. None of these calls can fail, and none needs a DLL the programs
// do not already import.
std::uint64_t runKey() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const std::uint64_t parts[] = {
        static_cast<std::uint64_t>(counter.QuadPart),
        std::uint64_t{now.dwHighDateTime} << 32 | now.dwLowDateTime,
        std::uint64_t{GetCurrentProcessId()} << 32 | GetCurrentThreadId(),
        GetTickCount(),
    };
    std::uint64_t key = 0;
    for (std::uint64_t part : parts) {
        key = (key ^ part) * 0xBF58476D1CE4E5B9u;
        key ^= key >> 31;
    }
    return key;
}

}  // namespace taskio::platform
