// The probe's Win32 operations: the processor exceptions that only 32-bit
// Windows code can raise.
//
//   raise-ctrl-c  the control-C exception (C000013A), raised by the run itself
//   into          integer overflow (C0000095): into with the overflow flag set
//   bound         array bounds exceeded (C000008C): bound with an index outside
//   hlt           privileged instruction (C0000096)
//   int3          a breakpoint (80000003), an exception of no error severity
//   raise-error   a software exception of error severity (E0000001)
//   raise-info    a software exception of informational severity (60000001)
//   sse-sqrt      the square root of -1 in SSE arithmetic, trapping under the
//                 run's MXCSR: multiple traps (C00002B5), of error severity
#include <windows.h>
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "platform_operations.h"

namespace {

volatile std::int32_t bounds[2] = {0, 1};
volatile std::int32_t outside = 5;
volatile double minusOneDouble = -1.0;

}  // namespace

bool runPlatformOperation(const char* op) {
    if (!std::strcmp(op, "raise-ctrl-c")) {
        RaiseException(STATUS_CONTROL_C_EXIT, 0, 0, nullptr);
    } else if (!std::strcmp(op, "into")) {
        asm volatile("movl $0x7fffffff, %%eax\n\taddl $1, %%eax\n\tinto" : : : "eax", "cc");
    } else if (!std::strcmp(op, "bound")) {
        std::int32_t index = outside;
        asm volatile("bound %0, %1" : : "r"(index), "m"(bounds));
    } else if (!std::strcmp(op, "hlt")) {
        asm volatile("hlt");
    } else if (!std::strcmp(op, "int3")) {
        asm volatile("int3");
    } else if (!std::strcmp(op, "raise-error")) {
        RaiseException(0xE0000001, 0, 0, nullptr);
    } else if (!std::strcmp(op, "raise-info")) {
        RaiseException(0x60000001, 0, 0, nullptr);
    } else if (!std::strcmp(op, "sse-sqrt")) {
        volatile double root = _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(minusOneDouble)));
        (void)root;
    } else {
        return false;
    }
    return true;
}
