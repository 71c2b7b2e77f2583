// pobeda-int: the root through its text and back, written as an integer.
#include "pobeda_steps.h"

using P = pobeda::Pobeda16;

int main() {
    taskio::frameStart();
    P::openInputFile();
    P::bindOutputFile();
    P::readNumbers();
    P::addMinima();
    P::takeRoot();
    P::convertAnswerToInteger();
    P::closeInputFile();
    P::createOutputFile();
    P::writeRootInteger();
    P::closeOutputFile();
    taskio::frameExit();
}
