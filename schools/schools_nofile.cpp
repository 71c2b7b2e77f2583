// schools-nofile: the selection over a count that is never read and stays 0,
// so no school number is taken and no entry selected; no file is bound,
// opened or touched.
#include "frame.h"
#include "rare_numbers.h"

using S = schools::RareNumbers;

int main() {
    taskio::frameStart();
    S::findRareNumbers();
    taskio::frameExit();
}
