// The 16-byte scanners of the build's CPU and the portable ones: every byte
// value at every position of a block, among fillers that are and are not
// hits, and random blocks, against the bytes each scanner looks for.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "portable_scanners.h"
#include "scanners.h"

namespace {

using Scanner = std::uint32_t (*)(const std::uint8_t*);

bool isLineEnd(std::uint8_t byte) { return byte == 10 || byte == 13 || byte == 26; }
bool isDigit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

struct Case {
    const char* name;
    Scanner scanner;
    bool (*looksFor)(std::uint8_t);
};

const Case cases[] = {
    {"cpu::lineEndMask", taskio::cpu::lineEndMask, isLineEnd},
    {"portable::lineEndMask", taskio::portable::lineEndMask, isLineEnd},
    {"cpu::digitMask", taskio::cpu::digitMask, isDigit},
    {"portable::digitMask", taskio::portable::digitMask, isDigit},
};

std::uint32_t expectedMask(const std::uint8_t* block, bool (*looksFor)(std::uint8_t)) {
    std::uint32_t mask = 0;
    for (unsigned i = 0; i < 16; ++i)
        if (looksFor(block[i])) mask |= 1u << i;
    return mask;
}

TEST(Scanners, EveryByteAtEveryPosition) {
    // Fillers: a byte no scanner looks for, a line end, a digit, and the
    // bytes on either side of each range.
    const std::uint8_t fillers[] = {'a', 10, '5', '/', ':', 9, 11, 12, 14, 25, 27, 0, 255, 128};
    for (const Case& c : cases) {
        for (std::uint8_t filler : fillers) {
            for (unsigned position = 0; position < 16; ++position) {
                for (unsigned value = 0; value < 256; ++value) {
                    // The block lies at an odd offset: loads need no alignment.
                    alignas(16) std::uint8_t buffer[17];
                    std::uint8_t* block = buffer + 1;
                    std::memset(block, filler, 16);
                    block[position] = static_cast<std::uint8_t>(value);
                    ASSERT_EQ(c.scanner(block), expectedMask(block, c.looksFor))
                        << c.name << ": byte " << value << " at " << position << " among " << int{filler};
                }
            }
        }
    }
}

TEST(Scanners, RandomBlocks) {
    std::mt19937 random(20261225);
    // Bytes drawn from the neighbourhood of what the scanners look for.
    const std::uint8_t alphabet[] = {10, 13, 26, '0', '9', '/', ':', ' ', 'x', 0, 255, 9, 12, 14, 25, 27};
    for (int round = 0; round < 200000; ++round) {
        std::uint8_t block[16];
        for (auto& byte : block)
            byte = round % 2 ? alphabet[random() % sizeof alphabet] : static_cast<std::uint8_t>(random());
        for (const Case& c : cases)
            ASSERT_EQ(c.scanner(block), expectedMask(block, c.looksFor)) << c.name << " at round " << round;
    }
}

}  // namespace
