// The programs of a Linux build for another processor (aarch64, riscv64) run here
// under qemu-user, and the WebAssembly modules of the wasi build under the
// node runner (cmake/wasi-run). This is how the harness starts them, and the
// one place that names what qemu-user or node cannot show: a test that meets
// one of these leaves the emulated run out, citing the reason by its name
// here.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace blackbox::emulator {

// The programs under test run under an emulator.
bool active();

// The programs under test are WebAssembly modules, run by the node runner.
bool runsModules();

// The command with the emulator in front of the program, which comes first
// or after strace and its words; without an emulator it stays as it is.
std::vector<std::string> launched(const std::vector<std::string>& command);

// The command that runs the module once in each of the folders, one after
// another in one node process (the node runner's --in).
std::vector<std::string> inEachFolder(const std::vector<std::string>& folders, const std::string& module);

// The variable that has the node runner log every read, write and other file
// call of the module, in strace's form, to the file it names. strace of node
// sees node's own calls, not the module's.
inline constexpr const char* callLogVariable = "TASKIO_WASI_CALL_LOG";

// What qemu-user cannot show.
namespace cannot {

// qemu itself needs far more address space than the programs: it does not
// start within 16, 64 or 128 MiB.
inline constexpr const char* runIn16MiB = "qemu-user itself does not start within 16 MiB of address space";
// strace of qemu sees qemu's own calls beside the program's: its own reads
// of the executable and of /proc, its own signal set-up, its threads.
inline constexpr const char* traceTheProgramAlone =
    "strace of qemu-user sees qemu's own system calls beside the program's";

// aarch64 and riscv64 trap on no floating-point exception and on no integer division:
// the probe's operations that raise one exist for x86 alone.
inline constexpr const char* trapWithoutX86 =
    "the emulated processor traps on no floating-point exception and on no integer division: the operation exists for "
    "x86 alone";

// Host signal 33 is the C library's own signal for setting the ids of all
// threads, and qemu-user has threads: sent to it, the signal is taken by
// qemu's C library and never reaches the program.
inline constexpr const char* deliverSignal33 =
    "qemu-user's own C library takes host signal 33 for its threads: it never reaches the program";

// A SIGSEGV, SIGFPE or SIGILL already pending as qemu-user starts, sent by
// a process while the parent blocked it, ends the program by that signal
// before its handler is in place, as the kernel ends one when the
// processor raises it while it is blocked.
inline constexpr const char* holdAPendingFaultSignal =
    "qemu-user ends the program by a SIGSEGV, SIGFPE or SIGILL pending at its start, before the handler is in place";

}  // namespace cannot

// What node cannot show of a module.
namespace wasiCannot {

// node itself needs about 43 MB resident.
inline constexpr const char* runIn16MiB = "node itself does not start within 16 MiB of address space";
// WASI preview 1 has no lock call: nothing refuses a file another process
// holds, and one run per folder is the host's to ensure.
inline constexpr const char* refuseAHeldFile = "WASI has no lock call: a module does not refuse a file held elsewhere";
// Nor does a module refuse as its output the input it has open, which only a
// lock tells apart: an output that is a link to the input empties it.
inline constexpr const char* refuseItsOwnInput =
    "WASI has no lock call: a module does not refuse as its output the input it has open";
// Where a module was when Ctrl-C came cannot be read from outside it: the
// report names 00000000 there.
inline constexpr const char* nameWhereCtrlCCame =
    "where a module was when Ctrl-C came cannot be read from outside it: the report names 00000000";
// strace injects its failures into node's calls, not into the module's WASI
// calls; the WASI layer's calls are failed through its table in its unit
// tests.
inline constexpr const char* injectedSystemCalls =
    "strace injects into node's system calls, not the module's (the WASI layer's are failed in its unit tests)";
// A module has no signals: it cannot raise one on itself, and a signal mask
// or disposition is node's, not the module's; Ctrl-C reaches the runner,
// which reports it.
inline constexpr const char* raiseASignal = "a WebAssembly module has no signals: it cannot raise one on itself";
// node keeps the fault signals: SIGSEGV for its checks of a module's
// memory accesses, and a SIGSEGV, SIGBUS, SIGFPE or SIGILL that another
// process sends ends node by its default action, where a native program
// answers it as Ctrl-C (217).
inline constexpr const char* answerASentFaultSignal =
    "node keeps the fault signals: one another process sends ends node by its default action (natively: 217)";
// node takes SIGUSR1 to start its debugger, where the signal's default
// action ends a native program.
inline constexpr const char* answerSigusr1 = "node takes SIGUSR1 to start its debugger (natively: the run ends by it)";
// A SIGINT reaches the runner's event loop, not the worker thread that runs
// the module: one that comes while the module waits inside a read is
// answered once the loop gets to it, and a read its input then ends returns
// first, so the module may write what follows before it is stopped. Ctrl-C
// while the module computes is answered at once (probe_ctrl_c_217).
inline constexpr const char* stopInsideARead =
    "a SIGINT reaches node's event loop, not the worker waiting in a read: the read can return first";
// node's C library, with its threads, takes signal 33 as qemu-user's does.
inline constexpr const char* deliverSignal33 =
    "node's C library takes signal 33 for its threads: it never reaches node";
// WebAssembly has no floating-point traps.
inline constexpr const char* floatingPointTraps =
    "WebAssembly traps on no floating-point exception: the operation exists for x86 alone";

}  // namespace wasiCannot

// How the modules differ from the native programs, where a test checks what
// they do instead.
namespace wasiDifferences {

// INT_MIN / -1 traps apart from a division by zero, as on Windows: 215,
// where x86 Linux raises a division error (200).
inline constexpr int integerOverflowCode = 215;
// The C start-up whose call of the main routine the report's third line
// names.
inline constexpr const char* startUpFunction = "_start";

}  // namespace wasiDifferences

// Why a probe run with these operations cannot show what x86 shows, when
// the programs under test are emulated: a reason of cannot, or nothing.
std::optional<std::string> cannotRunProbe(const std::vector<std::string>& operations);

// Why a signal sent to an emulated program, while it runs or as one pending
// at its start, cannot show what it does to a native one: a reason of
// cannot, or nothing.
std::optional<std::string> cannotSend(int signal);
std::optional<std::string> cannotHoldPending(const std::vector<int>& signals);

}  // namespace blackbox::emulator
