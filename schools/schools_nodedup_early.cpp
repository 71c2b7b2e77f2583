// schools-nodedup-early: as schools-nodedup, but "schools.out" is created
// right after "schools.in" is opened, before anything is read.
#include "schools_steps.h"

using S = schools::Schools;

int main() {
    taskio::frameStart();
    S::readInputAfterCreatingOutput();
    S::findRareNumbers();
    S::closeInputFile();
    S::writeSelected();
    S::closeOutputFile();
    taskio::frameExit();
}
