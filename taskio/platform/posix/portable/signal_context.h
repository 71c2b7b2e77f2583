// Where a signal stopped the program, on Linux for a processor whose signal
// context layout this folder does not know: it cannot be told. A processor
// exception is then reported with no faulting instruction (address 0), a
// stack overflow cannot be told from another access violation, and a Ctrl-C
// in the C library is reported with no address either.
#pragma once

#include <cstdint>

namespace taskio::cpu {

inline const void* instructionOf(const void*) { return nullptr; }

// 0: no stack pointer is known.
inline std::uintptr_t stackPointerOf(const void*) { return 0; }

// No link register is known.
inline const void* linkRegisterOf(const void*) { return nullptr; }

}  // namespace taskio::cpu
