// The 80-bit extended format of the x87 unit, and truncation within it.
//
// Truncation works on the bits: converting a large value to a 64-bit integer
// would be an invalid operation, which traps under the run's floating-point
// setting.
#pragma once

#include <cstdint>
#include <limits>

namespace taskio {

using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64,
              "long double must be the x87 extended format with a 64-bit significand");
static_assert(std::numeric_limits<Extended>::max_exponent == 16384, "15-bit exponent expected");

// int(y): y truncated toward zero, exact, for every finite y.
Extended truncated(Extended y);

// int(y) as an integer, for |y| below 2^63.
std::int64_t truncatedToInteger(Extended y);

}  // namespace taskio
