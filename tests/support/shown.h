// Bytes as a failure message shows them.
#pragma once

#include <string>

namespace testing_support {

// The bytes with CR, LF and backslash escaped as \r, \n and \\, and every
// other byte that is not printable ASCII as \xNN, so that different bytes
// never show the same.
std::string shown(const std::string& bytes);

}  // namespace testing_support
