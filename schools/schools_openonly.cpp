// schools-openonly: opens "schools.in" and reads nothing.
#include "schools_steps.h"

using S = schools::Schools;

int main() {
    taskio::frameStart();
    S::openInputFile();
    S::bindOutputFile();
    taskio::frameExit();
}
