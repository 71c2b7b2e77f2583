// schools: the school numbers that fewer than five participants share, each
// once, in order of first occurrence.
#include "schools_steps.h"

using S = schools::Schools;

int main() {
    taskio::frameStart();
    S::openInputFile();
    S::bindOutputFile();
    S::readCount();
    S::readParticipantLines();
    S::extractSchoolNumbers();
    S::countSharers();
    S::selectRareNumbers();
    S::removeRepeats();
    S::closeInputFile();
    S::createOutputFile();
    S::writeAnswers();
    S::closeOutputFile();
    taskio::frameExit();
}
