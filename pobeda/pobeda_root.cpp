// pobeda-root: stops once the root is taken; "pobeda.out" is never touched.
#include "pobeda_steps.h"

using P = pobeda::Pobeda16;

int main() {
    taskio::frameStart();
    P::openInputFile();
    P::bindOutputFile();
    P::readNumbers();
    P::addMinima();
    P::takeRoot();
    taskio::frameExit();
}
