// ShortText operations: none touches a file, none fails.
#pragma once

#include "short_text.h"

namespace taskio {

// The destination holds the first min(source length, 255) bytes of the source.
void copyText(ShortText& destination, const ShortText& source);

// The destination holds first followed by second, cut to 255 bytes. The
// destination may be either source.
void appendText(ShortText& destination, const ShortText& first, const ShortText& second);

// Same length and the same bytes.
bool textEquals(const ShortText& a, const ShortText& b);

// The text of length 1 that holds the byte.
ShortText byteText(std::uint8_t byte);

}  // namespace taskio
