// pobeda-empty: "pobeda.out" created, or emptied, and closed with nothing written.
#include "pobeda_steps.h"

using P = pobeda::Pobeda16;

int main() {
    taskio::frameStart();
    P::readInput();
    P::takeRootOfMinima();
    P::closeInputAndCreateOutput();
    P::closeOutputFile();
    taskio::frameExit();
}
