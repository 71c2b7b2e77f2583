// What a fuzz target asserts: a property that does not hold aborts the run,
// which libFuzzer reports as a finding and keeps the input for.
#pragma once

#include <cstdlib>

namespace fuzzing {

inline void check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace fuzzing
