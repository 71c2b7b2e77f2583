// scratch: a fixed sum in three 16-bit variables; touches no file.
#include <cstdint>

#include "frame.h"

std::int16_t firstValue;
std::int16_t secondValue;
std::int16_t sumValue;

int main() {
    taskio::frameStart();
    firstValue = 5;
    secondValue = 6;
    sumValue = static_cast<std::int16_t>(firstValue + secondValue);
    taskio::frameExit();
}
