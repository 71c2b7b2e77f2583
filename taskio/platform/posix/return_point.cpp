#include "return_point.h"

#include <sys/auxv.h>

#include <cstdint>

#include "signal_context.h"

// The bounds of the program's code, from program_code.ld; both 0 when the
// program was linked without it.
extern "C" const char taskio_code_start[] __attribute__((weak));
extern "C" const char taskio_code_end[] __attribute__((weak));

namespace taskio::platform::posix {

namespace {

std::uintptr_t mainStackEnd = 0;
std::uintptr_t alternateStart = 0, alternateEnd = 0;

bool inCode(std::uintptr_t address) {
    return address >= reinterpret_cast<std::uintptr_t>(taskio_code_start) &&
           address < reinterpret_cast<std::uintptr_t>(taskio_code_end);
}

}  // namespace

void noteStacks(const void* alternateStack, std::size_t alternateSize) {
    // The kernel puts the sixteen random bytes above the argument and
    // environment arrays, so above every frame; the stack is mapped from
    // any frame up to them.
    mainStackEnd = static_cast<std::uintptr_t>(getauxval(AT_RANDOM));
    alternateStart = reinterpret_cast<std::uintptr_t>(alternateStack);
    alternateEnd = alternateStart + alternateSize;
}

// The stack is read word by word across the frames of routines not compiled
// here, which the address sanitizer would take for overflows.
__attribute__((no_sanitize_address)) const void* returnPointIntoCode(const void* context) {
    const auto instruction = reinterpret_cast<std::uintptr_t>(cpu::instructionOf(context));
    if (inCode(instruction)) return cpu::instructionOf(context);
    const auto link = reinterpret_cast<std::uintptr_t>(cpu::linkRegisterOf(context));
    if (inCode(link)) return cpu::linkRegisterOf(context);
    const std::uintptr_t stackPointer = cpu::stackPointerOf(context);
    // 0 where the CPU's signal context is not known.
    const bool onMainStack = stackPointer != 0 && (stackPointer < alternateStart || stackPointer >= alternateEnd) &&
                             stackPointer < mainStackEnd;
    if (onMainStack) {
        constexpr std::uintptr_t word = sizeof(std::uintptr_t);
        for (std::uintptr_t slot = stackPointer & ~(word - 1); slot + word <= mainStackEnd; slot += word) {
            const std::uintptr_t value = *reinterpret_cast<const volatile std::uintptr_t*>(slot);
            if (inCode(value)) return reinterpret_cast<const void*>(value);
        }
    }
    return cpu::instructionOf(context);
}

}  // namespace taskio::platform::posix
