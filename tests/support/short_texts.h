// ShortText from and to std::string, for tests.
#pragma once

#include <cstring>
#include <string>

#include "frame.h"

namespace testing_support {

// At most 255 bytes of s.
inline taskio::ShortText textOf(const std::string& s) {
    taskio::ShortText t;
    t.length = static_cast<std::uint8_t>(s.size() < 255 ? s.size() : 255);
    std::memcpy(t.bytes, s.data(), t.length);
    return t;
}

inline std::string stringOf(const taskio::ShortText& t) {
    return std::string(reinterpret_cast<const char*>(t.bytes), t.length);
}

}  // namespace testing_support
