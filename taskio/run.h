// The run's own start and end, which programs reach only through frameStart,
// checkIo, failInvalidOperation and the processor-exception hook.
#pragma once

#include <cstdint>

namespace taskio {

// The frame of the routine a failure is reported in: its return address is
// the report's third line.
struct FailureFrame {
    const void* returnAddress = nullptr;
};

// The start-up that frameStart calls with the main routine's return address:
// the floating-point setting, the exception hook, pendingIoError cleared.
void setUpRun(const void* mainReturnAddress);

// Records the error, sets the exit status to the code and ends the run with
// the report.
[[noreturn]] void abortRun(std::uint16_t code, const void* failureAddress, FailureFrame frame);

}  // namespace taskio
