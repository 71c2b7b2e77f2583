// Where a signal stopped the program, read from the signal's context on
// riscv64 Linux: the kernel's register layout of the signal context.
#pragma once

#include <ucontext.h>

#include <cstdint>

namespace taskio::cpu {

// The faulting or interrupted instruction.
inline const void* instructionOf(const void* context) {
    return reinterpret_cast<const void*>(static_cast<const ucontext_t*>(context)->uc_mcontext.__gregs[REG_PC]);
}

inline std::uintptr_t stackPointerOf(const void* context) {
    return static_cast<std::uintptr_t>(static_cast<const ucontext_t*>(context)->uc_mcontext.__gregs[REG_SP]);
}

// The return address a call left in a register: ra, which a routine that
// calls nothing never saves.
inline const void* linkRegisterOf(const void* context) {
    return reinterpret_cast<const void*>(static_cast<const ucontext_t*>(context)->uc_mcontext.__gregs[REG_RA]);
}

}  // namespace taskio::cpu
