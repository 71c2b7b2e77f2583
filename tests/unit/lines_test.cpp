/*
 * Checks reading, skipping and writing of lines through real files in a temporary working folder.
 * Input cases are table rows: runReads plays a string of step letters on a file and returns what
 * was read, which is compared with the row's list. Output cases write a file, close it and compare
 * its bytes. The last test calls each line operation on files in the wrong state and checks the
 * code left in pendingIoError.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lines.h"
#include "numbers.h"
#include "pending_code.h"
#include "short_texts.h"
#include "temp_folder.h"

using taskio::ShortText;
using taskio::TaskFile;
using testing_support::asWorkingFolder;
using testing_support::TempFolder;

namespace {

using testing_support::takeCode;

using testing_support::stringOf;
using testing_support::textOf;

// Runs a sequence of reads on a file of the given bytes: 'L' is readLine
// (its text is recorded), 'S' is skipLine, 'I' is readInteger (recorded in
// decimal). No step may leave an error.
std::vector<std::string> runReads(const std::string& bytes, const std::string& steps) {
    TempFolder dir{asWorkingFolder};
    dir.write("in.txt", bytes);
    TaskFile file;
    taskio::bindFile(file, "in.txt");
    taskio::openInput(file);
    EXPECT_EQ(taskio::pendingIoError, 0);
    std::vector<std::string> seen;
    for (char step : steps) {
        if (step == 'L') {
            ShortText line;
            taskio::readLine(file, line);
            seen.push_back(stringOf(line));
        } else if (step == 'S') {
            taskio::skipLine(file);
        } else {
            seen.push_back(std::to_string(taskio::readInteger(file)));
        }
        // Taking the code also clears it, so a failure is reported at the step that caused it and
        // not again at later ones.
        EXPECT_EQ(takeCode(), 0) << "after step " << step;
    }
    taskio::closeFile(file);
    return seen;
}

struct ReadRow {
    const char* what;
    std::string bytes;
    std::string steps;
    std::vector<std::string> expected;
};

// readLine stops in front of a line end and leaves it there; skipLine is what passes it. So most
// rows pair L with S, and a second L without an S gives an empty text.
TEST(LineInput, SplitsAtEveryLineEndAndKeepsAtMost255Bytes) {
    // Longer than the 255 bytes a ShortText holds: the first readLine takes 255, and the 45 left
    // go to a second readLine or are dropped by skipLine.
    const std::string x300(300, 'x');
    // With 254 bytes in front, the first CR of the block boundary row is byte 254 and the second
    // is byte 255, the last of a 256-byte block. Its LF opens the next block, and the two must
    // still count as one line end, giving an empty line and then z.
    const std::string block(254, 'b');
    const ReadRow rows[] = {
        {"CR LF", "ab\r\ncd\r\n", "LSLSLS", {"ab", "cd", ""}},
        {"LF alone", "ab\ncd\n", "LSLSLS", {"ab", "cd", ""}},
        {"CR alone", "ab\rcd\r", "LSLSLS", {"ab", "cd", ""}},
        {"LF CR is two line ends", "ab\n\rcd", "LSLSLS", {"ab", "", "cd"}},
        {"readLine does not move at a line end", "ab\ncd", "LLLSL", {"ab", "", "", "cd"}},
        {"last line without line end, then past the end", "ab\ncd", "LSLSLSLS", {"ab", "cd", "", ""}},
        {"empty file", "", "LSLSL", {"", "", ""}},
        {"300 bytes: skipLine drops the rest", x300 + "\r\nnext", "LSL", {std::string(255, 'x'), "next"}},
        {"300 bytes: readLine takes the rest",
         x300 + "\r\nnext",
         "LLSL",
         {std::string(255, 'x'), std::string(45, 'x'), "next"}},
        {"byte 26 ends a line and every later read",
         "ab\x1A"
         "cd\nef\n",
         "LSLSL",
         {"ab", "", ""}},
        {"byte 26 after CR is not consumed", "ab\r\x1A\ncd", "LSLSL", {"ab", "", ""}},
        {"TAB and NUL are line content", std::string("a\tb\0c\n", 6), "L", {std::string("a\tb\0c", 5)}},
        {"bytes above 127 are line content", "\xFF\x80z\n", "L", {"\xFF\x80z"}},
        {"CR LF split across a block boundary", block + "\r\r\nz", "LSLSL", {block, "", "z"}},
        {"a line across a block boundary",
         std::string(200, 'a') + std::string(100, 'b') + "\n",
         "L",
         {std::string(200, 'a') + std::string(55, 'b')}},
        {"skipLine across several blocks", std::string(600, 'q') + "\r\nz", "SL", {"z"}},
        {"skipLine stops at a mark in a later block", std::string(300, 'q') + "\x1A\nz", "SLSL", {"", ""}},
        {"a line end found only at the end of a block",
         std::string(255, 'a') + "\r" + "\n" + "z",
         "LSL",
         {std::string(255, 'a'), "z"}},
        {"number then skipLine", "3 words\r\nline\r\n", "ISL", {"3", "line"}},
        {"number without skipLine leaves the rest of its line", "3\r\nline\r\n", "IL", {"3", ""}},
        {"number followed by words without skipLine", "3 words\r\n", "IL", {"3", " words"}},
    };
    for (const auto& row : rows) EXPECT_EQ(runReads(row.bytes, row.steps), row.expected) << row.what;
}

// After the first read the file stands before the CR, so the other three reads find nothing and
// "second" is never reached. A loop over lines has to call skipLine as well.
TEST(LineInput, LoopOfReadLineWithoutSkipYieldsTheLineOnce) {
    EXPECT_EQ(runReads("first line\r\nsecond\r\n", "LLLL"), (std::vector<std::string>{"first line", "", "", ""}));
}

// The width is a minimum: "ab" in 5 gets three blanks, "long" in 1 is written whole, and a width
// of zero or less adds no blanks. An empty text at width 0 writes nothing.
TEST(TextOutput, WritesTextsRightAlignedAndCrLfLineEnds) {
    TempFolder dir{asWorkingFolder};
    TaskFile file;
    taskio::bindFile(file, "out.txt");
    taskio::openOutput(file);
    taskio::writeText(0, file, textOf(""));
    taskio::writeText(0, file, textOf("12"));
    taskio::writeLineEnd(file);
    taskio::writeText(5, file, textOf("ab"));
    taskio::writeText(1, file, textOf("long"));
    taskio::writeText(-3, file, textOf("n"));
    taskio::writeLineEnd(file);
    taskio::closeFile(file);
    // Looked at after closeFile, since the last bytes are passed on only then.
    EXPECT_EQ(taskio::pendingIoError, 0);
    EXPECT_EQ(dir.read("out.txt"), "12\r\n   ablongn\r\n");
}

TEST(LineOperations, RefuseFilesInTheWrongState) {
    TempFolder dir{asWorkingFolder};
    dir.write("in.txt", "data\n");
    // One file for each state: bound but not opened, open for reading, and open for writing.
    TaskFile closed, reading, writing;
    taskio::bindFile(closed, "in.txt");
    taskio::bindFile(reading, "in.txt");
    taskio::bindFile(writing, "out.txt");
    taskio::openInput(reading);
    taskio::openOutput(writing);
    ASSERT_EQ(taskio::pendingIoError, 0);

    // Not empty at the start, so the length check after the loop shows that a refused readLine
    // clears its destination.
    ShortText line = textOf("stale");
    // Lambdas without captures convert to plain function pointers, so operations with different
    // parameters share one signature. The codes are 103 for a file that is not open, 104 for
    // reading from one open for writing, and 105 for writing to one open for reading.
    struct Row {
        const char* what;
        void (*operation)(TaskFile&, ShortText&);
        TaskFile* file;
        std::uint16_t code;
    } rows[] = {
        {"readLine closed", [](TaskFile& f, ShortText& t) { taskio::readLine(f, t); }, &closed, 103},
        {"readLine writing", [](TaskFile& f, ShortText& t) { taskio::readLine(f, t); }, &writing, 104},
        {"skipLine closed", [](TaskFile& f, ShortText&) { taskio::skipLine(f); }, &closed, 103},
        {"skipLine writing", [](TaskFile& f, ShortText&) { taskio::skipLine(f); }, &writing, 104},
        {"writeText closed", [](TaskFile& f, ShortText& t) { taskio::writeText(0, f, t); }, &closed, 103},
        {"writeText reading", [](TaskFile& f, ShortText& t) { taskio::writeText(0, f, t); }, &reading, 105},
        {"writeLineEnd closed", [](TaskFile& f, ShortText&) { taskio::writeLineEnd(f); }, &closed, 103},
        {"writeLineEnd reading", [](TaskFile& f, ShortText&) { taskio::writeLineEnd(f); }, &reading, 105},
    };
    for (const auto& row : rows) {
        row.operation(*row.file, line);
        EXPECT_EQ(takeCode(), row.code) << row.what;
    }
    EXPECT_EQ(line.length, 0) << "a refused readLine leaves the destination empty";
    // Closing passes on any bytes still buffered, so an empty out.txt proves that the refused
    // calls buffered none.
    taskio::closeFile(writing);
    taskio::closeFile(reading);  // a file held open may not be read by others
    EXPECT_EQ(dir.read("out.txt"), "") << "nothing was written by the refused operations";
    EXPECT_EQ(dir.read("in.txt"), "data\n");
}

}  // namespace
