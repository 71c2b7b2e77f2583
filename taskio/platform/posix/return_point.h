// Where the report puts a signal that stopped the program outside its own
// code: at the return point into that code, which addr2line names, as the
// Windows build does.
//
// The program's own code is the section that program_code.ld gathers from
// every object this build compiles. The C library (its system-call wrappers,
// memcpy, memset, memcmp), the compiler's helpers (128-bit division) and the
// C start-up lie outside it; so do the kernel's calls, which stop the
// program in their C-library wrapper. A program linked without the script,
// as the sanitizer build links them, has no such section: every address is
// reported as it is.
#pragma once

#include <cstddef>

namespace taskio::platform::posix {

// Notes where the main stack ends, above the frames of the C start-up and
// the main routine, and where the alternate signal stack lies; once, at
// start-up, before any handler is in place. Makes no system call.
void noteStacks(const void* alternateStack, std::size_t alternateSize);

// The failure address for a signal whose handler was given this context:
//   - the interrupted instruction, when it lies in the program's code;
//   - otherwise the return point into that code that the C library's
//     routine left: the CPU's link register, when the CPU has one and it
//     points into the code (a routine that calls nothing, memcpy say);
//     otherwise the innermost word of the stack, from the interrupted stack
//     pointer up to the end of the main stack, that points into the code.
//     The program hands the C library no pointer to its code, so that word
//     is the return address of the call from the program's code;
//   - the interrupted instruction when there is none, or when the stack
//     pointer is not on the main stack (a signal met during another's
//     handling).
// Reads registers and the stack only: no call, no lock, no heap, safe in a
// signal handler.
const void* returnPointIntoCode(const void* context);

}  // namespace taskio::platform::posix
