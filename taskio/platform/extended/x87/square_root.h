// The square root of an integer on the x87 unit.
#pragma once

#include <cstdint>
#include <limits>

namespace taskio {

// The square root of an integer, taken with a 64-bit significand and rounded
// to double. A negative value is an invalid operation: it traps and the run
// ends with run-time error 207. Inlined so the trap is the caller's own
// arithmetic.
[[gnu::always_inline]] inline double squareRoot(std::int32_t value) {
    static_assert(std::numeric_limits<long double>::digits == 64, "long double must be the x87 extended format");
    long double x = value;  // exact: 32 bits fit the 64-bit significand
    asm("fsqrt" : "+t"(x));
    // The store to double precision is the instruction that raises a pending
    // invalid operation.
    volatile double rounded = static_cast<double>(x);
    return rounded;
}

}  // namespace taskio
