// The task-file layer on Win32: the codes failed calls leave, the mapping of
// exceptions, the arguments of CreateFileA, share mode 0, the broken pipe
// that ends an input, and a failed or short WriteFile cut back, with system
// calls swapped in the platform's table.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lines.h"
#include "numbers.h"
#include "platform/platform.h"
#include "platform/win32/system_calls.h"
#include "short_texts.h"
#include "temp_folder.h"

using taskio::TaskFile;
using taskio::platform::win32::systemCalls;
using testing_support::asWorkingFolder;
using testing_support::TempFolder;
using testing_support::textOf;

namespace {

// Restores the real system calls when a test has swapped some.
struct SwappedCalls {
    // Copied as the object is made, so the object must exist before the first entry is swapped.
    // The destructor puts back the whole table, whichever entries a test changed.
    taskio::platform::win32::SystemCalls saved = systemCalls;
    ~SwappedCalls() { systemCalls = saved; }
};

// What the swapped calls saw, and which call is to fail with which error.
struct Trace {
    // The arguments of one createFile call as the layer passed them. The path is copied, so it can
    // be compared after the caller's text is gone.
    struct Open {
        std::string path;
        DWORD access, share, disposition, attributes;
        bool inheritable;
    };
    std::vector<Open> opens;
    std::vector<DWORD> writeSizes;
    int reads = 0;
    int closes = 0;
    // The 1-based number of the call of each kind that fails; 0 for none.
    int failOpen = 0, failRead = 0, failWrite = 0;
    // The last error that a failing call leaves. A short write does not use it, because that call
    // succeeds.
    DWORD failError = 0;
    bool shortWrite = false;
} trace;

// Records the call before deciding on it, so a failing open is counted as well. The failure
// returns before the real CreateFileA is reached, so nothing on disk is made or emptied.
HANDLE WINAPI tracedCreateFile(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                               DWORD disposition, DWORD attributes, HANDLE pattern) {
    trace.opens.push_back(
        {path, access, share, disposition, attributes, security != nullptr && security->bInheritHandle});
    if (static_cast<int>(trace.opens.size()) == trace.failOpen) {
        SetLastError(trace.failError);
        return INVALID_HANDLE_VALUE;
    }
    return ::CreateFileA(path, access, share, security, disposition, attributes, pattern);
}

BOOL WINAPI tracedReadFile(HANDLE file, LPVOID into, DWORD size, LPDWORD got, LPOVERLAPPED overlapped) {
    // Only the call whose number equals failRead fails; the reads after it reach the real file
    // again. With failRead at 0 none fails, as the count is at least 1 here.
    if (++trace.reads == trace.failRead) {
        *got = 0;
        SetLastError(trace.failError);
        return FALSE;
    }
    return ::ReadFile(file, into, size, got, overlapped);
}

BOOL WINAPI tracedWriteFile(HANDLE file, LPCVOID from, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    trace.writeSizes.push_back(size);
    if (static_cast<int>(trace.writeSizes.size()) == trace.failWrite) {
        // Half the bytes really reach the file and the call reports success, so only the count
        // tells the layer: of 256 bytes asked, 128 are written.
        if (trace.shortWrite) return ::WriteFile(file, from, size / 2, written, overlapped);
        *written = 0;
        SetLastError(trace.failError);
        return FALSE;
    }
    return ::WriteFile(file, from, size, written, overlapped);
}

BOOL WINAPI tracedCloseHandle(HANDLE handle) {
    // Counts the closes made through the table only; a test's own ::CloseHandle does not pass
    // here.
    ++trace.closes;
    return ::CloseHandle(handle);
}

// Runs each test in a working folder with the four file calls traced. The member swapped copies
// the table before SetUp changes it and restores it after TearDown. It is declared before dir and
// so destroyed after it, which means the folder is removed while the traced calls are still in
// place.
class Win32Layer : public ::testing::Test {
protected:
    void SetUp() override {
        trace = Trace{};
        systemCalls.createFile = tracedCreateFile;
        systemCalls.readFile = tracedReadFile;
        systemCalls.writeFile = tracedWriteFile;
        systemCalls.closeHandle = tracedCloseHandle;
        // The pending code is global and outlives the fixture, so it is cleared on both sides of a
        // test; otherwise one test's code could be taken for the next one's.
        taskio::pendingIoError = 0;
    }
    void TearDown() override { taskio::pendingIoError = 0; }

    // Reads the code and clears it in one step. Tests also call it without using the result, to
    // drop a code they do not check before the next row starts.
    std::uint16_t takeCode() {
        std::uint16_t code = taskio::pendingIoError;
        taskio::pendingIoError = 0;
        return code;
    }

    SwappedCalls swapped;
    TempFolder dir{asWorkingFolder};
};

// Asks the mapping directly, without raising anything. Codes with a rule of their own come first,
// then the two general groups: 0xC0000001 has both top bits set and gives 217, while 0xBFFFFFFF
// and 0x40010005 have only one of them and give 255.
TEST(Win32ExceptionMapping, GivesTheRunTimeErrorAndTheReset) {
    const struct {
        DWORD exception;
        std::uint16_t code;
        bool resetFpu;
    } rows[] = {
        {0xC0000005, 216, true},
        {0xC000001D, 216, true},
        {0xC000008C, 201, false},
        {0xC000008D, 206, true},
        {0xC000008E, 200, true},
        {0xC000008F, 207, true},
        {0xC0000090, 207, true},
        {0xC0000091, 205, true},
        {0xC0000092, 207, true},
        {0xC0000093, 206, true},
        {0xC0000094, 200, true},
        {0xC0000095, 215, false},
        {0xC0000096, 218, false},
        {0xC00000FD, 202, false},
        {0xC000013A, 217, true},
        // Any other code with both top bits set, the SSE traps and a C++ exception among them.
        {0xC00002B5, 217, true},
        {0xE06D7363, 217, true},
        {0xC0000001, 217, true},
        // Any other code at all.
        {0x80000003, 255, true},
        {0x40010005, 255, true},
        {0x00000000, 255, true},
        {0xBFFFFFFF, 255, true},
    };
    for (const auto& row : rows) {
        auto outcome = taskio::platform::win32::outcomeOf(row.exception);
        EXPECT_EQ(outcome.code, row.code) << std::hex << row.exception;
        EXPECT_EQ(outcome.resetFpu, row.resetFpu) << std::hex << row.exception;
    }
}

TEST_F(Win32Layer, OpensWithShareModeZeroAndAnInheritableHandle) {
    dir.write("in.txt", "1");
    TaskFile in, out;
    taskio::bindFile(in, "in.txt");
    taskio::bindFile(out, "out.txt");
    taskio::openInput(in);
    taskio::openOutput(out);
    ASSERT_EQ(takeCode(), 0);
    ASSERT_EQ(trace.opens.size(), 2u);
    const auto& read = trace.opens[0];
    EXPECT_EQ(read.path, "in.txt");
    EXPECT_EQ(read.access, static_cast<DWORD>(GENERIC_READ));
    EXPECT_EQ(read.disposition, static_cast<DWORD>(OPEN_EXISTING));
    const auto& write = trace.opens[1];
    EXPECT_EQ(write.path, "out.txt");
    EXPECT_EQ(write.access, static_cast<DWORD>(GENERIC_WRITE));
    EXPECT_EQ(write.disposition, static_cast<DWORD>(CREATE_ALWAYS));
    for (const auto& open : trace.opens) {
        // Share mode 0 keeps every other open of the file out until the handle is closed.
        EXPECT_EQ(open.share, 0u) << open.path;
        EXPECT_EQ(open.attributes, static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL)) << open.path;
        EXPECT_TRUE(open.inheritable) << open.path;
    }
    DWORD flags = 0;
    // The trace shows only what was asked for; this asks the handle itself whether a child process
    // would inherit it.
    ASSERT_TRUE(GetHandleInformation(reinterpret_cast<HANDLE>(in.handle), &flags));
    EXPECT_TRUE(flags & HANDLE_FLAG_INHERIT);
    EXPECT_FALSE(out.device);
    taskio::closeFile(in);
    taskio::closeFile(out);
    EXPECT_EQ(takeCode(), 0);
    EXPECT_EQ(trace.closes, 2);
}

TEST_F(Win32Layer, OpenFailuresLeaveTheirCodesAndTheFileClosed) {
    // An existing file for the mapped errors further down: an open that slipped past the scripted
    // failure would succeed there and be noticed.
    dir.write("plain", "x");
    CreateDirectoryA("folder", nullptr);
    const struct {
        const char* name;
        bool output;
        std::uint16_t code;
    } rows[] = {
        {"missing", false, 2}, {"nowhere\\file", false, 3}, {"nowhere\\file", true, 3},
        {"folder", false, 5},  {"folder", true, 5},         {"a*b", false, 123},
    };
    for (const auto& row : rows) {
        TaskFile file;
        taskio::bindFile(file, textOf(row.name));
        row.output ? taskio::openOutput(file) : taskio::openInput(file);
        EXPECT_EQ(takeCode(), row.code) << row.name << (row.output ? " for output" : " for input");
        EXPECT_EQ(file.state, taskio::FileState::closed);
    }
    // Errors the file system here cannot produce, through the mapping.
    const struct {
        DWORD error;
        std::uint16_t code;
    } mapped[] = {{19, 150}, {21, 152}, {32, 5}, {112, 101}, {183, 5}, {4, 4}};
    for (const auto& row : mapped) {
        // failOpen is compared with the length of this list, so it has to start empty in each row.
        // With the opens of earlier rows still in it, the first-call failure would never be
        // reached.
        trace.opens.clear();
        trace.failOpen = 1;
        trace.failError = row.error;
        TaskFile file;
        taskio::bindFile(file, "plain");
        taskio::openInput(file);
        EXPECT_EQ(takeCode(), row.code) << "error " << row.error;
        EXPECT_EQ(file.state, taskio::FileState::closed);
    }
}

// Sends each error through an open for input, an open for output and a read. The expected codes
// come from the low 16 bits of the error, so 0x10005 is treated as 5, and 0x10000 as 0, which
// becomes 255.
TEST_F(Win32Layer, FailedCallsLeaveTheCodeOfTheirError) {
    dir.write("in.txt", "a line\r\n");
    const struct {
        DWORD error;
        std::uint16_t code;
        std::uint16_t readCode;  // a vanished writer ends the input instead
    } rows[] = {
        {2, 2, 2},
        {3, 3, 3},
        {4, 4, 4},
        {5, 5, 5},
        {6, 6, 6},
        {18, 18, 18},
        {19, 150, 150},
        {21, 152, 152},
        {23, 154, 154},
        {30, 161, 161},
        {31, 162, 162},
        {32, 5, 5},
        {33, 33, 33},
        {109, 109, 0},
        {112, 101, 101},
        {123, 123, 123},
        {145, 5, 5},
        {183, 5, 5},
        {0x10005, 5, 5},
        // A failure whose number is 0 in its low 16 bits is never reported as none.
        {0, 255, 255},
        {0x10000, 255, 255},
    };
    for (const auto& row : rows) {
        for (bool output : {false, true}) {
            trace = Trace{};
            trace.failOpen = 1;
            trace.failError = row.error;
            TaskFile file;
            taskio::bindFile(file, textOf(output ? "out.txt" : "in.txt"));
            output ? taskio::openOutput(file) : taskio::openInput(file);
            EXPECT_EQ(takeCode(), row.code)
                << "the open for " << (output ? "output" : "input") << " failing with " << row.error;
            EXPECT_EQ(file.state, taskio::FileState::closed);
        }
        // Also clears failOpen, so that this time the open succeeds and the read is the call that
        // fails.
        trace = Trace{};
        trace.failRead = 1;
        trace.failError = row.error;
        TaskFile file;
        taskio::bindFile(file, "in.txt");
        taskio::openInput(file);
        // The open reports nothing although the first read is set to fail; the error shows only
        // when readLine needs data.
        ASSERT_EQ(takeCode(), 0) << "openInput";
        taskio::ShortText line;
        taskio::readLine(file, line);
        EXPECT_EQ(takeCode(), row.readCode) << "the read failing with " << row.error;
        taskio::closeFile(file);
        takeCode();
    }
    // Each output open above failed inside the trace, so a file here could only come from a call
    // that went round the table.
    EXPECT_FALSE(dir.exists("out.txt")) << "a failed open made the output";
}

TEST_F(Win32Layer, AFileHeldElsewhereIsRefusedAndLeftAsItWas) {
    dir.write("held.txt", "precious");
    // Calls Windows directly, so the holder is not in the trace, and shares nothing, so the
    // layer's opens meet a real sharing violation, which arrives as code 5.
    HANDLE holder = ::CreateFileA("held.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    for (bool output : {false, true}) {
        TaskFile file;
        taskio::bindFile(file, "held.txt");
        output ? taskio::openOutput(file) : taskio::openInput(file);
        EXPECT_EQ(takeCode(), 5) << (output ? "for output" : "for input");
    }
    ::CloseHandle(holder);
    // An output open that succeeded would have emptied the file, so the old text shows that it was
    // refused before any change.
    EXPECT_EQ(dir.read("held.txt"), "precious");

    // And while the layer holds a file, no one else opens it.
    TaskFile file;
    taskio::bindFile(file, "held.txt");
    taskio::openInput(file);
    ASSERT_EQ(takeCode(), 0);
    // This open allows sharing on its own side, so the refusal can come only from the share mode
    // of the layer's handle.
    HANDLE other = ::CreateFileA("held.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (other != INVALID_HANDLE_VALUE) ::CloseHandle(other);
    taskio::closeFile(file);
}

// CreateFileA as Windows has it for an existing hidden or system file: a
// create that empties it without asking for those attributes is refused
// with 5 (wine empties it: tests/blackbox/wine.h).
HANDLE WINAPI createFileAsWindows(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                  DWORD disposition, DWORD attributes, HANDLE pattern) {
    const DWORD existing = ::GetFileAttributesA(path);
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    // A missing file must be ruled out first: INVALID_FILE_ATTRIBUTES has every bit set and would
    // look hidden. Then only bits that the file has and the request lacks count. A hidden file (2)
    // opened as normal (128) leaves 2 and is refused; one with just the archive bit (32) leaves 0
    // and goes through.
    if (existing != INVALID_FILE_ATTRIBUTES && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) &&
        (existing & kept & ~attributes) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // Goes on to the traced call and not straight to Windows, so that the open is still recorded
    // and failOpen still works.
    return tracedCreateFile(path, access, share, security, disposition, attributes, pattern);
}

TEST_F(Win32Layer, AHiddenOrSystemOutputIsRefusedAndLeftAsItWas) {
    // Replaces the entry that SetUp put in; the fixture's swapped member undoes both.
    systemCalls.createFile = createFileAsWindows;
    const struct {
        DWORD attributes;
        std::uint16_t code;
    } rows[] = {{FILE_ATTRIBUTE_HIDDEN, 5},
                {FILE_ATTRIBUTE_SYSTEM, 5},
                {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, 5},
                {0, 0}};  // a plain file is emptied and written
    for (const auto& row : rows) {
        dir.write("out.txt", "old answer");
        // The archive bit is outside the refused pair, so it does not affect the outcome and the
        // last row still counts as a plain file.
        ASSERT_TRUE(::SetFileAttributesA("out.txt", row.attributes | FILE_ATTRIBUTE_ARCHIVE));
        TaskFile file;
        taskio::bindFile(file, "out.txt");
        taskio::openOutput(file);
        EXPECT_EQ(takeCode(), row.code) << "attributes " << row.attributes;
        if (row.code != 0) {
            EXPECT_EQ(file.state, taskio::FileState::closed);
            EXPECT_EQ(dir.read("out.txt"), "old answer") << "attributes " << row.attributes;
            // The refused open must leave the attributes as well as the text; the mask leaves the
            // archive bit out of the comparison.
            EXPECT_EQ(::GetFileAttributesA("out.txt") & row.attributes, row.attributes);
        }
        taskio::closeFile(file);
        takeCode();
        ::SetFileAttributesA("out.txt", FILE_ATTRIBUTE_NORMAL);
    }
}

TEST_F(Win32Layer, ABrokenPipeEndsTheInputAndOtherReadErrorsAreMapped) {
    // The 300 digits fill the first block of 256 bytes and run 44 bytes into the second, so with
    // failRead at 2 the error strikes in the middle of a line.
    dir.write("in.txt", std::string(300, '7') + "\r\n5 6");
    const struct {
        DWORD error;
        std::uint16_t code;
    } rows[] = {{ERROR_BROKEN_PIPE, 0}, {ERROR_INVALID_HANDLE, 6}, {ERROR_READ_FAULT, 161}, {ERROR_NOT_READY, 152}};
    for (const auto& row : rows) {
        trace.reads = 0;
        trace.failRead = 2;
        trace.failError = row.error;
        TaskFile file;
        taskio::bindFile(file, "in.txt");
        taskio::openInput(file);
        ASSERT_EQ(takeCode(), 0) << "openInput";
        taskio::skipLine(file);  // the line's end lies in the second block
        EXPECT_EQ(takeCode(), row.code) << "error " << row.error;
        if (row.code == 0) {
            // The input has ended: nothing more is read, and no error follows.
            EXPECT_EQ(taskio::readInteger(file), 0);
            EXPECT_EQ(takeCode(), 0);
            // Still the first read and the failed one: once the input has ended, readInteger does
            // not try the system again.
            EXPECT_EQ(trace.reads, 2);
        }
        taskio::closeFile(file);
        takeCode();
    }
}

TEST_F(Win32Layer, AFailedOrShortWriteIsCutBackToTheBlocksBefore) {
    for (bool shortWrite : {false, true}) {
        // The count that failWrite refers to is the length of this list, so each round starts it
        // again.
        trace.writeSizes.clear();
        trace.failWrite = 2;
        trace.failError = ERROR_DISK_FULL;
        trace.shortWrite = shortWrite;
        TaskFile file;
        taskio::bindFile(file, "out.txt");
        taskio::openOutput(file);
        ASSERT_EQ(takeCode(), 0) << "openOutput";
        // Width 600 gives 599 blanks and the digit, more than two blocks of 256. The first block
        // is written and the second fails, so 256 blanks must remain. In the short round 128 bytes
        // of the second block do reach the file and have to be cut off again.
        taskio::writeInteger(600, file, 1);
        EXPECT_EQ(takeCode(), 101) << (shortWrite ? "short write" : "failed write");
        EXPECT_EQ(trace.writeSizes, (std::vector<DWORD>{256, 256})) << "nothing more is passed on after a failure";
        taskio::closeFile(file);
        takeCode();
        EXPECT_EQ(dir.read("out.txt"), std::string(256, ' ')) << (shortWrite ? "short write" : "failed write");
    }
    // At closeFile: the tail that fails leaves the whole blocks before it.
    trace.writeSizes.clear();
    // With width 300 the first write passes on 256 blanks, and the other 44 bytes wait for
    // closeFile. That second write puts down only 22 of them, so the error appears at the close
    // and not at writeInteger.
    trace.failWrite = 2;
    trace.shortWrite = true;
    TaskFile file;
    taskio::bindFile(file, "out.txt");
    taskio::openOutput(file);
    taskio::writeInteger(300, file, 1);
    EXPECT_EQ(takeCode(), 0);
    taskio::closeFile(file);
    EXPECT_EQ(takeCode(), 101);
    EXPECT_EQ(file.state, taskio::FileState::closed);
    EXPECT_EQ(dir.read("out.txt"), std::string(256, ' '));
}

TEST_F(Win32Layer, ACharacterDeviceGetsEveryWriteOperationAndKeepsItsHandle) {
    TaskFile file;
    taskio::bindFile(file, "NUL");
    taskio::openOutput(file);
    ASSERT_EQ(takeCode(), 0);
    EXPECT_TRUE(file.device);
    taskio::writeText(0, file, textOf("abc"));
    taskio::writeLineEnd(file);
    taskio::writeInteger(300, file, 1);
    taskio::writeReal(file, 2.0);
    taskio::closeFile(file);
    EXPECT_EQ(takeCode(), 0);
    // On a device each operation is passed on at once instead of being gathered into blocks: 3
    // bytes for the text, 2 for the line end, 300 split into 256 and 44, and 22 for the real in
    // its default form.
    EXPECT_EQ(trace.writeSizes, (std::vector<DWORD>{3, 2, 256, 44, 22}));
    EXPECT_EQ(trace.closes, 0) << "a character device's handle is not closed";
}

// installExceptionHook's calls, swapped so that nothing is installed for real.
struct HookCalls {
    // Static because the table holds plain function pointers, which carry no object. The values
    // stay between calls, so the test sets them anew for each row.
    static inline int duplicateCalls, filterCalls, handlerCalls;
    static inline bool duplicateFails;
    static inline DWORD error;
    static BOOL WINAPI duplicate(HANDLE, HANDLE, HANDLE, LPHANDLE target, DWORD, BOOL, DWORD) {
        ++duplicateCalls;
        *target = nullptr;
        // Set whatever the result, so that a row can pair a failure with ERROR_SUCCESS.
        SetLastError(error);
        return !duplicateFails;
    }
    static LPTOP_LEVEL_EXCEPTION_FILTER WINAPI filter(LPTOP_LEVEL_EXCEPTION_FILTER) {
        ++filterCalls;
        return nullptr;
    }
    static BOOL WINAPI handler(PHANDLER_ROUTINE, BOOL) {
        ++handlerCalls;
        return TRUE;
    }
};

// Only its address is needed: the swapped filter call installs nothing, so the hook does not run.
void unusedHook(std::uint16_t, const void*, bool) {}

TEST(Win32ExceptionHook, AFailedSetUpIsTheRunsError) {
    // This test has no fixture, so it needs its own guard, made before the three entries are
    // replaced.
    SwappedCalls swapped;
    systemCalls.duplicateHandle = HookCalls::duplicate;
    systemCalls.setUnhandledExceptionFilter = HookCalls::filter;
    systemCalls.setConsoleCtrlHandler = HookCalls::handler;
    const struct {
        bool duplicateFails;
        DWORD error;
        std::uint16_t code;
        int filterCalls;
    } rows[] = {
        {false, ERROR_SUCCESS, 0, 1},
        {true, ERROR_NOT_ENOUGH_MEMORY, 8, 0},
        {true, ERROR_INVALID_PARAMETER, 87, 0},
        {true, ERROR_SUCCESS, 255, 0},  // failed without an error number: still a failure
    };
    for (const auto& row : rows) {
        HookCalls::duplicateCalls = HookCalls::filterCalls = HookCalls::handlerCalls = 0;
        HookCalls::duplicateFails = row.duplicateFails;
        HookCalls::error = row.error;
        EXPECT_EQ(taskio::platform::installExceptionHook(unusedHook), row.code) << "error " << row.error;
        EXPECT_EQ(HookCalls::duplicateCalls, 1);
        // A failed duplicate must end the set-up before the filter is installed, hence 0 in the
        // failing rows.
        EXPECT_EQ(HookCalls::filterCalls, row.filterCalls);
        // The control handler was put in place as the image loaded; the
        // child runs of the system-call sweep fail that.
        EXPECT_EQ(HookCalls::handlerCalls, 0);
    }
}

}  // namespace
