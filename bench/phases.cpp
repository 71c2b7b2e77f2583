// The phase driver: each phase of the layer run on its own over fixed inputs,
// for bench/run.py to count under callgrind, beside a plain loop that does the
// same job on the same inputs without the layer. Every phase and every plain
// loop is a function of namespace `measured`, after whose return callgrind
// dumps its counts (--dump-after=measured::*), and calls the operation it
// measures once per item, so the call's inclusive count over its exact
// number of calls is the cost of one item. The system's read under the layer
// (platform::readBlock) is left out of the phases by the runner: its calls are
// counted exactly by the calls rows.
//
// Inputs, written by the runner into the working folder: tokens.in (one
// token text a line), integers.in (integer tokens between blanks and line
// ends), and random.in, structured.in and long.in (schools inputs: a count
// line, then participant lines). The doubles of the number texts are
// made here: the root of every 16-bit sum and random finite doubles.
// Not a task program: it reads its inputs with plain system calls and takes
// no arguments.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "frame.h"
#include "lines.h"
#include "number_text.h"
#include "numbers.h"
#include "schools_numbers.h"

namespace {

using taskio::ShortText;

// Results are added up here, so that no call is left out as unused.
volatile std::uint64_t sink;

// A whole input file in memory, for the plain loops and for the lines of the
// table's lookups. Room for 32767 lines of 255 digits.
struct Image {
    static constexpr std::uint32_t capacity = 9 << 20;
    std::uint8_t bytes[capacity];
    std::uint32_t size;
};
Image image;

bool load(const char* name) {
    const int fd = open(name, O_RDONLY);
    if (fd < 0) return false;
    image.size = 0;
    ssize_t got;
    while ((got = read(fd, image.bytes + image.size, Image::capacity - image.size)) > 0)
        image.size += static_cast<std::uint32_t>(got);
    close(fd);
    return got == 0 && image.size < Image::capacity;
}

bool endsLine(std::uint8_t byte) { return byte == '\n' || byte == '\r'; }

// The next line of the image from `at` into the text, cut to 255 bytes, and
// `at` past its line end.
void nextLine(std::uint32_t& at, ShortText& text) {
    text.length = 0;
    while (at < image.size && !endsLine(image.bytes[at])) {
        if (text.length < ShortText::capacity) text.bytes[text.length++] = image.bytes[at];
        ++at;
    }
    if (at < image.size && image.bytes[at] == '\r') ++at;
    if (at < image.size && image.bytes[at] == '\n') ++at;
}

// The count of a schools input's first line, `at` past that line.
std::int32_t countLine(std::uint32_t& at) {
    ShortText line;
    nextLine(at, line);
    std::int32_t count = 0;
    for (int i = 0; i < line.length && line.bytes[i] >= '0' && line.bytes[i] <= '9'; ++i)
        count = count * 10 + (line.bytes[i] - '0');
    return count;
}

// ------------------------------------------------------------ the inputs ---

constexpr int maxTokens = 8192;
ShortText tokens[maxTokens];
int tokenCount;

constexpr int rootCount = 32768;  // every sum of two 16-bit minima that has a root
constexpr int randomCount = 1024;
double roots[rootCount];
double randoms[randomCount];

void loadTokens() {
    tokenCount = 0;
    if (!load("tokens.in")) return;
    for (std::uint32_t at = 0; at < image.size && tokenCount < maxTokens;) nextLine(at, tokens[tokenCount++]);
}

// Finite doubles of every magnitude, from a fixed sequence of 64-bit words.
void makeDoubles() {
    for (int n = 0; n < rootCount; ++n) roots[n] = taskio::squareRoot(n);
    std::uint64_t state = 0x2545F4914F6CDD1Du;
    for (int i = 0; i < randomCount;) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const std::uint64_t bits = state ^ (state >> 29);
        if (((bits >> 52) & 0x7FF) == 0x7FF) continue;  // not finite
        std::memcpy(&randoms[i++], &bits, sizeof bits);
    }
}

// ----------------------------------------------------------- plain loops ---

namespace plain {

// A token's value in decimal, with a sign, nothing checked.
[[gnu::noinline]] std::int32_t decimal(const ShortText& text) {
    int i = 0;
    const bool negative = text.length > 0 && text.bytes[0] == '-';
    if (negative || (text.length > 0 && text.bytes[0] == '+')) ++i;
    std::int32_t value = 0;
    for (; i < text.length && text.bytes[i] >= '0' && text.bytes[i] <= '9'; ++i)
        value = value * 10 + (text.bytes[i] - '0');
    return negative ? -value : value;
}

// The next integer token of the image from `at`: blanks passed over, then a
// sign and decimal digits.
[[gnu::noinline]] std::int32_t nextInteger(std::uint32_t& at) {
    while (at < image.size && image.bytes[at] <= ' ') ++at;
    const bool negative = at < image.size && image.bytes[at] == '-';
    if (negative) ++at;
    std::int32_t value = 0;
    for (; at < image.size && image.bytes[at] > ' '; ++at) value = value * 10 + (image.bytes[at] - '0');
    return negative ? -value : value;
}

// The next line of the image into the text and past its line end.
[[gnu::noipa]] void line(std::uint32_t& at, ShortText& text) { nextLine(at, text); }

// A double's fifteen significant digits and decimal exponent in plain
// double arithmetic, as a contestant computes them: the exponent from the
// logarithm, the digits one by one from the scaled value.
char text[32];
[[gnu::noinline]] int numberText(double value) {
    int length = 0;
    if (std::signbit(value)) text[length++] = '-';
    value = std::fabs(value);
    const int exponent = value == 0 ? 0 : static_cast<int>(std::floor(std::log10(value)));
    // Below 1e-300 scaled up first, so that the power of ten stays a normal
    // double (the run traps a division by zero).
    if (exponent < -300)
        value = value * 1e300 / std::pow(10.0, exponent + 300);
    else if (value != 0)
        value /= std::pow(10.0, exponent);
    for (int digit = 0; digit < 15; ++digit) {
        const int d = static_cast<int>(value);
        text[length++] = static_cast<char>('0' + (d > 9 ? 9 : d < 0 ? 0 : d));
        value = (value - d) * 10;
    }
    text[length++] = 'E';
    text[length++] = exponent < 0 ? '-' : '+';
    return length + (exponent < 0 ? -exponent : exponent) % 1000;
}

// A table of numbers as a contestant writes one: the digits of the line, a
// 64-bit FNV-1a hash of them, linear probing, and the digits compared on
// equal hashes.
struct Entry {
    std::uint64_t hash;
    std::uint32_t start;
    std::uint8_t length;
    bool used;
};
constexpr std::uint32_t tableSize = 65536;
Entry table[tableSize];
std::uint8_t digits[32768 * 256];
std::uint32_t digitsUsed;

[[gnu::noipa]] void takeNumber(const ShortText& text) {
    std::uint8_t* const number = digits + digitsUsed;
    std::uint32_t length = 0;
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (int i = 0; i < text.length; ++i)
        if (text.bytes[i] >= '0' && text.bytes[i] <= '9') {
            number[length++] = text.bytes[i];
            hash = (hash ^ text.bytes[i]) * 0x100000001B3u;
        }
    for (std::uint32_t slot = hash >> 48;; slot = (slot + 1) % tableSize) {
        Entry& entry = table[slot];
        if (!entry.used) {
            entry = Entry{hash, digitsUsed, static_cast<std::uint8_t>(length), true};
            digitsUsed += length;
            return;
        }
        if (entry.hash == hash && entry.length == length && std::memcmp(digits + entry.start, number, length) == 0)
            return;
    }
}

}  // namespace plain

// --------------------------------------------------------------- phases ---

// The square root of an integer as the programs take it.
[[gnu::noinline]] double rootOf(std::int32_t value) { return taskio::squareRoot(value); }

using Numbers = schools::SchoolNumbers;

// The schools table's work on one participant line, held in the line buffer.
[[gnu::noipa]] void takeNumber(std::int16_t participant) { Numbers::takeSchoolNumber(participant); }

}  // namespace

namespace measured {

[[gnu::noipa]] void textToInteger() {
    for (int i = 0; i < tokenCount; ++i) {
        std::int32_t errorPosition;
        sink = sink + static_cast<std::uint32_t>(taskio::textToInteger(4, tokens[i], errorPosition));
        sink = sink + static_cast<std::uint32_t>(errorPosition);
    }
}

[[gnu::noipa]] void plainTextToInteger() {
    for (int i = 0; i < tokenCount; ++i) sink = sink + static_cast<std::uint32_t>(plain::decimal(tokens[i]));
}

taskio::TaskFile file;
ShortText text;

// Every token of the open file through the layer; count is their number, as
// the plain loop found it.
[[gnu::noipa]] void readInteger(int count) {
    for (int i = 0; i < count; ++i) sink = sink + static_cast<std::uint32_t>(taskio::readInteger(file));
}

// The number of tokens of the image.
[[gnu::noipa]] int plainReadInteger() {
    int count = 0;
    for (std::uint32_t at = 0; at < image.size; ++count) {
        sink = sink + static_cast<std::uint32_t>(plain::nextInteger(at));
        while (at < image.size && image.bytes[at] <= ' ') ++at;
    }
    return count;
}

}  // namespace measured

namespace {

// The count line and every participant line of the open schools input: the
// line read, then the rest of it and its line end skipped, as the schools
// programs read them.
[[gnu::always_inline]] inline void readLines(std::int32_t count) {
    for (std::int32_t i = 0; i <= count; ++i) {
        taskio::readLine(measured::file, measured::text);
        taskio::skipLine(measured::file);
        sink = sink + measured::text.length;
    }
}

[[gnu::always_inline]] inline void plainLines(std::uint32_t at, std::int32_t count) {
    for (std::int32_t i = 0; i <= count; ++i) {
        plain::line(at, measured::text);
        sink = sink + measured::text.length;
    }
}

// The number text of each value in one form.
[[gnu::always_inline]] inline void numberTexts(const double* values, int count, std::int32_t width,
                                               std::int32_t decimals) {
    for (int i = 0; i < count; ++i) {
        const taskio::NumberText number = taskio::numberTextOfBits(taskio::bitsOfDouble(values[i]), width, decimals);
        sink = sink + number.length + number.padding;
    }
}

[[gnu::always_inline]] inline void realTexts(const double* values, int count) {
    for (int i = 0; i < count; ++i) {
        taskio::realToText(values[i], measured::text);
        sink = sink + measured::text.length;
    }
}

[[gnu::always_inline]] inline void plainNumberTexts(const double* values, int count) {
    for (int i = 0; i < count; ++i) sink = sink + static_cast<std::uint32_t>(plain::numberText(values[i]));
}

// Every participant line of a schools input through the schools table, in a
// table started for its count as schools starts it.
[[gnu::always_inline]] inline void lookUp(std::uint32_t at, std::int16_t count) {
    Numbers::participantCount = count;
    Numbers::startSchoolNumbers();
    for (std::int16_t participant = 1; participant <= count && participant > 0; ++participant) {
        nextLine(at, Numbers::lineCopy);
        takeNumber(participant);
    }
    sink = sink + static_cast<std::uint16_t>(Numbers::distinctCount);
}

[[gnu::always_inline]] inline void plainLookUp(std::uint32_t at, std::int32_t count) {
    std::memset(plain::table, 0, sizeof plain::table);
    plain::digitsUsed = 0;
    for (std::int32_t participant = 1; participant <= count; ++participant) {
        nextLine(at, measured::text);
        plain::takeNumber(measured::text);
    }
}

}  // namespace

namespace measured {

[[gnu::noipa]] void readLinesRandom(std::int32_t count) { readLines(count); }
[[gnu::noipa]] void readLinesLong(std::int32_t count) { readLines(count); }
[[gnu::noipa]] void plainLinesRandom(std::int32_t count) { plainLines(0, count); }
[[gnu::noipa]] void plainLinesLong(std::int32_t count) { plainLines(0, count); }

// pobeda's text, no decimals in ten characters; pobeda-sci's, the default
// exponent form; pobeda-int's, the default text as a ShortText.
[[gnu::noipa]] void fixedTextsOfRoots() { numberTexts(roots, rootCount, 10, 0); }
[[gnu::noipa]] void exponentTextsOfRoots() { numberTexts(roots, rootCount, taskio::defaultRealWidth, -1); }
[[gnu::noipa]] void realTextsOfRoots() { realTexts(roots, rootCount); }
[[gnu::noipa]] void plainTextsOfRoots() { plainNumberTexts(roots, rootCount); }
[[gnu::noipa]] void fixedTextsOfRandoms() { numberTexts(randoms, randomCount, 10, 0); }
[[gnu::noipa]] void exponentTextsOfRandoms() { numberTexts(randoms, randomCount, taskio::defaultRealWidth, -1); }
[[gnu::noipa]] void realTextsOfRandoms() { realTexts(randoms, randomCount); }
[[gnu::noipa]] void plainTextsOfRandoms() { plainNumberTexts(randoms, randomCount); }

[[gnu::noipa]] void squareRoots() {
    for (std::int32_t n = 0; n < rootCount; ++n) sink = sink + static_cast<std::uint64_t>(rootOf(n));
}

[[gnu::noipa]] void lookUpRandom(std::uint32_t at, std::int16_t count) { lookUp(at, count); }
[[gnu::noipa]] void lookUpStructured(std::uint32_t at, std::int16_t count) { lookUp(at, count); }
[[gnu::noipa]] void lookUpLong(std::uint32_t at, std::int16_t count) { lookUp(at, count); }
[[gnu::noipa]] void plainLookUpRandom(std::uint32_t at, std::int32_t count) { plainLookUp(at, count); }
[[gnu::noipa]] void plainLookUpStructured(std::uint32_t at, std::int32_t count) { plainLookUp(at, count); }
[[gnu::noipa]] void plainLookUpLong(std::uint32_t at, std::int32_t count) { plainLookUp(at, count); }

}  // namespace measured

namespace {

// A text of the name, for binding a file to it.
ShortText textOf(const char* name) {
    ShortText text;
    text.length = static_cast<std::uint8_t>(std::strlen(name));
    std::memcpy(text.bytes, name, text.length);
    return text;
}

// Opens the input through the layer; false when it cannot be read whole
// into the image too.
bool openThroughLayer(const char* name) {
    if (!load(name)) return false;
    taskio::bindFile(measured::file, textOf(name));
    taskio::openInput(measured::file);
    taskio::checkIo();
    return true;
}

// A schools input through the line reader, beside the plain loop.
template <void (*readLines)(std::int32_t), void (*plainLines)(std::int32_t)>
void linesOf(const char* name) {
    if (!openThroughLayer(name)) return;
    std::uint32_t at = 0;
    const std::int32_t count = countLine(at);
    readLines(count);
    taskio::closeFile(measured::file);
    plainLines(count);
}

// A schools input's lines through the table, beside the plain table.
template <void (*lookUp)(std::uint32_t, std::int16_t), void (*plainLookUp)(std::uint32_t, std::int32_t)>
void lookUpsOf(const char* name) {
    if (!load(name)) return;
    std::uint32_t at = 0;
    const std::int32_t count = countLine(at);
    lookUp(at, static_cast<std::int16_t>(count));
    plainLookUp(at, count);
}

}  // namespace

int main() {
    taskio::frameStart();

    loadTokens();
    measured::textToInteger();
    measured::plainTextToInteger();

    if (openThroughLayer("integers.in")) {
        measured::readInteger(measured::plainReadInteger());
        taskio::closeFile(measured::file);
    }

    linesOf<measured::readLinesRandom, measured::plainLinesRandom>("random.in");
    linesOf<measured::readLinesLong, measured::plainLinesLong>("long.in");

    makeDoubles();
    measured::fixedTextsOfRoots();
    measured::exponentTextsOfRoots();
    measured::realTextsOfRoots();
    measured::plainTextsOfRoots();
    measured::fixedTextsOfRandoms();
    measured::exponentTextsOfRandoms();
    measured::realTextsOfRandoms();
    measured::plainTextsOfRandoms();
    measured::squareRoots();

    lookUpsOf<measured::lookUpRandom, measured::plainLookUpRandom>("random.in");
    lookUpsOf<measured::lookUpStructured, measured::plainLookUpStructured>("structured.in");
    lookUpsOf<measured::lookUpLong, measured::plainLookUpLong>("long.in");

    taskio::frameExit();
}
