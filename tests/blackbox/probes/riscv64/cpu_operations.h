// The probe's riscv64 operations: faulting instructions. RISC-V traps on no
// floating-point exception and on no integer division, so nothing else of
// the x86 operations has a counterpart here.
//
//   null-write                        a store to address 0
//   ud2                               an undefined instruction, as x86's ud2 is
#pragma once

#include <cstring>

// Runs the operation if this CPU has it; false for any other name. Inlined,
// so that a fault is the main routine's own, where the report names it.
[[gnu::always_inline]] inline bool runCpuOperation(const char* op) {
    if (!std::strcmp(op, "null-write")) {
        // A store the compiler does not see, so that no sanitizer turns it
        // into a report of its own before it faults.
        int* volatile target = nullptr;
        asm volatile("sw zero, 0(%0)" : : "r"(target) : "memory");
    } else if (!std::strcmp(op, "ud2")) {
        asm volatile("unimp");
    } else {
        return false;
    }
    return true;
}
