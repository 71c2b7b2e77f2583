// The programs of a Linux build for another processor (aarch64, riscv64) run here
// under qemu-user. This is how the harness starts them, and the one place
// that names what qemu-user cannot show: a test that meets one of these
// leaves the emulated run out, citing the reason by its name here.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace blackbox::emulator {

// The programs under test run under an emulator.
bool active();

// The command with the emulator in front of the program, which comes first
// or after strace and its words; without an emulator it stays as it is.
std::vector<std::string> launched(const std::vector<std::string>& command);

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

// Why a probe run with these operations cannot show what x86 shows, when
// the programs under test are emulated: a reason of cannot, or nothing.
std::optional<std::string> cannotRunProbe(const std::vector<std::string>& operations);

}  // namespace blackbox::emulator
