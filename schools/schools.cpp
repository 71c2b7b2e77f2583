// schools: the school numbers that fewer than five participants share, each
// once, in order of first occurrence.
#include "schools_steps.h"

using S = schools::Schools;

int main() {
    taskio::frameStart();
    S::readInput();
    S::findAnswers();
    S::closeInputAndCreateOutput();
    S::writeAnswers();
    S::closeOutputFile();
    taskio::frameExit();
}
