// ShortText: a length of 0 to 255 followed by that many bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace taskio {

struct ShortText {
    static constexpr std::uint8_t capacity = 255;

    std::uint8_t length = 0;
    std::uint8_t bytes[capacity] = {};

    constexpr ShortText() = default;

    // A text from a string literal; the terminating NUL is not part of it.
    template <std::size_t N>
    constexpr ShortText(const char (&literal)[N]) {
        static_assert(N - 1 <= capacity, "a ShortText holds at most 255 bytes");
        length = static_cast<std::uint8_t>(N - 1);
        for (std::size_t i = 0; i + 1 < N; ++i) bytes[i] = static_cast<std::uint8_t>(literal[i]);
    }
};

}  // namespace taskio
