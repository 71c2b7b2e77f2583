// The rounding step of the software core.
#pragma once

#include <cstdint>

namespace taskio::detail {

// Whether a significand whose dropped bits are rest goes up by one unit: rest
// is the dropped part in units of 2^-64 of the last kept bit, so 2^63 is
// exactly one half. To nearest, and at exactly one half to the even one.
inline bool roundsUp(std::uint64_t kept, std::uint64_t rest) {
    constexpr std::uint64_t half = std::uint64_t{1} << 63;
    return rest > half || (rest == half && (kept & 1) != 0);
}

}  // namespace taskio::detail
