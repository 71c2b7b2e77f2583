// Every system call of the Win32 platform layer that can fail goes through
// this one table, so a test can swap an entry and make, say, the second
// WriteFile fail or come up short. A swapped entry reports its error with
// SetLastError. The calls that cannot fail are made directly: the error
// number itself, the pseudo-handles of the current process and thread, the
// counters, time and ids that key a run's hash table, Sleep, and ExitProcess,
// which never returns.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "../platform.h"

namespace taskio::platform::win32 {

// SetThreadStackGuarantee where the system has it, looked up at run time:
// a static import would keep the loader from starting the program on
// systems older than the function. TRUE, doing nothing, where it is missing.
BOOL WINAPI guaranteeStackWhereAvailable(PULONG size);

// A function of ntdll, looked up through the table at run time; null where
// ntdll or the function is missing.
FARPROC ntdllFunction(const char* name);

// Whether the calling thread is the last of its process, asked of ntdll's
// NtQueryInformationThread, looked up at run time: the programs import only
// kernel32 and msvcrt. FALSE where the system cannot tell.
BOOL WINAPI isLastThreadWhereKnown(PBOOL last);

// The table's entries: each one's name and the function it calls by default.
// The table, its defaults and the names all come from this one list.
#define TASKIO_WIN32_SYSTEM_CALLS(X)                              \
    X(createFile, ::CreateFileA)                                  \
    X(readFile, ::ReadFile)                                       \
    X(writeFile, ::WriteFile)                                     \
    X(closeHandle, ::CloseHandle)                                 \
    X(getFileType, ::GetFileType)                                 \
    X(getStdHandle, ::GetStdHandle)                               \
    X(setFilePointer, ::SetFilePointer)                           \
    X(setEndOfFile, ::SetEndOfFile)                               \
    X(getModuleHandle, ::GetModuleHandleA)                        \
    X(getProcAddress, ::GetProcAddress)                           \
    X(setThreadStackGuarantee, guaranteeStackWhereAvailable)      \
    X(duplicateHandle, ::DuplicateHandle)                         \
    X(setUnhandledExceptionFilter, ::SetUnhandledExceptionFilter) \
    X(setConsoleCtrlHandler, ::SetConsoleCtrlHandler)             \
    X(suspendThread, ::SuspendThread)                             \
    X(getThreadContext, ::GetThreadContext)                       \
    X(setThreadContext, ::SetThreadContext)                       \
    X(resumeThread, ::ResumeThread)                               \
    X(isLastThread, isLastThreadWhereKnown)                       \
    X(terminateProcess, ::TerminateProcess)

struct SystemCalls {
#define TASKIO_WIN32_MEMBER(name, function) decltype(&function) name;
    TASKIO_WIN32_SYSTEM_CALLS(TASKIO_WIN32_MEMBER)
#undef TASKIO_WIN32_MEMBER
};

extern SystemCalls systemCalls;

// The entries' names, in the order of the table.
inline constexpr const char* systemCallNames[] = {
#define TASKIO_WIN32_NAME(name, function) #name,
    TASKIO_WIN32_SYSTEM_CALLS(TASKIO_WIN32_NAME)
#undef TASKIO_WIN32_NAME
};
inline constexpr std::size_t systemCallCount = sizeof systemCallNames / sizeof systemCallNames[0];

// The run-time error code for the Windows error number of a failed open or
// read, and for a failure while setting up the exception handling.
std::uint16_t codeFromError(DWORD error);

// What a processor exception becomes.
ProcessorException outcomeOf(DWORD exceptionCode);

// The console control handler, put in place as the image loads: a Ctrl-C or
// Ctrl-Break ends the run with 217, at once, or once the start-up is done
// when it comes before. Runs on a thread of its own.
BOOL WINAPI onConsoleControl(DWORD event);

}  // namespace taskio::platform::win32
