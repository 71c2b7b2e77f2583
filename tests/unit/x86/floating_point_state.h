// The floating-point state around a test that runs under the run's setting,
// on x86: the x87 control word and MXCSR to restore, and the x87 exceptions
// still pending. An unmasked x87 exception is only raised at the next x87
// instruction, so a test looks for one after every step.
#pragma once

#include <cstdint>

namespace testing_support {

class FloatingPointState {
public:
    FloatingPointState() { asm volatile("fnstcw %0\n\tstmxcsr %1" : "=m"(controlWord_), "=m"(mxcsr_)); }
    // Clears what is pending and puts the saved setting back.
    void restore() { asm volatile("fnclex\n\tfldcw %0\n\tldmxcsr %1" : : "m"(controlWord_), "m"(mxcsr_)); }

    // Invalid operation, division by zero, overflow, or the summary bit.
    static bool trapPending() {
        std::uint16_t status;
        asm volatile("fnstsw %0" : "=m"(status));
        return (status & 0x8D) != 0;
    }

private:
    std::uint16_t controlWord_ = 0;
    std::uint32_t mxcsr_ = 0;
};

}  // namespace testing_support
