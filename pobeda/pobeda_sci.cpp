// pobeda-sci: the root in the default number form, 22 bytes.
#include "pobeda_steps.h"

using P = pobeda::Pobeda16;

int main() {
    taskio::frameStart();
    P::readInput();
    P::takeRootOfMinima();
    P::closeInputAndCreateOutput();
    P::writeAnswerInDefaultForm();
    P::closeOutputFile();
    taskio::frameExit();
}
