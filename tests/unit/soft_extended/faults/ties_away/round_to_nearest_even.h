// A faulty rounding step for the core, put in place of its own by the build
// of one test program only: exactly one half rounds away from zero instead of
// to the even neighbour. The tests against the x87 must catch it.
#pragma once

#include <cstdint>

namespace taskio::detail {

inline bool roundsUp(std::uint64_t, std::uint64_t rest) { return rest >= std::uint64_t{1} << 63; }

}  // namespace taskio::detail
