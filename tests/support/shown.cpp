/*
 * Escapes bytes one at a time, the backslash included, so the result can be read back in just one
 * way.
 */
#include "shown.h"

namespace testing_support {

std::string shown(const std::string& bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    // Unsigned, or bytes above 127 could give a negative index; 0xFF gives \xFF.
    for (unsigned char c : bytes) {
        if (c == '\r') {
            text += "\\r";
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\\') {
            text += "\\\\";
        } else if (c < 32 || c >= 127) {
            text += "\\x";
            text += hex[c >> 4];
            text += hex[c & 15];
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

}  // namespace testing_support
