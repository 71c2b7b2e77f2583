// schools-nofile: the selection over a count that is never read and stays 0,
// so no school number is taken and no entry selected; no file is bound,
// opened or touched.
#include "frame.h"
#include "schools_numbers.h"

using S = schools::SchoolNumbers;

int main() {
    taskio::frameStart();
    S::findRareNumbers();
    taskio::frameExit();
}
