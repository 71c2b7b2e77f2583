// The floating-point state around a test that runs under the run's setting,
// on wasm32: there is none. WebAssembly has no floating-point control or
// status register: every operation rounds to nearest, raises no flag and
// never traps, so there is nothing to restore and nothing pending.
#pragma once

namespace testing_support {

class FloatingPointState {
public:
    void restore() {}
    static bool trapPending() { return false; }
};

}  // namespace testing_support
