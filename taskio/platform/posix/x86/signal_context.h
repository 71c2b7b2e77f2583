// Where a signal stopped the program, read from the signal's context on
// x86-64 Linux: the kernel's register layout of the signal context.
#pragma once

#include <ucontext.h>

#include <cstdint>

namespace taskio::cpu {

// The faulting or interrupted instruction.
inline const void* instructionOf(const void* context) {
    return reinterpret_cast<const void*>(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
}

inline std::uintptr_t stackPointerOf(const void* context) {
    return static_cast<std::uintptr_t>(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RSP]);
}

// The return address a call left in a register: none on x86, whose calls
// push it on the stack.
inline const void* linkRegisterOf(const void*) { return nullptr; }

}  // namespace taskio::cpu
