// The floating-point state around a test that runs under the run's setting,
// on riscv64: fcsr to restore, and the invalid, division-by-zero and overflow
// flags of fflags, which no trap reports on this CPU.
#pragma once

#include <cstdint>

namespace testing_support {

class FloatingPointState {
public:
    FloatingPointState() { asm volatile("frcsr %0" : "=r"(control_)); }
    // Clears the flags and puts the saved rounding mode back.
    void restore() {
        const std::uint64_t mode = control_ & ~std::uint64_t{0x1F};
        asm volatile("fscsr %0" : : "r"(mode));
    }

    // NV (bit 4), DZ (bit 3), OF (bit 2).
    static bool trapPending() {
        std::uint64_t flags;
        asm volatile("frflags %0" : "=r"(flags));
        return (flags & 0x1C) != 0;
    }

private:
    std::uint64_t control_ = 0;
};

}  // namespace testing_support
