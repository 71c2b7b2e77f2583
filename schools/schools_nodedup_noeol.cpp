// schools-nodedup-noeol: as schools-nodedup-early, with no line end after the
// last number.
#include "schools_steps.h"

using S = schools::Schools;

int main() {
    taskio::frameStart();
    S::openInputFile();
    S::bindOutputFile();
    S::createOutputFile();
    S::readCount();
    S::readParticipantLines();
    S::extractSchoolNumbers();
    S::countSharers();
    S::selectRareNumbers();
    S::closeInputFile();
    S::writeSelectedWithoutLastLineEnd();
    S::closeOutputFile();
    taskio::frameExit();
}
