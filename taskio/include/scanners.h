// The 16-byte scanners under the line reader and the school numbers. Each
// looks at the sixteen bytes from `bytes`, all of which must be readable, and
// gives a mask whose bit i is set when byte i is one it looks for; the bits
// above 15 are clear. The CPU folder the build picks defines them with its
// vector unit (cpu_scanners.h); platform/portable holds plain forms, which
// every build tests beside them.
#pragma once

#include <cstdint>

namespace taskio::cpu {

// The bytes that end a line's text: LF (10), CR (13) and the end-of-input
// mark (26).
inline std::uint32_t lineEndMask(const std::uint8_t* bytes);

// The ten digit bytes "0" to "9".
inline std::uint32_t digitMask(const std::uint8_t* bytes);

}  // namespace taskio::cpu

#include "cpu_scanners.h"
