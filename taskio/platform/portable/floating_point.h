// loadFloatingPointSetting() loads the run's floating-point setting: at
// start-up, and again before the report of a processor exception whose
// outcome says to reset the unit. A CPU folder's form of this header gives
// the same function; it may make exceptions trap where the CPU reports them
// (x86), but nothing may rely on a trap elsewhere: the software extended core
// reports its own invalid operations.
//
// The generic form loads nothing: the C run-time starts every program
// rounding to nearest with no exception trapping.
#pragma once

namespace taskio::cpu {

inline void loadFloatingPointSetting() {}

}  // namespace taskio::cpu
