#include "report.h"

#include "decimal_digits.h"
#include "file_buffer.h"
#include "platform/platform.h"

namespace taskio::detail {

namespace {

// Builds one report line in place.
struct Line {
    std::uint8_t bytes[64];
    std::uint32_t length = 0;

    void text(const char* s) {
        while (*s) bytes[length++] = static_cast<std::uint8_t>(*s++);
    }
    void decimal(std::uint32_t value) {
        std::uint8_t digits[maxDecimalDigits];
        std::uint8_t* const end = digits + maxDecimalDigits;
        for (const std::uint8_t* digit = putDecimalDigits(end, value); digit != end; ++digit) bytes[length++] = *digit;
    }
    // Exactly eight uppercase hexadecimal digits. The image is linked at a
    // fixed address below 4 GiB, so the same failure gives the same report
    // on every run and the address names its place in the executable.
    void address(const void* at) {
        auto value = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(at));
        for (int shift = 28; shift >= 0; shift -= 4)
            bytes[length++] = static_cast<std::uint8_t>("0123456789ABCDEF"[(value >> shift) & 0xF]);
    }
};

// A line and its line end are one write operation of the stream.
void emit(TaskFile& stream, Line& line) {
    line.text("\r\n");
    putBytes(stream, line.bytes, line.length);
    endWrite(stream);
}

}  // namespace

void writeReport(std::uint16_t code, const void* failureAddress, FailureFrame frame) {
    TaskFile stream;
    stream.handle = platform::standardOutput();
    stream.state = FileState::openForWriting;
    stream.device = platform::isCharacterDevice(stream.handle);
    pendingIoError = 0;

    Line first;
    first.text("Runtime error ");
    first.decimal(code);
    first.text(" at $");
    first.address(failureAddress);
    emit(stream, first);

    Line second;
    second.text("  $");
    second.address(failureAddress);
    emit(stream, second);

    Line third;
    third.text("  $");
    third.address(frame.returnAddress);
    emit(stream, third);

    Line empty;
    emit(stream, empty);

    if (stream.writePos != 0 && pendingIoError == 0) flushBuffer(stream);
    pendingIoError = 0;
}

}  // namespace taskio::detail
