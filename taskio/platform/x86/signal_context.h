// Where a signal stopped the program, read from the signal's context on
// x86-64 Linux, the one x86 system that reports faults as signals.
#pragma once

#include <ucontext.h>

#include <cstdint>

namespace taskio::cpu {

struct StoppedAt {
    const void* instruction;  // the faulting or interrupted instruction
    std::uintptr_t stackPointer;
};

inline StoppedAt stoppedAt(const void* context) {
    const auto& registers = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs;
    return {reinterpret_cast<const void*>(registers[REG_RIP]), static_cast<std::uintptr_t>(registers[REG_RSP])};
}

}  // namespace taskio::cpu
