// The probe's wasm32 operations: the instructions that trap. WebAssembly has
// no floating-point traps, so the x86 floating-point operations have no
// counterpart here; its integer division traps, as x86's does.
//
//   null-write                        a store where no memory is: address 0 is
//                                     ordinary memory in a module, so the store
//                                     goes to the last word of the 4 GiB a
//                                     32-bit address reaches, beyond any
//                                     module's memory
//   ud2                               unreachable, as x86's ud2 is
//   idiv-zero                         integer division by zero
//   idiv-overflow                     INT_MIN / -1, which WebAssembly tells from
//                                     a division by zero
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>

// Runs the operation if this CPU has it; false for any other name. Inlined,
// so that a trap is the main routine's own, where the report names it.
[[gnu::always_inline]] inline bool runCpuOperation(const char* op) {
    // Both operands read at run time: 1 / x alone the compiler makes a compare.
    static volatile std::int32_t one = 1, zero = 0, minusOne = -1, smallest = INT_MIN;
    if (!std::strcmp(op, "null-write")) {
        auto* volatile target = reinterpret_cast<volatile std::uint32_t*>(std::uintptr_t{0xFFFFFFFC});
        *target = 1;
    } else if (!std::strcmp(op, "ud2")) {
        __builtin_trap();
    } else if (!std::strcmp(op, "idiv-zero")) {
        [[maybe_unused]] volatile std::int32_t quotient = one / zero;
    } else if (!std::strcmp(op, "idiv-overflow")) {
        [[maybe_unused]] volatile std::int32_t quotient = smallest / minusOne;
    } else {
        return false;
    }
    return true;
}
