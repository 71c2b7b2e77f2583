// readInteger, writeInteger and writeReal on real files in a scratch folder.
// pendingIoError is inspected and cleared after every operation, in place of
// the checkIo a program would call.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "numbers.h"
#include "pending_code.h"
#include "temp_folder.h"

namespace {

using testing_support::takeCode;

using namespace std::string_literals;

// One readInteger: the value it gave and the code it left.
struct Read {
    std::int32_t value;
    // Zero by default, so an expected read such as {31} means the value 31 without an error.
    std::uint16_t code = 0;
    bool operator==(const Read&) const = default;
};

// GoogleTest uses this to print the values when two lists of reads differ.
std::ostream& operator<<(std::ostream& out, const Read& read) {
    out << read.value;
    if (read.code != 0) out << " (code " << read.code << ")";
    return out;
}

class NumberFileTest : public ::testing::Test {
protected:
    // The pending code is global, so one left by a failed test would otherwise show up in the
    // next.
    void TearDown() override { taskio::pendingIoError = 0; }

    // Writes the input file and reads as many integers as expected from it.
    std::vector<Read> readFrom(const std::string& content, std::size_t count) {
        dir_.write("numbers.in", content);
        taskio::TaskFile file;
        taskio::bindFile(file, "numbers.in");
        taskio::openInput(file);
        EXPECT_EQ(takeCode(), 0) << "openInput";
        std::vector<Read> reads;
        for (std::size_t i = 0; i < count; ++i) {
            // The read has to come before takeCode, which reports and clears the code this read
            // left.
            const std::int32_t value = taskio::readInteger(file);
            reads.push_back({value, takeCode()});
        }
        taskio::closeFile(file);
        EXPECT_EQ(takeCode(), 0) << "closeFile";
        return reads;
    }

    // The length of the expected list sets how many reads are made, so each trailing end entry is
    // one more read past the last token.
    void expectReads(const std::string& content, const std::vector<Read>& expected, const std::string& what = "") {
        EXPECT_EQ(readFrom(content, expected.size()), expected) << what;
    }

    // Creates the output file, writes into it, closes it and returns its
    // bytes.
    template <typename Write>
    std::string written(Write write) {
        // Opening for output empties the file, so a test may call this many times. The bytes are
        // read back after closeFile, which passes on the buffered tail.
        taskio::TaskFile file;
        taskio::bindFile(file, "numbers.out");
        taskio::openOutput(file);
        EXPECT_EQ(takeCode(), 0) << "openOutput";
        write(file);
        taskio::closeFile(file);
        EXPECT_EQ(takeCode(), 0) << "closeFile";
        return dir_.read("numbers.out");
    }

    testing_support::TempFolder dir_{testing_support::asWorkingFolder};
};

// What a read gives at the end of the input: 0 and no code. A token "0" gives the same, so only
// its place in the list tells the two apart.
constexpr Read end{0};
// A token that is not a valid number gives the value 0 along with code 106.
Read invalid() { return {0, 106}; }

TEST_F(NumberFileTest, TokenForms) {
    // The prefixes choose the base: $1F is 16 + 15 = 31, 0x10 is 16, %101 is 4 + 1 = 5, and &17 is
    // octal, 8 + 7 = 15. Leading zeros alone do not, so 007 is decimal 7.
    expectReads("$1F 0x10 %101 &17 -7 +7 007", {{31}, {16}, {5}, {15}, {-7}, {7}, {7}, end, end});
    // Hexadecimal digits may fill all 32 bits and are then taken as signed, so $FFFFFFFF is -1. A
    // decimal must fit the signed range.
    expectReads("-2147483648 $FFFFFFFF 2147483647", {{INT32_MIN}, {-1}, {2147483647}, end});
    expectReads("999999999 1000000000 0000000001 000000000 9", {{999999999}, {1000000000}, {1}, {0}, {9}, end});
}

TEST_F(NumberFileTest, InvalidTokenGives106AndIsConsumed) {
    // 2147483648 is one above the largest value; "-", "$" and "0x" have no digits after the sign
    // or prefix.
    for (const std::string token : {"12abc", "1,2", "1.5", "-", "$", "2147483648", "0x", "--1", "12\x7f"}) {
        // Reading 9 next shows that the whole bad token was consumed, not just the part before the
        // byte that spoiled it.
        expectReads(token + " 9", {invalid(), {9}, end}, token);
        expectReads("4\r\n" + token + "\r\n", {{4}, invalid(), end}, token);
    }
}

TEST_F(NumberFileTest, EveryBlankByteSeparatesTokens) {
    // Tokens 0 to 31, each after one of the blanks 0 to 32 but 26.
    std::string content;
    std::vector<Read> expected;
    int token = 0;
    for (int byte = 0; byte <= 32; ++byte) {
        // Byte 26 ends the input instead of separating tokens. Without it 32 of the 33 byte values
        // remain, which gives the tokens 0 to 31.
        if (byte == 26) continue;
        content += static_cast<char>(byte);
        content += std::to_string(token);
        expected.push_back({token++});
    }
    expected.push_back(end);
    expectReads(content, expected);
}

TEST_F(NumberFileTest, BlankRunsOfEveryKindAcrossBlocks) {
    // The s suffix keeps the NUL: "\0"s is a string of one byte, while a plain literal would
    // convert to an empty one and the loop below would never end.
    for (const std::string& separator : {"\r\n"s, "\n"s, "\r"s, "\n\r"s, "\t"s, " "s, "\0"s, "\r\n\t \x1f"s}) {
        std::string run;
        while (run.size() <= 300) run += separator;
        // Each run is longer than 300 bytes, more than a block of 256, so skipping blanks has to
        // go on into a newly fetched block.
        expectReads("1" + run + "2" + separator + "-3" + run, {{1}, {2}, {-3}, end, end},
                    "separator of length " + std::to_string(separator.size()));
    }
}

TEST_F(NumberFileTest, TokensAcrossBlockBoundaries) {
    // The token of 7 bytes starts at each offset around the ends of the
    // first and second blocks.
    for (std::size_t offset : {0, 248, 249, 250, 252, 255, 256, 257, 505, 511, 512}) {
        const std::string lead(offset, offset % 2 ? '\n' : ' ');
        // At offset 249 the seven digits fill bytes 249 to 255 and end exactly with the block; at
        // 250 the last digit is alone in the next one.
        expectReads(lead + "1234567\r\n89", {{1234567}, {89}, end}, "offset " + std::to_string(offset));
        expectReads(lead + "123456789 1234567890\r\n", {{123456789}, {1234567890}, end},
                    "nine and ten digits at offset " + std::to_string(offset));
    }
}

TEST_F(NumberFileTest, EndOfInputGivesZeroWithoutError) {
    // Reading on past the end stays harmless: every further read gives 0 again and sets no code.
    expectReads("", {end, end, end});
    std::string blanksOnly;
    while (blanksOnly.size() < 600) blanksOnly += " \t\r\n\0\x1f"s;
    // These 600 bytes of blanks span three blocks, and skipping them must end at the end of the
    // file.
    expectReads(blanksOnly, {end, end, end});
    // The mark 26 ends the input wherever it stands, and is never passed.
    expectReads(
        "1 2\x1a"
        "3 4",
        {{1}, {2}, end, end});
    expectReads("12\x1a", {{12}, end, end});
    expectReads(
        "\x1a"
        "5",
        {end, end});
    // The mark is byte 300, so it is met in the second block, after the first was skipped as
    // blanks.
    expectReads(std::string(300, ' ') +
                    "\x1a"
                    "5",
                {end, end});
    // Consuming a bad token stops at the mark too, so the 5 behind it is never read.
    expectReads(
        "1x\x1a"
        "5",
        {invalid(), end});
}

TEST_F(NumberFileTest, TokenLimitSplitsLongRuns) {
    // A token takes at most 255 bytes, and the rest of the run starts a new one. Here the first is
    // 255 zeros, and the 44 zeros left with the 5 make the second.
    expectReads(std::string(299, '0') + "5", {{0}, {5}, end});
    // The limit falls between the last two digits: 254 zeros and the 1 are one token, the 2 is the
    // next.
    expectReads(std::string(254, '0') + "12", {{1}, {2}, end});
    // Exactly 255 bytes, so the run stays whole.
    expectReads(std::string(253, '0') + "12", {{12}, end});
    // Blanks in front of a token do not count towards its 255 bytes.
    expectReads(std::string(100, '\n') + std::string(254, '0') + "12", {{1}, {2}, end});
    // The first 255 digits are too large a number and give 106, yet the 7 behind them is still
    // read as its own token.
    expectReads(std::string(255, '9') + "7", {invalid(), {7}, end});
}

TEST_F(NumberFileTest, SixteenBitCallersKeepTheLowBits) {
    dir_.write("numbers.in", "40000 70000 -40000 65535 32768");
    taskio::TaskFile file;
    taskio::bindFile(file, "numbers.in");
    taskio::openInput(file);
    std::vector<std::int16_t> stored;
    for (int i = 0; i < 5; ++i) stored.push_back(static_cast<std::int16_t>(taskio::readInteger(file)));
    EXPECT_EQ(takeCode(), 0);
    // The cast keeps the low 16 bits: 40000 - 65536 = -25536, 70000 - 65536 = 4464, and -40000 +
    // 65536 = 25536. The reads themselves leave no code, as all five values fit 32 bits.
    EXPECT_EQ(stored, (std::vector<std::int16_t>{-25536, 4464, 25536, -1, -32768}));
    taskio::closeFile(file);
}

TEST_F(NumberFileTest, StateErrors) {
    dir_.write("numbers.in", "5 6");

    // A file never bound gives the same code as one that is bound but closed.
    taskio::TaskFile unbound;
    EXPECT_EQ(taskio::readInteger(unbound), 0);
    EXPECT_EQ(takeCode(), 103);

    taskio::TaskFile file;
    taskio::bindFile(file, "numbers.in");
    EXPECT_EQ(taskio::readInteger(file), 0);
    EXPECT_EQ(takeCode(), 103) << "readInteger, closed";
    taskio::writeInteger(0, file, 1);
    EXPECT_EQ(takeCode(), 103) << "writeInteger, closed";
    taskio::writeReal(10, 0, file, 1.0);
    EXPECT_EQ(takeCode(), 103) << "writeReal, closed";
    taskio::writeReal(file, 1.0);
    EXPECT_EQ(takeCode(), 103) << "writeReal default, closed";

    // Open for reading: writes fail with 105, nothing is written, and the
    // input is still read from its start.
    taskio::openInput(file);
    ASSERT_EQ(takeCode(), 0);
    taskio::writeInteger(0, file, 1);
    EXPECT_EQ(takeCode(), 105) << "writeInteger, open for reading";
    taskio::writeReal(10, 0, file, 1.0);
    EXPECT_EQ(takeCode(), 105) << "writeReal, open for reading";
    taskio::writeReal(file, 1.0);
    EXPECT_EQ(takeCode(), 105) << "writeReal default, open for reading";
    // Still the first number, so the refused writes did not move the reading position.
    EXPECT_EQ(taskio::readInteger(file), 5);
    taskio::closeFile(file);
    EXPECT_EQ(takeCode(), 0);
    EXPECT_EQ(dir_.read("numbers.in"), "5 6");

    // Closed again after closeFile.
    EXPECT_EQ(taskio::readInteger(file), 0);
    EXPECT_EQ(takeCode(), 103) << "readInteger after closeFile";

    // Open for writing: readInteger fails with 104, and the output goes on.
    const std::string bytes = written([](taskio::TaskFile& out) {
        taskio::writeInteger(0, out, 12);
        EXPECT_EQ(taskio::readInteger(out), 0);
        EXPECT_EQ(takeCode(), 104) << "readInteger, open for writing";
        // Width 3 puts one blank before 34, and it follows 12 directly, so the refused read
        // between them left no trace in the output.
        taskio::writeInteger(3, out, 34);
    });
    EXPECT_EQ(bytes, "12 34");
}

TEST_F(NumberFileTest, WriteIntegerTexts) {
    // The width is a minimum and the sign counts in it: -5 in width 5 gets three blanks. A text
    // that is longer is never cut, and zero or negative widths, down to INT32_MIN, add nothing.
    struct Row {
        std::int32_t width;
        std::int32_t value;
        std::string text;
    } rows[] = {
        {0, -5, "-5"},
        {5, -5, "   -5"},
        {3, 12345, "12345"},
        {5, 12345, "12345"},
        {6, 12345, " 12345"},
        {0, 0, "0"},
        {1, 0, "0"},
        {-7, 42, "42"},
        {INT32_MIN, 42, "42"},
        {0, INT32_MIN, "-2147483648"},
        {12, INT32_MIN, " -2147483648"},
        {0, INT32_MAX, "2147483647"},
        {0, static_cast<std::int16_t>(-25536), "-25536"},
        {300, 7, std::string(299, ' ') + "7"},
    };
    std::string expected;
    for (const Row& row : rows) expected += row.text;
    // All the texts go into one file first, to show that they follow each other without
    // separators; the row of width 300 alone is longer than a 256-byte block.
    const std::string bytes = written([&](taskio::TaskFile& out) {
        for (const Row& row : rows) {
            taskio::writeInteger(row.width, out, row.value);
            EXPECT_EQ(takeCode(), 0) << row.text;
        }
    });
    EXPECT_EQ(bytes, expected);

    // Each text alone, so that a wrong one is named.
    for (const Row& row : rows)
        EXPECT_EQ(written([&](taskio::TaskFile& out) { taskio::writeInteger(row.width, out, row.value); }), row.text)
            << "width " << row.width << ", value " << row.value;
}

TEST_F(NumberFileTest, WriteRealPadsToWideWidths) {
    // Width 256 is 255 blanks and the digit, as long as one whole block; the next case needs
    // several blocks.
    EXPECT_EQ(written([](taskio::TaskFile& out) { taskio::writeReal(256, 0, out, 7.0); }), std::string(255, ' ') + "7");
    EXPECT_EQ(written([](taskio::TaskFile& out) { taskio::writeReal(1000, 0, out, 7.0); }),
              std::string(999, ' ') + "7");
    // With no decimals 1.414... is rounded to 1, and nine blanks fill the width of 10.
    EXPECT_EQ(written([](taskio::TaskFile& out) { taskio::writeReal(10, 0, out, taskio::squareRoot(2)); }),
              "         1");
    // The default form brings its own leading blank, but -5 and 181 add none, so they run together
    // as -5181. The width of 1 is too small for the three digits of 181, which are all written.
    EXPECT_EQ(written([](taskio::TaskFile& out) {
                  taskio::writeReal(out, taskio::squareRoot(2));
                  taskio::writeInteger(0, out, -5);
                  taskio::writeReal(1, 0, out, 181.01657382681842);
              }),
              " 1.41421356237310E+000-5181");
}

}  // namespace
