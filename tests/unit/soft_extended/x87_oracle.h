// The x87 unit as the oracle of the software core, on x86-64: each operation
// done by the x87 at 64-bit precision, round to nearest, every exception
// masked, with the value's bits and the exception flags it raised.
#pragma once

#include <cstdint>

#include "platform/extended/x87/long_double_layout.h"
#include "units.h"

namespace soft_extended_tests {

inline long double x87Of(SoftExtended v) {
    return taskio::ExtendedLayout<long double>::valueOf({v.significand, v.signAndExponent});
}

inline SoftExtended softOf(long double v) {
    const taskio::ExtendedParts parts = taskio::ExtendedLayout<long double>::partsOf(v);
    return {parts.significand, parts.signAndExponent};
}

// The x87's result and flags, from a clear status word.
Outcome onX87(Operation operation, SoftExtended a, SoftExtended b);

// The x87's conversions: double to extended (with its flags), extended to
// double, and the root of an integer as fsqrt and the store to double take
// it, false when that was invalid.
Outcome x87FromDouble(double value);
double x87ToDouble(SoftExtended value);
bool x87RootOfInteger(std::int32_t value, double& root);

extern const Unit x87Unit;

// Sets the x87 control word for the oracle (64-bit precision, round to
// nearest, all exceptions masked) and restores the previous one when it goes.
class MaskedX87 {
public:
    MaskedX87();
    ~MaskedX87();
    MaskedX87(const MaskedX87&) = delete;
    MaskedX87& operator=(const MaskedX87&) = delete;

private:
    std::uint16_t saved_;
};

}  // namespace soft_extended_tests
