// The square root of an integer on the software core.
#pragma once

#include <cstdint>

#include "frame.h"

namespace taskio {

// The core's root of an integer (soft_extended.h).
bool softSquareRoot(std::int32_t value, double& root);

// The square root of an integer, taken with a 64-bit significand and rounded
// to double, as the x87 unit takes it. A negative value is an invalid
// operation: the core raises its invalid flag, and the run ends with run-time
// error 207 at the return point of the call below, a fixed point of the
// caller. Inlined so that point is the caller's own; no floating-point trap
// is relied on.
[[gnu::always_inline]] inline double squareRoot(std::int32_t value) {
    double root;
    if (!softSquareRoot(value, root)) failInvalidOperation();
    return root;
}

}  // namespace taskio
