// The names of the files the programs and the probe read and write, in the
// folder they run in.
#pragma once

#include <string>

namespace blackbox {

inline const std::string pobedaIn = "pobeda.in";
inline const std::string pobedaOut = "pobeda.out";
inline const std::string schoolsIn = "schools.in";
inline const std::string schoolsOut = "schools.out";
// The test-only probe's input and output (bind-in, bind-out).
inline const std::string probeIn = "probe.in";
inline const std::string probeOut = "probe.out";

}  // namespace blackbox
