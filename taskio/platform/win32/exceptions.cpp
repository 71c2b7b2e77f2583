// How a Windows run is stopped and ended: processor exceptions through the
// process's unhandled-exception filter, Ctrl-C through a console control
// handler put in place as the image loads, and the process's exit. A
// processor exception resumes the main thread, on a stack of its own, in the
// exception hook; so does a Ctrl-C that finds it running the program's code,
// while one that finds it inside a system routine ends the run from the
// handler's own thread. One word says who ends the run, so that only one
// thread ever does.
#include <windows.h>

#include <cstdint>

#include "../platform.h"
#include "system_calls.h"
#include "threads.h"

namespace taskio::platform {

ProcessorException win32::outcomeOf(DWORD exceptionCode) {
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

namespace {

using win32::codeFromError;
using win32::systemCalls;

// Who ends the run. Each way a run ends goes through this one word, and
// changes it only by compare-and-exchange, so exactly one thread ends the
// process and nothing races it:
//
//  - The main thread ending the run (its exit, or a processor exception of
//    its own) takes the word first; a Ctrl-C that comes later finds it taken
//    and does nothing at all. So the handler never stops a main thread that
//    is on its way out of the process, inside the system's exit with its
//    locks held.
//  - A Ctrl-C that takes the word first owns the run's end; should the main
//    thread reach its exit or a fault meanwhile, it finds the word taken and
//    waits there, touching nothing, until the handler ends the run. So the
//    main thread never exits underneath the handler.
//  - The handler stops the main thread only once it owns the end, and never
//    at start-up, while the loader or the C run-time's start-up may hold
//    their locks: the main thread then runs the program's code, which holds
//    no lock of the system's, or waits in a system routine called from it.
//    Running the program's code, it is turned to the hook, where resuming it
//    is safe; the word is handed to it while it is stopped, before it runs
//    again. Inside a system routine, which may hold a lock or never return,
//    it stays stopped, and the handler's thread ends the run itself.
//  - A Ctrl-C during start-up, before the hook is in place, is noted, and the
//    start-up ends the run with 217 once it is done.
//  - The main thread ends the process at once, and only once it is the
//    process's last thread (threads.h): a Ctrl-C's thread that has started
//    by then, and finds the end taken, has returned and ended first.
enum RunState : LONG {
    startingUp,        // the hook is not yet in place
    interruptedEarly,  // a Ctrl-C came during start-up
    running,           // nobody is ending the run
    endingOnMain,      // the main thread ends the run
    endingElsewhere,   // another thread, the control handler's, ends the run
};
volatile LONG runState = startingUp;

// The exit status of the run that is ending.
volatile UINT endingStatus = 0;

ExceptionHook exceptionHook = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
HANDLE mainThread = nullptr;
DWORD mainThreadId = 0;
// Whether the control handler is in place: it is put there as the image
// loads, and again at start-up if that failed.
bool controlHandlerInPlace = false;
// The program's own code: a thread running it holds no lock of the system's.
std::uintptr_t codeStart = 0, codeEnd = 0;
// The top of the main thread's stack, the end of the search for where it
// left the program's code, and the most the stack can grow to.
std::uintptr_t mainStackTop = 0, mainStackReserve = 0;

enum class Claim { taken, alreadyOurs, theirs };

// Takes the run's end for the side of the calling thread: the main thread,
// or any other (the control handler's). The word never goes back to
// running once taken.
Claim claimTheEnd() {
    const bool onMain = GetCurrentThreadId() == mainThreadId;
    const LONG ours = onMain ? endingOnMain : endingElsewhere;
    for (;;) {
        const LONG state = runState;
        if (state == ours) return Claim::alreadyOurs;
        if (state == endingOnMain || state == endingElsewhere) return Claim::theirs;
        if (InterlockedCompareExchange(&runState, ours, state) == state) return Claim::taken;
    }
}

// The other side ends the run: this thread waits for that, doing nothing
// that could race it.
[[noreturn]] void awaitTheEnd() {
    for (;;) Sleep(INFINITE);
}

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
    switch (claimTheEnd()) {
        case Claim::taken: break;
        // A fault while the run is already ending, in its report say: the
        // status stays that of the first failure.
        case Claim::alreadyOurs: platform::exitProcess(static_cast<int>(endingStatus));
        case Claim::theirs: awaitTheEnd();
    }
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

// Ends the run from the handler's thread, reported at the address.
[[noreturn]] void endFromHandler(ProcessorException outcome, const void* address) {
    failure = {outcome.code, address, outcome.resetFpu};
    endFailedRun();
}

// Called by the loader, on the main thread, once the image and the DLLs it
// imports are loaded and before the C run-time's own start-up: the earliest
// moment the image has. The loader's lock is held meanwhile, and a thread
// that the system starts for a Ctrl-C waits for it before it calls any
// handler, so no Ctrl-C of the run finds the handler missing; one that comes
// before the hook is in place ends the run at start-up.
void NTAPI onImageLoad(PVOID, DWORD reason, PVOID) {
    if (reason != DLL_PROCESS_ATTACH) return;
    mainThreadId = GetCurrentThreadId();
    controlHandlerInPlace = systemCalls.setConsoleCtrlHandler(win32::onConsoleControl, TRUE) != FALSE;
    win32::noteWhetherTheEndAwaitsOthers();
}

// The image's TLS callbacks are the pointers of the .CRT$XL sections, in the
// order of their names, between the C run-time's markers .CRT$XLA and
// .CRT$XLZ; its own come in .CRT$XLC and after.
[[gnu::section(".CRT$XLB"), gnu::used]] PIMAGE_TLS_CALLBACK imageLoadCallback = onImageLoad;

}  // namespace

// Runs on a thread of its own, which the system starts for the event.
BOOL WINAPI win32::onConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    for (;;) {
        const LONG state = runState;
        if (state == startingUp) {
            if (InterlockedCompareExchange(&runState, interruptedEarly, startingUp) == startingUp) return TRUE;
            continue;
        }
        // Noted at start-up already, or the run is ending: nothing to do.
        if (state != running) return TRUE;
        if (InterlockedCompareExchange(&runState, endingElsewhere, running) == running) break;
    }
    endingStatus = 217;
    const ProcessorException outcome = win32::outcomeOf(STATUS_CONTROL_C_EXIT);
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    // Where the main thread is cannot be told: no failure address.
    if (systemCalls.suspendThread(mainThread) == static_cast<DWORD>(-1) ||
        !systemCalls.getThreadContext(mainThread, &context))
        endFromHandler(outcome, nullptr);
    if (!inCode(context.Eip)) endFromHandler(outcome, returnPointIntoCode(context.Esp));
    resumeInHook(context, outcome);
    // The main thread is stopped: it finds the end its own once it runs.
    InterlockedExchange(&runState, endingOnMain);
    if (systemCalls.setThreadContext(mainThread, &context) &&
        systemCalls.resumeThread(mainThread) != static_cast<DWORD>(-1))
        return TRUE;
    // A main thread that cannot be turned to the hook, or not resumed,
    // stays stopped: the run ends from here with the same report.
    InterlockedExchange(&runState, endingElsewhere);
    endFromHandler(outcome, failure.address);
}

std::uint16_t installExceptionHook(ExceptionHook hook) {
    exceptionHook = hook;
    mainThreadId = GetCurrentThreadId();
    auto image = reinterpret_cast<const std::uint8_t*>(systemCalls.getModuleHandle(nullptr));
    if (image == nullptr) return codeFromError(GetLastError());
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
        return codeFromError(GetLastError());
    previousFilter = systemCalls.setUnhandledExceptionFilter(onException);
    if (!controlHandlerInPlace) {
        if (!systemCalls.setConsoleCtrlHandler(win32::onConsoleControl, TRUE)) return codeFromError(GetLastError());
        controlHandlerInPlace = true;
    }
    // From here a Ctrl-C stops the main thread where it is.
    if (InterlockedCompareExchange(&runState, running, startingUp) == interruptedEarly)
        return win32::outcomeOf(STATUS_CONTROL_C_EXIT).code;
    return 0;
}

// The main thread takes the run's end before its report, so that a Ctrl-C
// then does nothing and a fault in the report ends the run with this status.
void beginExit(int status) {
    if (claimTheEnd() == Claim::theirs) awaitTheEnd();
    endingStatus = static_cast<UINT>(status);
}

void exitProcess(int status) {
    if (claimTheEnd() == Claim::theirs) awaitTheEnd();
    endingStatus = static_cast<UINT>(status);
    if (exceptionHook != nullptr) systemCalls.setUnhandledExceptionFilter(previousFilter);
    // A Ctrl-C's thread still starting, or on its way out, ends before the
    // process does. The handler's thread, ending the run itself, leaves the
    // main thread stopped and does not wait.
    if (GetCurrentThreadId() == mainThreadId) win32::awaitBeingTheLastThread();
    // The process ends at once, with no detach routines run, which would
    // give a Ctrl-C that comes now the time to start a thread: the report is
    // written, and nothing else is pending. Should that come back, the
    // process ends the ordinary way, which cannot.
    systemCalls.terminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    ExitProcess(static_cast<UINT>(status));
}

}  // namespace taskio::platform
