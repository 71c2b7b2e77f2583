// lineEndMask() and digitMask() as taskio/include/scanners.h states them. A
// CPU folder's form computes the same masks with its vector unit; the unit
// tests of every build compare it with the plain ones of portable_scanners.h.
//
// The generic form is the plain one.
#pragma once

#include "portable_scanners.h"

namespace taskio::cpu {

[[gnu::always_inline]] inline std::uint32_t lineEndMask(const std::uint8_t* bytes) {
    return portable::lineEndMask(bytes);
}

[[gnu::always_inline]] inline std::uint32_t digitMask(const std::uint8_t* bytes) { return portable::digitMask(bytes); }

}  // namespace taskio::cpu
