// pobeda-empty: "pobeda.out" created, or emptied, and closed with nothing written.
#include "pobeda_steps.h"

using P = pobeda::Pobeda16;

int main() {
    taskio::frameStart();
    P::openInputFile();
    P::bindOutputFile();
    P::readNumbers();
    P::addMinima();
    P::takeRoot();
    P::closeInputFile();
    P::createOutputFile();
    P::closeOutputFile();
    taskio::frameExit();
}
