// The run's floating-point setting on x86: x87 control word 1332 hex (invalid
// operation, division by zero and overflow trap; denormal, underflow and
// precision masked; 64-bit significand; round to nearest), and the same three
// exceptions unmasked in MXCSR so that SSE arithmetic traps alike.
#pragma once

#include <cstdint>

namespace taskio::cpu {

constexpr std::uint16_t trappingControlWord = 0x1332;
// MXCSR with invalid (bit 7), divide-by-zero (bit 9) and overflow (bit 10)
// unmasked, all flags clear, round to nearest.
constexpr std::uint32_t trappingMxcsr = 0x1F80 & ~(0x80u | 0x200u | 0x400u);

// Initialises the x87 unit and loads the trapping setting into both units.
inline void loadFloatingPointSetting() {
    std::uint16_t controlWord = trappingControlWord;
    std::uint32_t mxcsr = trappingMxcsr;
    asm volatile("fninit\n\tfldcw %0\n\tldmxcsr %1" : : "m"(controlWord), "m"(mxcsr));
}

}  // namespace taskio::cpu
