// pobeda: the square root of the sum of two minima, rounded, in ten characters.
#include "pobeda_steps.h"

using P = pobeda::Pobeda16;

int main() {
    taskio::frameStart();
    P::readInput();
    P::takeRootOfMinima();
    P::closeInputAndCreateOutput();
    P::writeAnswer(10);
    P::closeOutputFile();
    taskio::frameExit();
}
