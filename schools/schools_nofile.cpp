// schools-nofile: extraction, counting and selection over a count that is
// never read and stays 0; no file is bound, opened or touched.
#include "frame.h"
#include "schools_numbers.h"

using S = schools::SchoolNumbers;

int main() {
    taskio::frameStart();
    S::findRareNumbers();
    taskio::frameExit();
}
