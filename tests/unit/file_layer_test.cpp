// The task-file layer on the platform beneath, the same on every platform:
// the state errors of opening and closing, and the buffer rule as the reads
// and writes the layer asks for, with a write failed or cut short
// (layer_calls.h; each platform's folder traces its own calls).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer_calls.h"
#include "lines.h"
#include "numbers.h"
#include "pending_code.h"
#include "short_texts.h"
#include "temp_folder.h"

using taskio::TaskFile;
using testing_support::asWorkingFolder;
using testing_support::TempFolder;

namespace {

using testing_support::takeCode;

using testing_support::textOf;

class FileLayerCalls : public ::testing::Test {
protected:
    void SetUp() override { taskio::pendingIoError = 0; }
    void TearDown() override { taskio::pendingIoError = 0; }

    layer_calls::Traced calls;
    TempFolder dir{asWorkingFolder};
};

TEST_F(FileLayerCalls, StateErrorsOfOpenAndClose) {
    TaskFile neverBound;
    taskio::openInput(neverBound);
    EXPECT_EQ(takeCode(), 102);
    taskio::openOutput(neverBound);
    EXPECT_EQ(takeCode(), 102);

    TaskFile file;
    taskio::bindFile(file, "out.txt");
    taskio::closeFile(file);
    EXPECT_EQ(takeCode(), 103);
    taskio::openOutput(file);
    taskio::closeFile(file);
    EXPECT_EQ(taskio::pendingIoError, 0);
    taskio::closeFile(file);
    EXPECT_EQ(taskio::pendingIoError, 103);
}

TEST_F(FileLayerCalls, OpeningAnOpenFileClosesItFirst) {
    dir.write("in.txt", "11 22");
    TaskFile file;
    taskio::bindFile(file, "in.txt");
    taskio::openInput(file);
    EXPECT_EQ(taskio::readInteger(file), 11);
    taskio::openInput(file);  // a second open: it is closed, so the lock is free again
    EXPECT_EQ(taskio::pendingIoError, 0);
    EXPECT_EQ(taskio::readInteger(file), 11);

    TaskFile out;
    taskio::bindFile(out, "out.txt");
    taskio::openOutput(out);
    taskio::writeText(0, out, textOf("first"));
    taskio::openOutput(out);  // the pending bytes are passed on, then the file is emptied
    taskio::writeText(0, out, textOf("second"));
    taskio::closeFile(out);
    EXPECT_EQ(taskio::pendingIoError, 0);
    EXPECT_EQ(calls.writeSizes, (std::vector<std::size_t>{5, 6}));
    EXPECT_EQ(dir.read("out.txt"), "second");
}

TEST_F(FileLayerCalls, InputIsFetchedInBlocksOf256) {
    std::string bytes(700, ' ');
    bytes += "42";
    dir.write("in.txt", bytes);
    TaskFile file;
    taskio::bindFile(file, "in.txt");
    taskio::openInput(file);
    EXPECT_EQ(taskio::readInteger(file), 42);
    EXPECT_EQ(taskio::readInteger(file), 0);
    EXPECT_EQ(taskio::readInteger(file), 0);
    EXPECT_EQ(taskio::pendingIoError, 0);
    // Three full blocks, the one that finds the end, and nothing after it.
    EXPECT_EQ(calls.readSizes, (std::vector<std::size_t>{256, 256, 256, 256}));
}

TEST_F(FileLayerCalls, OutputReachesADiskFileInWholeBlocksAndTheTailAtClose) {
    struct Row {
        std::vector<int> operationSizes;
        std::vector<std::size_t> whileWriting;
        std::vector<std::size_t> atClose;
    } rows[] = {
        {{1000}, {256, 256, 256}, {232}},
        {{256}, {}, {256}},      // an exactly full buffer waits
        {{256, 1}, {256}, {1}},  // until the next byte arrives
        {{200, 100, 300}, {256, 256}, {88}},
        {{0}, {}, {1}},
    };
    for (const auto& row : rows) {
        calls.writeSizes.clear();
        TaskFile file;
        taskio::bindFile(file, "out.txt");
        taskio::openOutput(file);
        std::string expected;
        for (int size : row.operationSizes) {
            taskio::writeInteger(size, file, 7);
            expected += std::string(size > 1 ? size - 1 : 0, ' ') + "7";
        }
        EXPECT_EQ(calls.writeSizes, row.whileWriting);
        calls.writeSizes.clear();
        taskio::closeFile(file);
        EXPECT_EQ(calls.writeSizes, row.atClose);
        EXPECT_EQ(taskio::pendingIoError, 0);
        EXPECT_EQ(dir.read("out.txt"), expected);
    }
}

TEST_F(FileLayerCalls, ShortWritesAtEveryBufferPositionStillPassOnWholeBlocks) {
    // Texts of 0 to 17 bytes, integers of 1 to 11 and line ends, in a mix
    // that brings every position of the buffer near its end, where a write
    // must not leave it exactly full until more bytes come.
    TaskFile file;
    taskio::bindFile(file, "out.txt");
    taskio::openOutput(file);
    std::string expected;
    for (int i = 0; i < 400; ++i) {
        const std::string text = std::string("0123456789abcdefgh").substr(0, static_cast<std::size_t>(i % 18));
        taskio::writeText(0, file, textOf(text));
        const std::int32_t value = (i % 3 == 0 ? -1 : 1) * (i * 7919 % 2000000000);
        taskio::writeInteger(0, file, value);
        taskio::writeLineEnd(file);
        expected += text + std::to_string(value) + "\r\n";
    }
    ASSERT_EQ(taskio::pendingIoError, 0);
    const std::size_t blocks = expected.size() / 256;
    EXPECT_EQ(calls.writeSizes, std::vector<std::size_t>(blocks, 256));
    calls.writeSizes.clear();
    taskio::closeFile(file);
    EXPECT_EQ(calls.writeSizes, (std::vector<std::size_t>{expected.size() - 256 * blocks}));
    EXPECT_EQ(dir.read("out.txt"), expected);
}

TEST_F(FileLayerCalls, FailedOrShortWritesLeave101) {
    for (bool shortWrite : {false, true}) {
        calls.writeSizes.clear();
        calls.failWrite = 1;
        // whatever the error, a failed write is a disk write error
        calls.fault = shortWrite ? layer_calls::WriteFault::shortWrite : layer_calls::WriteFault::ioError;
        TaskFile file;
        taskio::bindFile(file, "out.txt");
        taskio::openOutput(file);
        taskio::writeText(0, file, textOf("ten bytes!"));
        EXPECT_EQ(taskio::pendingIoError, 0);
        taskio::closeFile(file);
        EXPECT_EQ(taskio::pendingIoError, 101) << (shortWrite ? "short write" : "failed write");
        EXPECT_EQ(file.state, taskio::FileState::closed);
        taskio::pendingIoError = 0;
    }
    // A block passed on while writing fails the write operation itself.
    calls.writeSizes.clear();
    calls.failWrite = 1;
    calls.fault = layer_calls::WriteFault::diskFull;
    TaskFile file;
    taskio::bindFile(file, "out.txt");
    taskio::openOutput(file);
    taskio::writeInteger(600, file, 1);
    EXPECT_EQ(taskio::pendingIoError, 101);
    EXPECT_EQ(calls.writeSizes, (std::vector<std::size_t>{256})) << "nothing more is passed on after a failure";
}

}  // namespace
