// pobeda-w1000: 32-bit arithmetic, the rounded root in 1000 characters.
#include "pobeda_steps.h"

using P = pobeda::Pobeda32;

int main() {
    taskio::frameStart();
    P::openInputFile();
    P::bindOutputFile();
    P::readNumbers();
    P::addMinima();
    P::takeRoot();
    P::closeInputFile();
    P::createOutputFile();
    P::writeAnswer(1000);
    P::closeOutputFile();
    taskio::frameExit();
}
