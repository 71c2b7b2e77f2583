// schools-readonly: reads the count and as many lines with no skipLine, and
// writes nothing; "schools.out" is never created.
#include "schools_steps.h"

using S = schools::Schools;

int main() {
    taskio::frameStart();
    S::openInputFile();
    S::bindOutputFile();
    S::readCountWithoutSkipping();
    S::readParticipantLinesWithoutSkipping();
    taskio::frameExit();
}
