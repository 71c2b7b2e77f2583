// The 16-byte scanners with NEON. NEON has no instruction that gathers one
// bit per byte: each hit keeps its bit's weight within its half, and the
// weights of each half add up to that half's eight bits.
#pragma once

#include <arm_neon.h>

#include <cstdint>

namespace taskio::cpu {

[[gnu::always_inline]] inline std::uint32_t maskOfHits(uint8x16_t hits) {
    const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t picked = vandq_u8(hits, weights);
    return static_cast<std::uint32_t>(vaddv_u8(vget_low_u8(picked))) |
           static_cast<std::uint32_t>(vaddv_u8(vget_high_u8(picked))) << 8;
}

[[gnu::always_inline]] inline std::uint32_t lineEndMask(const std::uint8_t* bytes) {
    const uint8x16_t block = vld1q_u8(bytes);
    const uint8x16_t hits = vorrq_u8(vorrq_u8(vceqq_u8(block, vdupq_n_u8(10)), vceqq_u8(block, vdupq_n_u8(13))),
                                     vceqq_u8(block, vdupq_n_u8(26)));
    return maskOfHits(hits);
}

// A byte less '0' is at most 9, unsigned, only for the ten digits.
[[gnu::always_inline]] inline std::uint32_t digitMask(const std::uint8_t* bytes) {
    return maskOfHits(vcleq_u8(vsubq_u8(vld1q_u8(bytes), vdupq_n_u8('0')), vdupq_n_u8(9)));
}

}  // namespace taskio::cpu
