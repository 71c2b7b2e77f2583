// The narrow interface between the task-file layer and the operating system.
// Every function whose failure a run reports returns 0 or the run-time error
// code its failure stands for, chosen here; the operating system's own error
// numbers never leave the platform layer. The rest report nothing by design:
// closeHandle, standardOutput and isCharacterDevice, and exitProcess, which
// does not return.
#pragma once

#include <cstdint>

namespace taskio::platform {

using Handle = std::intptr_t;

// Opens an existing file for reading, held exclusively. A directory is refused.
std::uint16_t openForReading(const char* path, Handle& handle);

// Creates a file, or empties an existing one, for writing, held exclusively;
// a file held elsewhere is left as it was. isDevice tells a character device.
// A file this call made is taken away again when the call then fails, also
// one made where a symbolic link to a missing file points.
std::uint16_t createForWriting(const char* path, Handle& handle, bool& isDevice);

// Reads at most size bytes; got is 0 at the end of the file.
std::uint16_t readBlock(Handle handle, std::uint8_t* into, std::uint32_t size, std::uint32_t& got);

// Writes size bytes: 0, or 101 when the write fails or is short. A failed or
// short write to a disk file is cut back, so the file holds only what earlier
// writes passed on.
std::uint16_t writeBlock(Handle handle, const std::uint8_t* from, std::uint32_t size);

// Releases the handle. A failure is not reported: the handle is gone either
// way, and the bytes were passed on by the writes before.
void closeHandle(Handle handle);

// The report's stream. Writes through a handle that is not valid fail, and
// the report ignores its write failures.
Handle standardOutput();
// False also when the system cannot tell: the handle is then written as a
// disk file would be.
bool isCharacterDevice(Handle handle);

// What a processor exception of the program becomes: its run-time error
// code, and whether the floating-point unit is reset before the report.
struct ProcessorException {
    std::uint16_t code;
    bool resetFpu;
};

// Receives a processor exception of the program already turned into a
// run-time error code, the faulting instruction's address and whether the
// floating-point unit is to be reset first. It never returns.
using ExceptionHook = void (*)(std::uint16_t code, const void* address, bool resetFpu);
// 0 once the hook is in place, or the run-time error code that the run then
// ends with: a run never ends by an exception the hook would not see. This is
// the platform's one start-up step: whatever else it must set up before the
// first task file is opened is done and checked here too.
std::uint16_t installExceptionHook(ExceptionHook hook);

// The run ends from here with this status: its report, if it has one, is
// written next, then exitProcess. From now on a Ctrl-C is let pass and a
// processor exception ends the process at once with this status, so a run
// writes one report at most and ends with the code of its first failure.
// Called on the program's own thread, again harmlessly; makes no call that
// can fail.
void beginExit(int status);

// Ends the process with the status; the exception hook goes with it.
[[noreturn]] void exitProcess(int status);

// 64 bits that no input of the run can foresee, for keying a hash table so
// that a prepared input cannot choose which of its values collide. Not a
// secret, and not for anything that needs one. Cannot fail and makes no call
// that a test would fail; two calls in one run may give different values.
std::uint64_t runKey();

}  // namespace taskio::platform
