// readLine and skipLine, in an order the input chooses, through reads of
// random sizes, against a plain model of the line rules over the same bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "check.h"
#include "lines.h"
#include "memory_input.h"

namespace {

using fuzzing::check;

// The input position over the bytes, moved as the line rules say.
struct PlainLines {
    const std::vector<std::uint8_t>& bytes;
    std::size_t p = 0;

    bool atEnd() const { return p == bytes.size(); }
    bool at(std::uint8_t byte) const { return !atEnd() && bytes[p] == byte; }

    std::vector<std::uint8_t> readLine() {
        std::vector<std::uint8_t> taken;
        while (!atEnd() && taken.size() < 255 && !at(10) && !at(13) && !at(26)) taken.push_back(bytes[p++]);
        return taken;
    }

    void skipLine() {
        if (atEnd() || at(26)) return;
        for (;;) {
            std::uint8_t b = bytes[p++];
            if (b == 10 || atEnd() || at(26)) return;
            if (b == 13) {
                if (at(10)) ++p;
                return;
            }
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::serveFromMemory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const auto seed = provider.ConsumeIntegral<std::uint32_t>();
    // One bit per step: readLine or skipLine; then readLine until the end.
    const auto steps = provider.ConsumeIntegral<std::uint64_t>();
    const std::vector<std::uint8_t> bytes = provider.ConsumeRemainingBytes<std::uint8_t>();

    taskio::TaskFile file;
    fuzzing::openMemoryInput(file, bytes.data(), bytes.size(), seed);
    PlainLines plain{bytes};
    auto readAndCompare = [&] {
        taskio::ShortText line;
        taskio::readLine(file, line);
        check(taskio::pendingIoError == 0);
        std::vector<std::uint8_t> expected = plain.readLine();
        check(line.length == expected.size() &&
              (line.length == 0 || std::memcmp(line.bytes, expected.data(), line.length) == 0));
    };
    for (int step = 0; step < 64; ++step) {
        if ((steps >> step) & 1) {
            taskio::skipLine(file);
            check(taskio::pendingIoError == 0);
            plain.skipLine();
        } else {
            readAndCompare();
        }
    }
    // The rest, line by line, until both stand at the end or at byte 26.
    for (std::size_t guard = 0; guard <= bytes.size() + 1; ++guard) {
        readAndCompare();
        if (plain.atEnd() || plain.at(26)) break;
        taskio::skipLine(file);
        check(taskio::pendingIoError == 0);
        plain.skipLine();
    }
    readAndCompare();
    taskio::closeFile(file);
    return 0;
}
