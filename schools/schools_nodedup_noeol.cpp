// schools-nodedup-noeol: as schools-nodedup-early, with no line end after the
// last number.
#include "schools_steps.h"

using S = schools::Schools;

int main() {
    taskio::frameStart();
    S::readInputAfterCreatingOutput();
    S::findRareNumbers();
    S::closeInputFile();
    S::writeSelectedWithoutLastLineEnd();
    S::closeOutputFile();
    taskio::frameExit();
}
