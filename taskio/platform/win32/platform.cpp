// The Win32 platform layer: task files through CreateFileA with share mode 0,
// ReadFile and WriteFile; processor exceptions through the process's
// unhandled-exception filter, Ctrl-C through a console control handler. Both
// resume the main thread, on a stack of its own, in the exception hook; a
// Ctrl-C that finds the main thread inside a system routine ends the run
// from the handler's own thread instead.
#include <windows.h>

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

ProcessorException outcomeOf(DWORD exceptionCode) {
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

namespace {

ExceptionHook exceptionHook = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
HANDLE mainThread = nullptr;
// The program's own code: a thread running it holds no lock of the system's.
std::uintptr_t codeStart = 0, codeEnd = 0;
// The top of the main thread's stack, the end of the search for where it
// left the program's code, and the most the stack can grow to.
std::uintptr_t mainStackTop = 0, mainStackReserve = 0;

// Set once the run is ending: by the first processor exception or Ctrl-C,
// and by exitProcess. Nothing after it starts the end of the run again.
volatile LONG ending = 0;
// The exit status of the run that is ending.
volatile UINT endingStatus = 0;
// Set by a Ctrl-C: the system's thread that called the control handler may
// still be on its way out, or the main thread be stopped inside a system
// routine, holding locks that ExitProcess would wait for.
volatile bool interrupted = false;

// What the hook is handed, on the main thread resumed or on the thread of
// the control handler.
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
    platform::exitProcess(failure.code);  // the hook never returns
}

// Makes the thread of the context go on in endFailedRun, on the spare stack,
// with the failure reported at the instruction it was stopped at.
void resumeInHook(CONTEXT& context, ProcessorException outcome) {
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

bool inCode(std::uintptr_t address) { return address >= codeStart && address < codeEnd; }

std::uint8_t codeByte(std::uintptr_t address) { return *reinterpret_cast<const volatile std::uint8_t*>(address); }

// Whether an instruction of the program's code ends just before the address
// and is a call: E8 with a 32-bit displacement, or FF /2 through a register
// or memory, of 2 to 7 bytes. A word on the stack that passes is a return
// address, not a code pointer that happens to lie there.
bool followsCall(std::uintptr_t address) {
    if (address - codeStart >= 5 && codeByte(address - 5) == 0xE8) return true;
    for (std::uintptr_t length = 2; length <= 7; ++length) {
        if (address - codeStart < length) break;
        const std::uintptr_t start = address - length;
        const std::uint8_t modrm = codeByte(start + 1);
        if (codeByte(start) != 0xFF || (modrm >> 3 & 7) != 2) continue;
        const unsigned mod = modrm >> 6, rm = modrm & 7;
        std::uintptr_t size = 2;
        if (mod != 3 && rm == 4) {  // a SIB byte follows
            ++size;
            if (mod == 0 && (codeByte(start + 2) & 7) == 5) size += 4;
        }
        if (mod == 0 && rm == 5) size += 4;
        if (mod == 1) size += 1;
        if (mod == 2) size += 4;
        if (size == length) return true;
    }
    return false;
}

// The innermost return address into the program's code on the main thread's
// stack from stackPointer up: where the program called into the system.
const void* returnPointIntoCode(std::uintptr_t stackPointer) {
    // A stack pointer outside the main stack is not searched.
    if (stackPointer > mainStackTop || mainStackTop - stackPointer > mainStackReserve) return nullptr;
    for (std::uintptr_t slot = stackPointer & ~std::uintptr_t{3}; slot + 4 <= mainStackTop; slot += 4) {
        const std::uintptr_t word = *reinterpret_cast<const volatile std::uint32_t*>(slot);
        if (inCode(word) && word - codeStart >= 2 && followsCall(word)) return reinterpret_cast<const void*>(word);
    }
    return nullptr;
}

}  // namespace

// Runs on a thread of its own. The main thread is stopped; when it runs the
// program's own code it is resumed in the hook, with the failure reported
// where it was interrupted. When it is inside a system routine, which may
// hold a lock or never return, it stays stopped, and the run ends from here,
// with the failure reported at the return point into the program's code
// that its stack holds. Either way the run ends at once.
BOOL WINAPI win32::onConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    if (InterlockedExchange(&ending, 1) != 0) return TRUE;
    interrupted = true;
    endingStatus = 217;
    const ProcessorException outcome = win32::outcomeOf(STATUS_CONTROL_C_EXIT);
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    if (systemCalls.suspendThread(mainThread) == static_cast<DWORD>(-1) ||
        !systemCalls.getThreadContext(mainThread, &context)) {
        // Where the main thread is cannot be told: no failure address.
        failure = {outcome.code, nullptr, outcome.resetFpu};
        endFailedRun();
    }
    if (!inCode(context.Eip)) {
        failure = {outcome.code, returnPointIntoCode(context.Esp), outcome.resetFpu};
        endFailedRun();
    }
    resumeInHook(context, outcome);
    // A main thread that cannot be turned to the hook, or not resumed,
    // stays stopped: the run ends from here with the same report.
    if (!systemCalls.setThreadContext(mainThread, &context) ||
        systemCalls.resumeThread(mainThread) == static_cast<DWORD>(-1))
        endFailedRun();
    return TRUE;
}

std::uint16_t installExceptionHook(ExceptionHook hook) {
    exceptionHook = hook;
    auto image = reinterpret_cast<const std::uint8_t*>(systemCalls.getModuleHandle(nullptr));
    if (image == nullptr) return setUpFailure();
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        image + reinterpret_cast<const IMAGE_DOS_HEADER*>(image)->e_lfanew);
    codeStart = reinterpret_cast<std::uintptr_t>(image) + headers->OptionalHeader.BaseOfCode;
    codeEnd = codeStart + headers->OptionalHeader.SizeOfCode;
    // The thread's information block, at FS:0, holds its stack's top at 4.
    std::uint32_t stackTop = 0;
    asm("movl %%fs:4, %0" : "=r"(stackTop));
    mainStackTop = stackTop;
    mainStackReserve = headers->OptionalHeader.SizeOfStackReserve;
    // Room on the main stack for the filter after a stack overflow. Without
    // it, where the system lacks it or refuses it, the report of a stack
    // overflow still comes wherever the system leaves the filter room.
    ULONG guarantee = 32 * 1024;
    systemCalls.setThreadStackGuarantee(&guarantee);
    HANDLE process = GetCurrentProcess();
    if (!systemCalls.duplicateHandle(process, GetCurrentThread(), process, &mainThread,
                                     THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_SET_CONTEXT, FALSE, 0))
        return setUpFailure();
    previousFilter = systemCalls.setUnhandledExceptionFilter(onException);
    if (!systemCalls.setConsoleCtrlHandler(win32::onConsoleControl, TRUE)) return setUpFailure();
    return 0;
}

void exitProcess(int status) {
    InterlockedExchange(&ending, 1);
    endingStatus = static_cast<UINT>(status);
    if (exceptionHook != nullptr) systemCalls.setUnhandledExceptionFilter(previousFilter);
    // After a Ctrl-C the process ends at once, with no thread's detach
    // routines run: the report is written, and nothing else is pending.
    // Should one way of ending come back, the other is taken.
    for (;;) {
        if (interrupted) systemCalls.terminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
        systemCalls.exitProcess(static_cast<UINT>(status));
        interrupted = true;
    }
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
