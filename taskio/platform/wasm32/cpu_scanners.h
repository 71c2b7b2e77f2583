// The 16-byte scanners with SIMD128: one comparison per byte value, then the
// top bit of every byte gathered into the mask.
#pragma once

#include <wasm_simd128.h>

#include <cstdint>

namespace taskio::cpu {

[[gnu::always_inline]] inline std::uint32_t lineEndMask(const std::uint8_t* bytes) {
    const v128_t block = wasm_v128_load(bytes);
    const v128_t hits = wasm_v128_or(
        wasm_v128_or(wasm_i8x16_eq(block, wasm_i8x16_splat(10)), wasm_i8x16_eq(block, wasm_i8x16_splat(13))),
        wasm_i8x16_eq(block, wasm_i8x16_splat(26)));
    return wasm_i8x16_bitmask(hits);
}

// A byte less '0' is below 10, unsigned, only for the ten digits.
[[gnu::always_inline]] inline std::uint32_t digitMask(const std::uint8_t* bytes) {
    const v128_t offset = wasm_i8x16_sub(wasm_v128_load(bytes), wasm_i8x16_splat('0'));
    return wasm_i8x16_bitmask(wasm_u8x16_lt(offset, wasm_i8x16_splat(10)));
}

}  // namespace taskio::cpu
