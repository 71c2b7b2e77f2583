// A faulty rounding step for the core, put in place of its own by the build
// of one test program only: it looks at no more than the leading 40 of the
// dropped bits, so a result just above or below one half, as a quotient or a
// root can be, rounds as if it were exactly one half. The tests against the
// x87 must catch it.
#pragma once

#include <cstdint>

namespace taskio::detail {

inline bool roundsUp(std::uint64_t kept, std::uint64_t rest) {
    constexpr std::uint64_t half = std::uint64_t{1} << 63;
    rest &= ~((std::uint64_t{1} << 24) - 1);
    return rest > half || (rest == half && (kept & 1) != 0);
}

}  // namespace taskio::detail
