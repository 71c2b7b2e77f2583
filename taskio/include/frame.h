// The program frame and task files: start-up and exit, TaskFile binding,
// opening and closing, the check after every file operation, and the
// run-time error report.
//
// A failing file operation never returns an error to its caller: it leaves
// its code in pendingIoError, and the checkIo that follows it turns the code
// into a run-time error, which writes the four-line report to standard output
// and ends the process with the code as exit status.
#pragma once

#include <cstddef>
#include <cstdint>

#include "return_address.h"

// Declares a step of a program's main routine: a static member function of
// the program's state, forced inline so that every checkIo and every trap of
// the step is at an address of the main routine itself, where the report
// names it. Each program is one main routine: its steps only name its parts.
#define TASKIO_STEP [[gnu::always_inline]] static void

namespace taskio {

// ShortText: a length of 0 to 255 followed by that many bytes.
struct ShortText {
    static constexpr std::uint8_t capacity = 255;

    std::uint8_t length = 0;
    std::uint8_t bytes[capacity] = {};

    constexpr ShortText() = default;

    // A text from a string literal; the terminating NUL is not part of it.
    template <std::size_t N>
    constexpr ShortText(const char (&literal)[N]) {
        static_assert(N - 1 <= capacity, "a ShortText holds at most 255 bytes");
        length = static_cast<std::uint8_t>(N - 1);
        for (std::size_t i = 0; i + 1 < N; ++i) bytes[i] = static_cast<std::uint8_t>(literal[i]);
    }
};

enum class FileState : std::uint8_t { closed, openForReading, openForWriting };

// A text file bound to a fixed name relative to the working directory.
// Reading: buffer[readPos, readEnd) holds the fetched bytes not yet taken.
// Writing: buffer[0, writePos) holds the bytes not yet passed on. readEnd is
// 0 unless the file is open for reading; writeEnd is the buffer size for a
// disk file open for writing and 0 otherwise, a character device included,
// whose bytes are passed on at the end of every write operation. So the
// inline fast paths, which only move bytes within the buffer, fail over to the
// checked slow paths.
struct TaskFile {
    static constexpr std::uint16_t bufferSize = 256;

    ShortText name;
    FileState state = FileState::closed;
    bool bound = false;
    bool device = false;       // open for writing on a character device
    bool atEnd = false;        // the input has no more bytes
    std::intptr_t handle = 0;  // the platform's handle while open
    std::uint8_t lineEnd[2] = {};
    std::uint16_t readPos = 0, readEnd = 0;
    std::uint16_t writePos = 0, writeEnd = 0;
    std::uint8_t buffer[bufferSize] = {};
};

// The code a failing TaskFile operation leaves for checkIo; 0 for none.
extern std::uint16_t pendingIoError;

// The first call of every main routine: the trapping floating-point setting,
// the exception handler, pendingIoError cleared. Inlined so that it sees the
// main routine's own return address into the C start-up, which it hands to
// the layer's start-up; that is declared in this body alone, so a program
// reaches it only through here.
[[gnu::always_inline]] inline void frameStart() {
    void setUpRun(const void* mainReturnAddress);
    setUpRun(cpu::returnAddress());
}

// The file becomes closed with that name; touches no file and cannot fail.
void bindFile(TaskFile& file, const ShortText& name);
// Opens an existing file for reading at its first byte.
void openInput(TaskFile& file);
// Creates the file, or empties an existing one, and opens it for writing.
void openOutput(TaskFile& file);
// Passes pending output on, closes the handle; the file becomes closed.
void closeFile(TaskFile& file);

// If pendingIoError is set: clears it and ends the run with it as run-time
// error, reported at the return point of this call.
void checkIo();

// Ends the run with run-time error 207, an invalid floating-point operation
// that no trap reported, at the return point of this call.
void failInvalidOperation();

// The end step: the report if an error was recorded, then the exit status.
// Task files are neither passed on nor closed.
[[noreturn]] void frameExit();

}  // namespace taskio
