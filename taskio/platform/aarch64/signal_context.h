// Where a signal stopped the program, read from the signal's context on
// aarch64 Linux.
#pragma once

#include <ucontext.h>

#include <cstdint>

namespace taskio::cpu {

struct StoppedAt {
    const void* instruction;  // the faulting or interrupted instruction
    std::uintptr_t stackPointer;
};

inline StoppedAt stoppedAt(const void* context) {
    const auto& registers = static_cast<const ucontext_t*>(context)->uc_mcontext;
    return {reinterpret_cast<const void*>(registers.pc), static_cast<std::uintptr_t>(registers.sp)};
}

}  // namespace taskio::cpu
