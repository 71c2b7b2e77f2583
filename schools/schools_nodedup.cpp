// schools-nodedup: every selected school number, repeats and all, in input
// order.
#include "schools_steps.h"

using S = schools::Schools;

int main() {
    taskio::frameStart();
    S::readInput();
    S::findRareNumbers();
    S::closeInputAndCreateOutput();
    S::writeSelected();
    S::closeOutputFile();
    taskio::frameExit();
}
