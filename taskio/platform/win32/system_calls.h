// Every system call of the Win32 platform layer goes through this one table,
// so a test can swap an entry and make, say, the second WriteFile fail or
// come up short. A swapped entry reports its error with SetLastError.
#pragma once

#include <windows.h>

#include <cstdint>

namespace taskio::platform::win32 {

struct SystemCalls {
    decltype(&::CreateFileA) createFile;
    decltype(&::ReadFile) readFile;
    decltype(&::WriteFile) writeFile;
    decltype(&::CloseHandle) closeHandle;
    decltype(&::GetFileType) getFileType;
    decltype(&::GetStdHandle) getStdHandle;
    decltype(&::SetFilePointer) setFilePointer;
    decltype(&::SetEndOfFile) setEndOfFile;
    decltype(&::DuplicateHandle) duplicateHandle;
    decltype(&::SetThreadStackGuarantee) setThreadStackGuarantee;
    decltype(&::SetUnhandledExceptionFilter) setUnhandledExceptionFilter;
    decltype(&::SetConsoleCtrlHandler) setConsoleCtrlHandler;
    decltype(&::SuspendThread) suspendThread;
    decltype(&::GetThreadContext) getThreadContext;
    decltype(&::SetThreadContext) setThreadContext;
    decltype(&::ResumeThread) resumeThread;
    decltype(&::GetModuleHandleA) getModuleHandle;
    decltype(&::Sleep) sleep;
    decltype(&::ExitProcess) exitProcess;
    decltype(&::TerminateProcess) terminateProcess;
};

extern SystemCalls systemCalls;

// The run-time error code for the Windows error number of a failed open or
// read, and for a failure while setting up the exception handling.
std::uint16_t codeFromError(DWORD error);

// What a processor exception becomes: its run-time error code, and whether
// the floating-point unit is reset before the report.
struct ExceptionOutcome {
    std::uint16_t code;
    bool resetFpu;
};
ExceptionOutcome outcomeOf(DWORD exceptionCode);

}  // namespace taskio::platform::win32
