// The run's floating-point setting on riscv64: fcsr cleared, that is round
// to nearest and every flag clear. RISC-V has no floating-point traps at all;
// the extended arithmetic runs in software and reports its own invalid
// operations.
#pragma once

namespace taskio::cpu {

inline void loadFloatingPointSetting() { asm volatile("csrw fcsr, zero"); }

}  // namespace taskio::cpu
