// The run-time error report on standard output: four lines, each ended by
// CR LF, addresses as those of the executable's fixed image.
#pragma once

#include <cstdint>

#include "run.h"

namespace taskio::detail {

// Writes the report through a stream on standard output with a 256-byte
// buffer: a character device gets each line as it ends, anything else the
// whole stream at once. Write failures are ignored.
void writeReport(std::uint16_t code, const void* failureAddress, FailureFrame frame);

}  // namespace taskio::detail
