// pobeda-root: stops once the root is taken; "pobeda.out" is never touched.
#include "pobeda_steps.h"

using P = pobeda::Pobeda16;

int main() {
    taskio::frameStart();
    P::readInput();
    P::takeRootOfMinima();
    taskio::frameExit();
}
