// The 16-byte scanners with SSE2: one comparison per byte value, then the
// top bit of every byte gathered into the mask.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace taskio::cpu {

[[gnu::always_inline]] inline std::uint32_t lineEndMask(const std::uint8_t* bytes) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(10)), _mm_cmpeq_epi8(block, _mm_set1_epi8(13))),
        _mm_cmpeq_epi8(block, _mm_set1_epi8(26)));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
}

// A byte plus 127 - '9' is above 117 as a signed byte only for the ten
// digits, which become 118 to 127; every other byte wraps below them.
[[gnu::always_inline]] inline std::uint32_t digitMask(const std::uint8_t* bytes) {
    const __m128i shifted = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)),
                                         _mm_set1_epi8(127 - '9'));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(shifted, _mm_set1_epi8(127 - 10))));
}

}  // namespace taskio::cpu
