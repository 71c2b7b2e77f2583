// pobeda-int: the root through its text and back, written as an integer.
#include "pobeda_steps.h"

using P = pobeda::Pobeda16;

int main() {
    taskio::frameStart();
    P::readInput();
    P::takeRootOfMinima();
    P::convertAnswerToInteger();
    P::closeInputAndCreateOutput();
    P::writeRootInteger();
    P::closeOutputFile();
    taskio::frameExit();
}
