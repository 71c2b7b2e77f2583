// pobeda-w1: the rounded root's digits alone.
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
    P::writeAnswer(1);
    P::closeOutputFile();
    taskio::frameExit();
}
