// The task-file layer against the operating system: opening, the buffer rule
// and failures, with system calls swapped in the platform's table.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lines.h"
#include "numbers.h"
#include "pending_code.h"
#include "platform/platform.h"
#include "platform/posix/system_calls.h"
#include "short_texts.h"
#include "temp_folder.h"

using taskio::ShortText;
using taskio::TaskFile;
using taskio::platform::posix::systemCalls;
using testing_support::asWorkingFolder;
using testing_support::TempFolder;

namespace {

using testing_support::takeCode;

using testing_support::stringOf;
using testing_support::textOf;

// Restores the real system calls when a test has swapped some.
struct SwappedCalls {
    taskio::platform::posix::SystemCalls saved = systemCalls;
    ~SwappedCalls() { systemCalls = saved; }
};

// What the swapped read and write saw, and which call is to fail.
struct Trace {
    std::vector<std::size_t> readSizes;
    std::vector<std::size_t> writeSizes;
    int failCall = 0;  // 1-based; 0 for none
    int failErrno = 0;
    bool shortWrite = false;
} trace;

ssize_t tracedRead(int fd, void* into, size_t size) {
    trace.readSizes.push_back(size);
    if (static_cast<int>(trace.readSizes.size()) == trace.failCall) {
        errno = trace.failErrno;
        return -1;
    }
    return ::read(fd, into, size);
}

ssize_t tracedWrite(int fd, const void* from, size_t size) {
    trace.writeSizes.push_back(size);
    if (static_cast<int>(trace.writeSizes.size()) == trace.failCall) {
        if (trace.shortWrite) return ::write(fd, from, size / 2);
        errno = trace.failErrno;
        return -1;
    }
    return ::write(fd, from, size);
}

class FileLayer : public ::testing::Test {
protected:
    void SetUp() override {
        trace = Trace{};
        systemCalls.read = tracedRead;
        systemCalls.write = tracedWrite;
        taskio::pendingIoError = 0;
    }
    void TearDown() override { taskio::pendingIoError = 0; }

    SwappedCalls swapped;
    TempFolder dir{asWorkingFolder};
};

// Where a run's call fails with an errno: the open of its input, a read
// of it, or the open that creates its output.
enum class FailingCall { openInput, readInput, createOutput };

// Swapped in for open or read: fails with the errno the child is to see.
int failingErrno = 0;
int failedOpen(const char*, int, mode_t) {
    errno = failingErrno;
    return -1;
}
ssize_t failedRead(int, void*, size_t) {
    errno = failingErrno;
    return -1;
}

// How a run ended: its exit status, or -1 when it did not exit, and what it
// wrote on standard output.
struct RunEnd {
    int status = -1;
    std::string out;
};

// A run in a child process whose call fails with the errno, each operation
// checked at once as a program checks it, with standard output on a pipe.
RunEnd runWithFailing(FailingCall call, int error) {
    int output[2];
    if (::pipe(output) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::close(output[0]);
        ::close(output[1]);
        failingErrno = error;
        TaskFile file;
        if (call == FailingCall::createOutput) {
            systemCalls.open = failedOpen;
            taskio::bindFile(file, "out.txt");
            taskio::openOutput(file);
        } else {
            if (call == FailingCall::openInput) systemCalls.open = failedOpen;
            if (call == FailingCall::readInput) systemCalls.read = failedRead;
            taskio::bindFile(file, "in.txt");
            taskio::openInput(file);
            taskio::checkIo();
            ShortText line;
            taskio::readLine(file, line);
        }
        taskio::checkIo();
        ::_exit(0);  // only when no call failed
    }
    ::close(output[1]);
    RunEnd end;
    char block[256];
    for (ssize_t n; (n = ::read(output[0], block, sizeof block)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        end.out.append(block, static_cast<std::size_t>(n));
    }
    ::close(output[0]);
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) end.status = WEXITSTATUS(status);
    return end;
}

TEST(FailedCalls, EndTheRunWithTheCodeOfTheirErrno) {
    TempFolder dir{asWorkingFolder};
    dir.write("in.txt", "a line\r\n");
    const struct {
        int error;
        int inputCode, outputCode;  // reading; creating, where a missing name is a missing directory
    } rows[] = {
        {ENOENT, 2, 3},
        {ENOTDIR, 3, 3},
        {EMFILE, 4, 4},
        {ENFILE, 4, 4},
        {EACCES, 5, 5},
        {EPERM, 5, 5},
        {EEXIST, 5, 5},
        {ETXTBSY, 5, 5},
        {EISDIR, 5, 5},
        {EWOULDBLOCK, 5, 5},
        {EBADF, 6, 6},
        {ENOSPC, 101, 101},
        {EDQUOT, 101, 101},
        {EROFS, 150, 150},
        {ENXIO, 152, 152},
        {ENODEV, 152, 152},
        {EIO, 161, 161},
        {EINVAL, 22, 22},
        {ENAMETOOLONG, 36, 36},
        {ELOOP, 40, 40},
        // An errno whose low byte is 0 must not read as success.
        {256, 255, 255},
    };
    const struct {
        FailingCall call;
        const char* name;
    } calls[] = {{FailingCall::openInput, "the input's open"},
                 {FailingCall::readInput, "the input's read"},
                 {FailingCall::createOutput, "the output's open"}};
    for (const auto& row : rows) {
        for (const auto& [call, name] : calls) {
            const int code = call == FailingCall::createOutput ? row.outputCode : row.inputCode;
            const std::string what = std::string(name) + " failing with errno " + std::to_string(row.error);
            const RunEnd end = runWithFailing(call, row.error);
            EXPECT_EQ(end.status, code) << what;
            const std::string first = "Runtime error " + std::to_string(code) + " at $";
            EXPECT_EQ(end.out.compare(0, first.size(), first), 0) << what << ": \"" << end.out << "\"";
            EXPECT_EQ(std::count(end.out.begin(), end.out.end(), '\n'), 4) << what << ": four report lines";
        }
    }
    EXPECT_FALSE(dir.exists("out.txt")) << "a failed open made the output";
}

TEST_F(FileLayer, OpenFailuresLeaveTheirCodesAndTheFileClosed) {
    dir.write("plain", "x");
    mkdir("folder", 0755);
    const struct {
        const char* name;
        bool output;
        std::uint16_t code;
    } rows[] = {
        {"missing", false, 2},    {"nowhere/file", false, 2}, {"nowhere/file", true, 3},
        {"plain/file", false, 3}, {"folder", false, 5},       {"folder", true, 5},
    };
    for (const auto& row : rows) {
        TaskFile file;
        taskio::bindFile(file, textOf(row.name));
        row.output ? taskio::openOutput(file) : taskio::openInput(file);
        EXPECT_EQ(taskio::pendingIoError, row.code) << row.name << (row.output ? " for output" : " for input");
        EXPECT_EQ(file.state, taskio::FileState::closed);
        taskio::pendingIoError = 0;
    }
}

TEST_F(FileLayer, AFileHeldElsewhereIsRefusedAndLeftAsItWas) {
    dir.write("held.txt", "precious");
    int holder = ::open("held.txt", O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    for (bool output : {false, true}) {
        TaskFile file;
        taskio::bindFile(file, "held.txt");
        output ? taskio::openOutput(file) : taskio::openInput(file);
        EXPECT_EQ(takeCode(), 5);
    }
    ::close(holder);
    EXPECT_EQ(dir.read("held.txt"), "precious");
}

TEST_F(FileLayer, ADeviceHeldElsewhereIsStillOpened) {
    // Every program that writes to /dev/null opens the same device, so a
    // lock on it must not turn one run away because another is running.
    int holder = ::open("/dev/null", O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    ASSERT_EQ(::symlink("/dev/null", "device"), 0);
    for (bool output : {false, true}) {
        TaskFile file;
        taskio::bindFile(file, "device");
        output ? taskio::openOutput(file) : taskio::openInput(file);
        EXPECT_EQ(taskio::pendingIoError, 0) << (output ? "for output" : "for input");
        EXPECT_EQ(file.device, output);
        taskio::pendingIoError = 0;
        taskio::closeFile(file);
    }
    ::close(holder);
}

TEST_F(FileLayer, ACharacterDeviceGetsItsBytesAtTheEndOfEveryWriteOperation) {
    ASSERT_EQ(::symlink("/dev/null", "out.txt"), 0);
    TaskFile file;
    taskio::bindFile(file, "out.txt");
    taskio::openOutput(file);
    EXPECT_TRUE(file.device);
    taskio::writeText(0, file, textOf("abc"));
    taskio::writeLineEnd(file);
    taskio::writeInteger(300, file, 1);
    taskio::writeText(0, file, textOf(""));
    taskio::writeReal(file, 2.0);
    taskio::closeFile(file);
    EXPECT_EQ(taskio::pendingIoError, 0);
    EXPECT_EQ(trace.writeSizes, (std::vector<std::size_t>{3, 2, 256, 44, 22}));
}

TEST_F(FileLayer, AFailedReadLeavesTheMappedCode) {
    dir.write("in.txt", std::string(300, '1') + "\n");
    dir.write("number.txt", std::string(252, ' ') + "123456");
    const struct {
        int error;
        std::uint16_t code;
    } rows[] = {{EIO, 161}, {EBADF, 6}};
    for (const auto& row : rows) {
        trace.readSizes.clear();
        trace.failCall = 2;
        trace.failErrno = row.error;
        TaskFile file;
        taskio::bindFile(file, "in.txt");
        taskio::openInput(file);
        ShortText line;
        taskio::readLine(file, line);  // the first block is enough for 255 bytes
        EXPECT_EQ(taskio::pendingIoError, 0);
        taskio::skipLine(file);  // the rest needs the second block
        EXPECT_EQ(takeCode(), row.code);

        taskio::closeFile(file);
        trace.readSizes.clear();
        taskio::bindFile(file, "number.txt");
        taskio::openInput(file);
        taskio::readInteger(file);  // the token spans both blocks
        EXPECT_EQ(takeCode(), row.code) << "a failed read inside a token is not an invalid number";
        taskio::closeFile(file);
    }
}

}  // namespace
