// schools-nodedup: every selected school number, repeats and all, in input
// order.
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
    S::closeInputFile();
    S::createOutputFile();
    S::writeSelected();
    S::closeOutputFile();
    taskio::frameExit();
}
