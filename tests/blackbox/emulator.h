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

}  // namespace cannot

// What node cannot show of a module.
namespace wasiCannot {

// node itself needs about 43 MB resident.
inline constexpr const char* runIn16MiB = "node itself does not start within 16 MiB of address space";
// WASI preview 1 has no lock call: nothing refuses a file another process
// holds, and one run per folder is the host's to ensure.
inline constexpr const char* refuseAHeldFile = "WASI has no lock call: a module does not refuse a file held elsewhere";
// strace injects its failures into node's calls, not into the module's WASI
// calls; the WASI layer's calls are failed through its table in its unit
// tests.
inline constexpr const char* injectedSystemCalls =
    "strace injects into node's system calls, not the module's (the WASI layer's are failed in its unit tests)";
// A module has no signals: it cannot raise one on itself, and a signal mask
// or disposition is node's, not the module's; Ctrl-C reaches the runner,
// which reports it.
inline constexpr const char* raiseASignal = "a WebAssembly module has no signals: it cannot raise one on itself";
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

}  // namespace blackbox::emulator
