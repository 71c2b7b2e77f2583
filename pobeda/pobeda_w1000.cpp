// pobeda-w1000: 32-bit arithmetic, the rounded root in 1000 characters.
#include "pobeda_steps.h"

using P = pobeda::Pobeda32;

int main() {
    taskio::frameStart();
    P::readInput();
    P::takeRootOfMinima();
    P::closeInputAndCreateOutput();
    P::writeAnswer(1000);
    P::closeOutputFile();
    taskio::frameExit();
}
