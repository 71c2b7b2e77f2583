// A participant line's school number (school_digits.h): its digit bytes in
// order, every other byte passed over, for lines of every length and digits
// at and across the edges of the blocks they are moved in, against the
// digits taken byte by byte.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "schools_run.h"

using schools::SchoolNumbers;
using schools_run::grouped;
using schools_run::Results;
using testing_support::digitsOf;

namespace {

TEST(SchoolDigits, TakesTheDigitBytesInOrder) {
    struct Row {
        std::string line, number;
    } rows[] = {
        {"Ivanov 57", "57"},
        {"class 10, school 5", "105"},
        {"no digits here", ""},
        {"", ""},
        {"007", "007"},
        {std::string("\0"
                     "1\t2\x1a"
                     "3\x80\xb9\xff"
                     "4",
                     10),
         "1234"},
        {"/0:9", "09"},
        {std::string(255, '8'), std::string(255, '8')},
        {std::string(15, '1') + "x", std::string(15, '1')},
        {"x" + std::string(16, '2') + "y" + std::string(15, '3'), std::string(16, '2') + std::string(15, '3')},
        {std::string(31, 'a') + "9", "9"},
        {std::string(32, 'a') + "9", "9"},
        {std::string(15, 'a') + "4", "4"},
        {std::string(16, 'a') + "4", "4"},
        {"12345678", "12345678"},
        {"a1bcdef2", "12"},
        {"1abcdef2", "12"},
        {"1abcdefg2", "12"},
        {"1a2b3", "123"},
        {"12 345678", "12345678"},
        {"7 239 ", "7239"},
        {std::string(24, ' ') + "1 2  3", "123"},
    };
    std::vector<std::string> lines;
    for (const auto& row : rows) lines.push_back(row.line);
    const Results got = grouped(lines);
    for (std::size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(got.numbers[i], rows[i].number) << "line " << i + 1;
}

// Each line's number against its digits taken byte by byte.
void expectDigitsTaken(const std::vector<std::string>& lines, const std::string& what) {
    const Results got = grouped(lines);
    for (std::size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(got.numbers[i], digitsOf(lines[i])) << what << ", line " << i + 1 << ": \"" << lines[i] << "\"";
}

TEST(SchoolDigits, DigitRunsAtAndAcrossBlockEdgesAreTakenWhole) {
    // Lines mostly or wholly of digits, whose stretches of sixteen and 32
    // bytes are all digits, start with digits and stop, or hold other bytes
    // after a run. Digits vary with their place, so a run moved from the
    // wrong place or by the wrong count shows. A shorter line follows a
    // longer one, so digits of the line before lie past its end.
    auto digitAt = [](std::size_t place, std::size_t salt) { return static_cast<char>('0' + (place * 7 + salt) % 10); };
    const std::size_t lengths[] = {8,  9,  15, 16, 17, 31,  32,  33,  47,  48,  49, 63,
                                   64, 65, 95, 96, 97, 127, 128, 129, 200, 254, 255};
    const std::size_t edges[] = {0,  1,  8,  15, 16, 17, 31,  32,  33,  47,  48, 49,
                                 63, 64, 65, 95, 96, 97, 128, 160, 224, 254, 255};
    std::vector<std::string> lines;
    for (std::size_t length : lengths) {
        std::string all(length, ' ');
        for (std::size_t i = 0; i < length; ++i) all[i] = digitAt(i, length);
        lines.push_back(all);
        // One other byte at each place.
        for (std::size_t hole = 0; hole < length; ++hole) {
            std::string line = all;
            line[hole] = hole % 2 ? 'x' : '\xb9';
            lines.push_back(line);
        }
        // One run of digits between two edges, other bytes around it; and
        // the same with a lone digit some bytes after the run.
        for (std::size_t from : edges) {
            for (std::size_t to : edges) {
                if (from >= to || to > length) continue;
                std::string line(length, '.');
                for (std::size_t i = from; i < to; ++i) line[i] = all[i];
                lines.push_back(line);
                if (to + 3 < length) {
                    line[to + 3] = '7';
                    lines.push_back(line);
                }
            }
        }
    }
    expectDigitsTaken(lines, "edge cases");

    // Random lines of long digit runs between short stretches of other bytes.
    std::mt19937 random(16);
    for (int batch = 0; batch < 4; ++batch) {
        std::vector<std::string> randomLines(5000);
        for (auto& line : randomLines) {
            const std::size_t length = random() % 256;
            while (line.size() < length) {
                for (std::size_t run = 1 + random() % 48; run > 0 && line.size() < length; --run)
                    line += static_cast<char>('0' + random() % 10);
                for (std::size_t gap = random() % 3; gap > 0 && line.size() < length; --gap)
                    line += static_cast<char>(random() % 2 ? 'a' + random() % 26 : 0x80 + random() % 128);
            }
        }
        expectDigitsTaken(randomLines, "random batch " + std::to_string(batch));
    }
}

TEST(SchoolDigits, FullListOfRandomLinesKeepsExactlyTheDigits) {
    std::mt19937 random(11);
    constexpr std::int16_t full = SchoolNumbers::listSlots;
    std::vector<std::string> lines(full);
    for (auto& line : lines) {
        line.resize(random() % 256);
        for (auto& byte : line) byte = static_cast<char>(random() % 4 == 0 ? '0' + random() % 10 : random() % 256);
    }
    const Results got = grouped(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(got.numbers[i], digitsOf(lines[i])) << "line " << i + 1;
}

}  // namespace
