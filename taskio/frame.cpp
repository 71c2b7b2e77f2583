#include "frame.h"

#include "floating_point.h"
#include "platform/platform.h"
#include "report.h"
#include "run.h"

namespace taskio {

std::uint16_t pendingIoError = 0;

namespace {

FailureFrame mainFrame;
int exitStatus = 0;

struct RecordedError {
    bool recorded = false;
    std::uint16_t code = 0;
    const void* failureAddress = nullptr;
    FailureFrame frame;
} runtimeError;

// A processor exception of the program, already mapped to its run-time error.
void onProcessorException(std::uint16_t code, const void* address, bool resetFpu) {
    if (resetFpu) cpu::loadFloatingPointSetting();
    abortRun(code, address, mainFrame);
}

}  // namespace

[[gnu::noinline]] void setUpRun(const void* mainReturnAddress) {
    cpu::loadFloatingPointSetting();
    mainFrame = FailureFrame{mainReturnAddress};
    pendingIoError = 0;
    // Without the hook a processor exception would end the run by itself.
    if (std::uint16_t code = platform::installExceptionHook(onProcessorException))
        abortRun(code, cpu::returnAddress(), mainFrame);
}

[[gnu::noinline]] void checkIo() {
    if (pendingIoError == 0) return;
    std::uint16_t code = pendingIoError;
    pendingIoError = 0;
    abortRun(code, cpu::returnAddress(), mainFrame);
}

[[gnu::noinline]] void failInvalidOperation() { abortRun(207, cpu::returnAddress(), mainFrame); }

// The run's end is claimed before anything of it is recorded, so that an
// interrupt that comes meanwhile neither replaces the failure nor writes a
// report of its own.
void abortRun(std::uint16_t code, const void* failureAddress, FailureFrame frame) {
    platform::beginExit(code);
    runtimeError = RecordedError{true, code, failureAddress, frame};
    exitStatus = code;
    frameExit();
}

void frameExit() {
    platform::beginExit(exitStatus);
    if (runtimeError.recorded) detail::writeReport(runtimeError.code, runtimeError.failureAddress, runtimeError.frame);
    platform::exitProcess(exitStatus);
}

}  // namespace taskio
