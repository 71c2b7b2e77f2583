// The 16-byte scanners in plain C++, byte by byte: the same masks as the CPU
// folders' vector forms, which the unit tests of every build compare with them.
#pragma once

#include <cstdint>

namespace taskio::portable {

inline std::uint32_t lineEndMask(const std::uint8_t* bytes) {
    std::uint32_t mask = 0;
    for (unsigned i = 0; i < 16; ++i)
        if (bytes[i] == 10 || bytes[i] == 13 || bytes[i] == 26) mask |= 1u << i;
    return mask;
}

inline std::uint32_t digitMask(const std::uint8_t* bytes) {
    std::uint32_t mask = 0;
    for (unsigned i = 0; i < 16; ++i)
        if (bytes[i] >= '0' && bytes[i] <= '9') mask |= 1u << i;
    return mask;
}

}  // namespace taskio::portable
