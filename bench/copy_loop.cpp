// The copy loop: reads "schools.in" as the read-only loop does and writes
// the same bytes to "schools.out" through the layer, so both files move in
// the buffer's 256-byte blocks. On a file of a count line and that
// many lines of at most 255 bytes, all ended by CR LF, the output equals the
// input: the baseline for a run that reads and writes every byte once.
#include <cstdint>

#include "frame.h"
#include "lines.h"
#include "numbers.h"

using namespace taskio;

TaskFile inFile;
TaskFile outFile;
ShortText line;
std::int16_t count;
std::int32_t lineNumber;  // 32 bits, so that a count of 32767 ends the loop

int main() {
    frameStart();
    bindFile(inFile, "schools.in");
    openInput(inFile);
    checkIo();
    bindFile(outFile, "schools.out");
    openOutput(outFile);
    checkIo();
    count = static_cast<std::int16_t>(readInteger(inFile));
    checkIo();
    skipLine(inFile);
    checkIo();
    writeInteger(0, outFile, count);
    checkIo();
    writeLineEnd(outFile);
    checkIo();
    for (lineNumber = 1; lineNumber <= count; ++lineNumber) {
        readLine(inFile, line);
        checkIo();
        skipLine(inFile);
        checkIo();
        writeText(0, outFile, line);
        checkIo();
        writeLineEnd(outFile);
        checkIo();
    }
    closeFile(outFile);
    checkIo();
    frameExit();
}
