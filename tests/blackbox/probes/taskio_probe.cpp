// A test-only program on the task-file layer: it runs the operations named on
// its command line, in order, on "probe.out" and "probe.in", each file
// operation followed by checkIo as in the real programs, and then ends with
// frameExit. Operations:
//
//   bind-out, open-out, close-out     bindFile / openOutput / closeFile of "probe.out"
//   bind-in, open-in, close-in        the same for "probe.in"
//   text:N                            writeText with width N of the first min(N, 255)
//                                     bytes of "abc...zabc..." to "probe.out"
//   unchecked-text:N                  the same with no checkIo after it, so that
//                                     what comes next meets its pending code
//   eol                               writeLineEnd on "probe.out"
//   int:W:V                           writeInteger with width W of V to "probe.out"
//   read-out                          readInteger from "probe.out"
//   read-in                           readInteger from "probe.in"
//   write-in                          writeText of "x" to "probe.in"
//   open-unbound                      openInput of a file never bound
//   exit                              frameExit at once
//   spin                              loops until the run is interrupted
//   copy-spin                         copies 256 KiB with memcpy until the run is
//                                     interrupted, so it is nearly always inside memcpy
//   sqrt-neg, recurse                 processor exceptions in the program's own code
//   any other                         an operation of the CPU's own, such as its
//                                     faulting instructions (cpu_operations_*.cpp),
//                                     or of the platform's (platform_operations_*.cpp)
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cpu_operations.h"
#include "frame.h"
#include "lines.h"
#include "numbers.h"
#include "platform_operations.h"

using namespace taskio;

TaskFile outFile;
TaskFile inFile;
TaskFile neverBound;

volatile std::int32_t minusOne = -1;
volatile int recursionLimit = INT_MAX;
volatile std::uint32_t spinCount = 0;
std::uint8_t copyFrom[256 * 1024], copyTo[256 * 1024];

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
        } else if (startsWith(op, "unchecked-text:")) {
            auto width = static_cast<std::int32_t>(std::strtol(op + 15, nullptr, 10));
            writeText(width, outFile, patternText(width));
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
        } else if (!std::strcmp(op, "read-in")) {
            readInteger(inFile);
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
        } else if (!std::strcmp(op, "spin")) {
            for (;;) spinCount = spinCount + 1;
        } else if (!std::strcmp(op, "copy-spin")) {
            for (;;) {
                std::memcpy(copyTo, copyFrom, sizeof copyTo);
                spinCount = spinCount + copyTo[spinCount % sizeof copyTo];
            }
        } else if (!std::strcmp(op, "recurse")) {
            descend(1);
        } else if (!runCpuOperation(op) && !runPlatformOperation(op)) {
            usage(op);
        }
    }
    frameExit();
}
