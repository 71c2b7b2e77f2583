// readInteger and textToInteger against a plain reading of the token rules:
// textToInteger of the input's first 255 bytes for every destination width,
// and readInteger over the whole input, token after token, through reads of
// random sizes, until the end of the input and once more past it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "check.h"
#include "memory_input.h"
#include "numbers.h"

namespace {

using fuzzing::check;

// An errorPosition of 0 means the text was converted. Any other value is the 1-based position
// where conversion stopped, and value is then 0.
struct Converted {
    std::int32_t value;
    std::int32_t errorPosition;
};

// Returns 99 for a byte that is no digit. That is above every base used here, so the single test
// digit >= base rejects both foreign bytes and digits too large for the base.
int digitValue(std::uint8_t byte) {
    if (byte >= '0' && byte <= '9') return byte - '0';
    if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
    if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
    return 99;
}

// The text-to-integer rules, one step at a time, with 1-based positions.
Converted plainTextToInteger(int width, const std::uint8_t* s, std::size_t length) {
    const std::int64_t L = static_cast<std::int64_t>(length);
    auto at = [&](std::int64_t p) { return s[p - 1]; };
    std::int64_t p = 1;
    if (L == 0) return {0, 1};
    while (p <= L && (at(p) == ' ' || at(p) == '\t')) ++p;
    bool negative = false;
    if (p <= L && at(p) == '-') {
        negative = true;
        ++p;
    } else if (p <= L && at(p) == '+') {
        ++p;
    }
    int base = 10;
    if (p <= L) {
        std::uint8_t b = at(p);
        if (b == '$' || b == 'x' || b == 'X') {
            base = 16;
            ++p;
        } else if (b == '%') {
            base = 2;
            ++p;
        } else if (b == '&') {
            base = 8;
            ++p;
        } else if (b == '0' && p < L && (at(p + 1) == 'x' || at(p + 1) == 'X')) {
            base = 16;
            p += 2;
        }
    }
    while (p < L && at(p) == '0') ++p;
    // Nothing is left after the blanks, sign or prefix, so the error stands one past the end: "-"
    // gives 2 and "0x" gives 3. A text of zeros never gets here, because the loop above leaves its
    // last byte in place.
    if (p > L) return {0, static_cast<std::int32_t>(p)};
    const std::uint64_t limit = base != 10 ? 4294967295u : negative ? 2147483648u : 2147483647u;
    // A zero byte ends the number. After a skipped zero the result is a valid 0; with no digit
    // before it, as in "-" and a zero byte, its own position is the error.
    if (at(p) == 0) return {0, p > 1 && at(p - 1) == '0' ? 0 : static_cast<std::int32_t>(p)};
    std::uint64_t v = 0;
    for (; p <= L; ++p) {
        if (at(p) == 0) break;
        int digit = digitValue(at(p));
        if (digit >= base) return {0, static_cast<std::int32_t>(p)};
        // v is at most 4294967295 here, so the 64-bit product cannot wrap and the limit test sees
        // the true value.
        std::uint64_t next = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (next > limit) return {0, static_cast<std::int32_t>(p)};
        v = next;
    }
    auto bits = static_cast<std::uint32_t>(v);
    // Negating as unsigned keeps "-2147483648" defined and turns "-$FFFFFFFF" into 1. Negative
    // values return before the narrowing below, so width does not affect them.
    if (negative) return {static_cast<std::int32_t>(0u - bits), 0};
    // Only prefixed texts are narrowed with sign: "$FF" gives -1 at width 1 but 255 at width 2.
    // Decimal "300" stays 300 even at width 1.
    if (base != 10 && width == 1) return {static_cast<std::int8_t>(bits & 0xFF), 0};
    if (base != 10 && width == 2) return {static_cast<std::int16_t>(bits & 0xFFFF), 0};
    return {static_cast<std::int32_t>(bits), 0};
}

bool isBlank(std::uint8_t byte) { return byte <= 32 && byte != 26; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::serveFromMemory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const auto seed = provider.ConsumeIntegral<std::uint32_t>();
    const std::vector<std::uint8_t> bytes = provider.ConsumeRemainingBytes<std::uint8_t>();

    taskio::ShortText text;
    text.length = static_cast<std::uint8_t>(bytes.size() < 255 ? bytes.size() : 255);
    if (text.length != 0) std::memcpy(text.bytes, bytes.data(), text.length);
    for (int width : {1, 2, 4}) {
        // Starts at -1, which the model never returns, so a call that leaves position unset fails
        // the check.
        std::int32_t position = -1;
        std::int32_t value = taskio::textToInteger(width, text, position);
        Converted expected = plainTextToInteger(width, text.bytes, text.length);
        check(value == expected.value && position == expected.errorPosition);
    }

    taskio::TaskFile file;
    fuzzing::openMemoryInput(file, bytes.data(), bytes.size(), seed);
    std::size_t p = 0;
    for (;;) {
        std::int32_t value = taskio::readInteger(file);
        std::uint16_t code = taskio::pendingIoError;
        // Cleared after every token, so that an error from one token is not counted against the
        // next.
        taskio::pendingIoError = 0;
        while (p < bytes.size() && isBlank(bytes[p])) ++p;
        if (p == bytes.size() || bytes[p] == 26) {
            check(value == 0 && code == 0);
            // p stays on byte 26 or at the end, and a second read must give the same quiet 0.
            check(taskio::readInteger(file) == 0 && taskio::pendingIoError == 0);
            break;
        }
        std::size_t start = p;
        while (p < bytes.size() && bytes[p] > 32 && p - start < 255) ++p;
        // A run longer than 255 bytes is split, and its remainder is compared as the next token.
        // Only the presence of an error is compared here, not its position.
        Converted expected = plainTextToInteger(4, bytes.data() + start, p - start);
        check(value == expected.value && code == (expected.errorPosition == 0 ? 0 : 106));
    }
    taskio::closeFile(file);
    check(taskio::pendingIoError == 0);
    return 0;
}
