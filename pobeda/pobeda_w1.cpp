// pobeda-w1: the rounded root's digits alone.
#include "pobeda_steps.h"

using P = pobeda::Pobeda16;

int main() {
    taskio::frameStart();
    P::readInput();
    P::takeRootOfMinima();
    P::closeInputAndCreateOutput();
    P::writeAnswer(1);
    P::closeOutputFile();
    taskio::frameExit();
}
