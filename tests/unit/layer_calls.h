// What the platform-neutral layer tests need of the platform beneath: the
// sizes of the reads and writes the layer asks for, and a write that fails
// or comes up short. Each platform's folder implements it on its own table
// of system calls.
#pragma once

#include <cstddef>
#include <vector>

namespace layer_calls {

enum class WriteFault { ioError, diskFull, shortWrite };

// While it lives, the platform's read and write are traced, and the nth
// write from its start (1-based) can be made to fail; afterwards the real
// calls are back.
class Traced {
public:
    Traced();
    ~Traced();
    Traced(const Traced&) = delete;
    Traced& operator=(const Traced&) = delete;

    std::vector<std::size_t> readSizes;
    std::vector<std::size_t> writeSizes;
    // The 1-based number among the writes that fails; 0 for none. A short
    // write passes on half its bytes and reports no error.
    int failWrite = 0;
    WriteFault fault = WriteFault::ioError;
};

}  // namespace layer_calls
