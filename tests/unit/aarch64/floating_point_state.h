// The floating-point state around a test that runs under the run's setting,
// on aarch64: FPCR to restore, and the invalid, division-by-zero and
// overflow flags of FPSR, which no trap reports on this CPU.
#pragma once

#include <cstdint>

namespace testing_support {

class FloatingPointState {
public:
    FloatingPointState() { asm volatile("mrs %0, fpcr" : "=r"(control_)); }
    // Clears the flags and puts the saved setting back.
    void restore() {
        const std::uint64_t cleared = 0;
        asm volatile("msr fpcr, %0\n\tmsr fpsr, %1" : : "r"(control_), "r"(cleared));
    }

    // IOC (bit 0), DZC (bit 1), OFC (bit 2).
    static bool trapPending() {
        std::uint64_t status;
        asm volatile("mrs %0, fpsr" : "=r"(status));
        return (status & 0x7) != 0;
    }

private:
    std::uint64_t control_ = 0;
};

}  // namespace testing_support
