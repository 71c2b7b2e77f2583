// The run's floating-point setting on aarch64: round to nearest, subnormals
// kept, NaNs propagated, every flag clear. No exception is made to trap: most
// cores, and qemu, ignore the trap-enable bits, so nothing may rely on them.
// The extended arithmetic runs in software and reports its own invalid
// operations.
#pragma once

#include <cstdint>

namespace taskio::cpu {

inline void loadFloatingPointSetting() {
    const std::uint64_t cleared = 0;
    asm volatile("msr fpcr, %0\n\tmsr fpsr, %0" : : "r"(cleared));
}

}  // namespace taskio::cpu
