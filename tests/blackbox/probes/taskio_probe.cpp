// A test-only program on the task-file layer: it runs the operations named on
// its command line, in order, on "probe.out" and "probe.in", each file
// operation followed by checkIo as in the real programs, and then ends with
// frameExit. Operations:
//
//   bind-out, open-out, close-out     bindFile / openOutput / closeFile of "probe.out"
//   bind-in, open-in, close-in        the same for "probe.in"
//   text:N                            writeText with width N of the first min(N, 255)
//                                     bytes of "abc...zabc..." to "probe.out"
//   eol                               writeLineEnd on "probe.out"
//   int:W:V                           writeInteger with width W of V to "probe.out"
//   read-out                          readInteger from "probe.out"
//   write-in                          writeText of "x" to "probe.in"
//   open-unbound                      openInput of a file never bound
//   exit                              frameExit at once
//   spin                              loops until the run is interrupted
//   sqrt-neg, fdiv-zero, fdiv-zero-x87, foverflow, foverflow-x87, idiv-zero,
//   idiv-overflow, null-write, recurse, ud2
//                                     processor exceptions in the program's own code
//   fstack, fdenormal, funderflow, finexact
//                                     x87 stack overflow, and the exceptions the run's
//                                     control word masks, each unmasked alone first
//   fmasked                           underflow, a denormal operand and an inexact
//                                     result under the run's control word: no trap
//   any other                         an operation of the platform's own
//                                     (platform_operations_*.cpp)
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "frame.h"
#include "lines.h"
#include "numbers.h"
#include "platform_operations.h"

using namespace taskio;

TaskFile outFile;
TaskFile inFile;
TaskFile neverBound;

volatile std::int32_t minusOne = -1;
volatile double oneDouble = 1.0;
volatile double zeroDouble = 0.0;
volatile double hugeDouble = 1e308;
volatile long double oneExtended = 1.0L;
volatile long double zeroExtended = 0.0L;
volatile long double hugeExtended = 1e4000L;
volatile int recursionLimit = INT_MAX;
volatile double denormalDouble = 1e-310;
volatile double threeDouble = 3.0;
volatile long double tinyExtended = 1e-4000L;
volatile long double threeExtended = 3.0L;
volatile std::uint32_t spinCount = 0;

// The run's control word with one more exception unmasked.
void unmask(std::uint16_t exceptionBit) {
    volatile std::uint16_t controlWord = 0x1332 & ~exceptionBit;
    asm volatile("fldcw %0" : : "m"(controlWord));
}

// The pattern text of writeText: "abc...z" repeated, length bytes.
ShortText patternText(std::int32_t length) {
    ShortText text;
    text.length = static_cast<std::uint8_t>(length > 255 ? 255 : length);
    for (int i = 0; i < text.length; ++i) text.bytes[i] = static_cast<std::uint8_t>('a' + i % 26);
    return text;
}

// Each call keeps a frame that is read after the inner call returns, so the
// recursion can become neither a loop nor a tail call.
[[gnu::noinline]] int descend(int depth) {
    volatile std::uint8_t frame[512];
    frame[depth % 512] = static_cast<std::uint8_t>(depth);
    if (depth >= recursionLimit) return 0;
    int below = descend(depth + 1);
    return below + frame[depth % 512];
}

[[noreturn]] void usage(const char* op) {
    const char prefix[] = "taskio-probe: unknown operation ";
    (void)!write(2, prefix, sizeof prefix - 1);
    (void)!write(2, op, std::strlen(op));
    (void)!write(2, "\n", 1);
    _exit(99);
}

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

int main(int argc, char** argv) {
    frameStart();
    for (int i = 1; i < argc; ++i) {
        const char* op = argv[i];
        if (!std::strcmp(op, "bind-out")) {
            bindFile(outFile, "probe.out");
        } else if (!std::strcmp(op, "open-out")) {
            openOutput(outFile);
            checkIo();
        } else if (!std::strcmp(op, "close-out")) {
            closeFile(outFile);
            checkIo();
        } else if (!std::strcmp(op, "bind-in")) {
            bindFile(inFile, "probe.in");
        } else if (!std::strcmp(op, "open-in")) {
            openInput(inFile);
            checkIo();
        } else if (!std::strcmp(op, "close-in")) {
            closeFile(inFile);
            checkIo();
        } else if (startsWith(op, "text:")) {
            auto width = static_cast<std::int32_t>(std::strtol(op + 5, nullptr, 10));
            writeText(width, outFile, patternText(width));
            checkIo();
        } else if (!std::strcmp(op, "eol")) {
            writeLineEnd(outFile);
            checkIo();
        } else if (startsWith(op, "int:")) {
            char* rest = nullptr;
            auto width = static_cast<std::int32_t>(std::strtol(op + 4, &rest, 10));
            auto value = static_cast<std::int32_t>(std::strtol(rest + 1, nullptr, 10));
            writeInteger(width, outFile, value);
            checkIo();
        } else if (!std::strcmp(op, "read-out")) {
            readInteger(outFile);
            checkIo();
        } else if (!std::strcmp(op, "write-in")) {
            writeText(0, inFile, "x");
            checkIo();
        } else if (!std::strcmp(op, "open-unbound")) {
            openInput(neverBound);
            checkIo();
        } else if (!std::strcmp(op, "exit")) {
            frameExit();
        } else if (!std::strcmp(op, "sqrt-neg")) {
            volatile double root = squareRoot(minusOne);
            (void)root;
        } else if (!std::strcmp(op, "fdiv-zero")) {
            volatile double quotient = oneDouble / zeroDouble;
            (void)quotient;
        } else if (!std::strcmp(op, "fdiv-zero-x87")) {
            volatile long double quotient = oneExtended / zeroExtended;
            (void)quotient;
        } else if (!std::strcmp(op, "foverflow")) {
            volatile double product = hugeDouble * 10.0;
            (void)product;
        } else if (!std::strcmp(op, "foverflow-x87")) {
            volatile long double product = hugeExtended * hugeExtended;
            (void)product;
        } else if (!std::strcmp(op, "idiv-zero")) {
            asm volatile("xorl %%ecx, %%ecx\n\tmovl $1, %%eax\n\tcltd\n\tidivl %%ecx" : : : "eax", "ecx", "edx", "cc");
        } else if (!std::strcmp(op, "idiv-overflow")) {
            asm volatile("movl $0x80000000, %%eax\n\tcltd\n\tmovl $-1, %%ecx\n\tidivl %%ecx"
                         :
                         :
                         : "eax", "ecx", "edx", "cc");
        } else if (!std::strcmp(op, "fstack")) {
            asm volatile("fld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfwait\n\tfninit");
        } else if (!std::strcmp(op, "fdenormal")) {
            unmask(0x0002);
            asm volatile("fldl %0\n\tfwait\n\tfstp %%st(0)" : : "m"(denormalDouble));
        } else if (!std::strcmp(op, "funderflow")) {
            unmask(0x0010);
            asm volatile("fldt %0\n\tfmul %%st(0), %%st\n\tfwait\n\tfstp %%st(0)" : : "m"(tinyExtended));
        } else if (!std::strcmp(op, "finexact")) {
            unmask(0x0020);
            asm volatile("fld1\n\tfdivl %0\n\tfwait\n\tfstp %%st(0)" : : "m"(threeDouble));
        } else if (!std::strcmp(op, "fmasked")) {
            volatile long double underflow = tinyExtended * tinyExtended;
            volatile double denormal = denormalDouble * threeDouble;
            volatile long double inexact = oneExtended / threeExtended;
            (void)underflow;
            (void)denormal;
            (void)inexact;
        } else if (!std::strcmp(op, "spin")) {
            for (;;) spinCount = spinCount + 1;
        } else if (!std::strcmp(op, "null-write")) {
            // A store the compiler does not see, so that no sanitizer turns
            // it into a report of its own before it faults.
            int* volatile target = nullptr;
            asm volatile("movl $1, (%0)" : : "r"(target) : "memory");
        } else if (!std::strcmp(op, "recurse")) {
            descend(1);
        } else if (!std::strcmp(op, "ud2")) {
            asm volatile("ud2");
        } else if (!runPlatformOperation(op)) {
            usage(op);
        }
    }
    frameExit();
}
