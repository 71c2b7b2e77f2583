// The Win32 platform layer: task files through CreateFileA with share mode 0,
// ReadFile and WriteFile; processor exceptions through the process's
// unhandled-exception filter, Ctrl-C through a console control handler. Both
// resume the main thread, on a stack of its own, in the exception hook.
#include <windows.h>

#include <cstdint>

#include "../platform.h"
#include "system_calls.h"

namespace taskio::platform {

namespace win32 {

SystemCalls systemCalls = {
    ::CreateFileA,
    ::ReadFile,
    ::WriteFile,
    ::CloseHandle,
    ::GetFileType,
    ::GetStdHandle,
    ::SetFilePointer,
    ::SetEndOfFile,
    ::DuplicateHandle,
    ::SetThreadStackGuarantee,
    ::SetUnhandledExceptionFilter,
    ::SetConsoleCtrlHandler,
    ::SuspendThread,
    ::GetThreadContext,
    ::SetThreadContext,
    ::ResumeThread,
    ::GetModuleHandleA,
    ::Sleep,
    ::ExitProcess,
    ::TerminateProcess,
};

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

ExceptionOutcome outcomeOf(DWORD exceptionCode) {
    switch (exceptionCode) {
        case EXCEPTION_ACCESS_VIOLATION: return {216, true};
        case EXCEPTION_ILLEGAL_INSTRUCTION: return {216, true};
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return {201, false};
        case EXCEPTION_FLT_DENORMAL_OPERAND: return {206, true};
        case EXCEPTION_FLT_DIVIDE_BY_ZERO: return {200, true};
        case EXCEPTION_FLT_INEXACT_RESULT: return {207, true};
        case EXCEPTION_FLT_INVALID_OPERATION: return {207, true};
        case EXCEPTION_FLT_OVERFLOW: return {205, true};
        case EXCEPTION_FLT_STACK_CHECK: return {207, true};
        case EXCEPTION_FLT_UNDERFLOW: return {206, true};
        case EXCEPTION_INT_DIVIDE_BY_ZERO: return {200, true};
        case EXCEPTION_INT_OVERFLOW: return {215, false};
        case EXCEPTION_PRIV_INSTRUCTION: return {218, false};
        case EXCEPTION_STACK_OVERFLOW: return {202, false};
        case STATUS_CONTROL_C_EXIT: return {217, true};
        default:
            // Error severity: both top bits set.
            if ((exceptionCode >> 30) == 3) return {217, true};
            return {255, true};
    }
}

}  // namespace win32

namespace {

using win32::codeFromError;
using win32::systemCalls;

HANDLE handleOf(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

// The code of a failed set-up call.
std::uint16_t setUpFailure() { return codeFromError(GetLastError()); }

// After a failed or short write to a disk file: the file is cut back to
// where it stood before the write, so it keeps only whole earlier writes.
void cutBack(HANDLE file, DWORD written) {
    if (systemCalls.getFileType(file) != FILE_TYPE_DISK) return;
    LONG high = 0;
    SetLastError(NO_ERROR);
    DWORD low = systemCalls.setFilePointer(file, 0, &high, FILE_CURRENT);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return;
    std::uint64_t end = (static_cast<std::uint64_t>(static_cast<DWORD>(high)) << 32 | low) - written;
    high = static_cast<LONG>(end >> 32);
    if (systemCalls.setFilePointer(file, static_cast<LONG>(end & 0xFFFFFFFF), &high, FILE_BEGIN) ==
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

namespace {

ExceptionHook exceptionHook = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
HANDLE mainThread = nullptr;
// The program's own image: its code holds no lock of the system's.
std::uintptr_t imageStart = 0, imageEnd = 0;

// Set once the run is ending: by the first processor exception or Ctrl-C,
// which take the main thread over, and by exitProcess. Nothing after it
// starts the end of the run again.
volatile LONG ending = 0;
// The exit status of the run that is ending.
volatile UINT endingStatus = 0;
// Set when a Ctrl-C took the main thread over: the system's thread that
// called the control handler may still be on its way out, holding locks
// that ExitProcess would wait for.
volatile bool interrupted = false;

// What the resumed main thread hands to the hook.
struct Failure {
    std::uint16_t code;
    const void* address;
    bool resetFpu;
} failure;

// The stack the main thread ends a failed run on: after a stack overflow its
// own has no room left.
alignas(16) std::uint8_t spareStack[64 * 1024];

// Where the main thread resumes. An x87 exception may still be pending here,
// so nothing before the hook's reset may touch the floating-point unit.
[[noreturn]] void endFailedRun() {
    exceptionHook(failure.code, failure.address, failure.resetFpu);
    systemCalls.exitProcess(failure.code);  // the hook never returns
    __builtin_unreachable();
}

// Makes the thread of the context go on in endFailedRun, on the spare stack,
// with the failure reported at the instruction it was stopped at.
void resumeInHook(CONTEXT& context, win32::ExceptionOutcome outcome) {
    failure = {outcome.code, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(context.Eip)), outcome.resetFpu};
    endingStatus = outcome.code;
    // The stack as a call leaves it: a return address, never used, on top.
    auto top = reinterpret_cast<std::uintptr_t>(spareStack + sizeof spareStack) - sizeof(std::uint32_t);
    *reinterpret_cast<std::uint32_t*>(top) = 0;
    context.Esp = static_cast<DWORD>(top);
    context.Eip = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(&endFailedRun));
}

LONG WINAPI onException(EXCEPTION_POINTERS* exception) {
    // A fault while the run is already ending, in its report say: the
    // status stays that of the first failure.
    if (InterlockedExchange(&ending, 1) != 0) platform::exitProcess(static_cast<int>(endingStatus));
    resumeInHook(*exception->ContextRecord, win32::outcomeOf(exception->ExceptionRecord->ExceptionCode));
    return EXCEPTION_CONTINUE_EXECUTION;
}

// How often, a millisecond apart, the main thread is looked at for a moment
// when it runs the program's own code, before it is taken over wherever it is.
constexpr int takeOverAttempts = 1000;

// Runs on a thread of its own: the main thread is stopped, and resumed in the
// hook with the failure reported where it was interrupted. It is taken over
// only while it runs the program's own code: a system routine stopped half
// way may hold a lock that the report's WriteFile then waits for forever.
BOOL WINAPI onConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    if (InterlockedExchange(&ending, 1) != 0) return TRUE;
    interrupted = true;
    CONTEXT context{};
    for (int attempt = 1;; ++attempt) {
        context.ContextFlags = CONTEXT_CONTROL;
        if (systemCalls.suspendThread(mainThread) == static_cast<DWORD>(-1) ||
            !systemCalls.getThreadContext(mainThread, &context)) {
            // The main thread cannot be taken over: the run ends from here,
            // with no failure address to name.
            failure = {217, nullptr, true};
            endingStatus = 217;
            endFailedRun();
        }
        if ((context.Eip >= imageStart && context.Eip < imageEnd) || attempt == takeOverAttempts) break;
        systemCalls.resumeThread(mainThread);
        systemCalls.sleep(1);
    }
    resumeInHook(context, win32::outcomeOf(STATUS_CONTROL_C_EXIT));
    systemCalls.setThreadContext(mainThread, &context);
    systemCalls.resumeThread(mainThread);
    return TRUE;
}

}  // namespace

std::uint16_t installExceptionHook(ExceptionHook hook) {
    exceptionHook = hook;
    auto image = reinterpret_cast<const std::uint8_t*>(systemCalls.getModuleHandle(nullptr));
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        image + reinterpret_cast<const IMAGE_DOS_HEADER*>(image)->e_lfanew);
    imageStart = reinterpret_cast<std::uintptr_t>(image);
    imageEnd = imageStart + headers->OptionalHeader.SizeOfImage;
    // Room on the main stack for the filter after a stack overflow.
    ULONG guarantee = 32 * 1024;
    systemCalls.setThreadStackGuarantee(&guarantee);
    HANDLE process = GetCurrentProcess();
    if (!systemCalls.duplicateHandle(process, GetCurrentThread(), process, &mainThread,
                                     THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_SET_CONTEXT, FALSE, 0))
        return setUpFailure();
    previousFilter = systemCalls.setUnhandledExceptionFilter(onException);
    if (!systemCalls.setConsoleCtrlHandler(onConsoleControl, TRUE)) return setUpFailure();
    return 0;
}

void exitProcess(int status) {
    InterlockedExchange(&ending, 1);
    endingStatus = static_cast<UINT>(status);
    if (exceptionHook != nullptr) systemCalls.setUnhandledExceptionFilter(previousFilter);
    // After a Ctrl-C the process ends at once, with no thread's detach
    // routines run: the report is written, and nothing else is pending.
    if (interrupted) systemCalls.terminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    systemCalls.exitProcess(static_cast<UINT>(status));
    __builtin_unreachable();
}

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
