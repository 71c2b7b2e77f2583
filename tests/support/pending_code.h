// The code a layer operation left pending, taken as checkIo would take it.
#pragma once

#include <cstdint>

#include "frame.h"

namespace testing_support {

// The pending code, which is then cleared, so the next operation's shows
// alone.
inline std::uint16_t takeCode() {
    const std::uint16_t code = taskio::pendingIoError;
    taskio::pendingIoError = 0;
    return code;
}

}  // namespace testing_support
