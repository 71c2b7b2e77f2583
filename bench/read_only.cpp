// The read-only loop: reads "schools.in" the way the schools programs do and
// nothing else, the baseline for what reading a schools input costs: the count
// and the rest of its line, then every participant line into one text and the
// rest of that line skipped, each file operation checked at once.
#include <cstdint>

#include "frame.h"
#include "lines.h"
#include "numbers.h"

using namespace taskio;

TaskFile inFile;
ShortText participantLine;
std::int16_t participantCount;  // the low 16 bits of the count, as in the programs
std::int32_t participant;       // 32 bits, so that a count of 32767 ends the loop

int main() {
    frameStart();
    bindFile(inFile, "schools.in");
    openInput(inFile);
    checkIo();
    participantCount = static_cast<std::int16_t>(readInteger(inFile));
    checkIo();
    skipLine(inFile);
    checkIo();
    for (participant = 1; participant <= participantCount; ++participant) {
        readLine(inFile, participantLine);
        checkIo();
        skipLine(inFile);
        checkIo();
    }
    frameExit();
}
