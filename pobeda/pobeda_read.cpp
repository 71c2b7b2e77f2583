// pobeda-read: stops once the four numbers are read; no root is taken.
#include "pobeda_steps.h"

using P = pobeda::Pobeda16;

int main() {
    taskio::frameStart();
    P::readInput();
    taskio::frameExit();
}
