// The state and the steps of pobeda and the programs beside it. Each program's
// main routine runs a selection of these steps in order; they are inlined so
// that every check and every trap is the main routine's own.
#pragma once

#include <cstdint>

#include "frame.h"
#include "numbers.h"

namespace pobeda {

using namespace taskio;

#define POBEDA_STEP [[gnu::always_inline]] static inline void

// Integer is the type of the numbers, the minima and the sum: 16-bit signed
// in every program but the one that computes in 32 bits.
template <class Integer>
struct Pobeda {
    static inline TaskFile inFile;
    static inline TaskFile outFile;
    static inline Integer numbers[5];  // positions 1 to 4
    static inline Integer index;
    static inline Integer firstMin;
    static inline Integer secondMin;
    static inline Integer sum;
    static inline double root;
    static inline double answer;

    // Step 2: bind and open the input.
    POBEDA_STEP openInputFile() {
        bindFile(inFile, "pobeda.in");
        openInput(inFile);
        checkIo();
    }

    // Step 3: name the output; no file is touched yet.
    POBEDA_STEP bindOutputFile() { bindFile(outFile, "pobeda.out"); }

    // Step 4: four integers, each stored in the width of Integer.
    POBEDA_STEP readNumbers() {
        for (index = 1; index <= 4; ++index) {
            numbers[index] = static_cast<Integer>(readInteger(inFile));
            checkIo();
        }
    }

    // Steps 5 to 7: the two minima and their sum, which wraps in the width of
    // Integer.
    POBEDA_STEP addMinima() {
        firstMin = numbers[1] > numbers[2] ? numbers[2] : numbers[1];
        secondMin = numbers[3] > numbers[4] ? numbers[4] : numbers[3];
        sum = static_cast<Integer>(static_cast<std::uint32_t>(firstMin) + static_cast<std::uint32_t>(secondMin));
    }

    // Steps 8 and 9: a negative sum traps here with run-time error 207.
    POBEDA_STEP takeRoot() {
        root = squareRoot(sum);
        answer = root;
    }

    // Step 10.
    POBEDA_STEP closeInputFile() {
        closeFile(inFile);
        checkIo();
    }

    // Step 11: "pobeda.out" is created, or emptied.
    POBEDA_STEP createOutputFile() {
        openOutput(outFile);
        checkIo();
    }

    // Step 12: the answer rounded to a whole number in the width.
    POBEDA_STEP writeAnswer(std::int32_t width) {
        writeReal(width, 0, outFile, answer);
        checkIo();
    }

    // Step 12 in the default number form.
    POBEDA_STEP writeAnswerInDefaultForm() {
        writeReal(outFile, answer);
        checkIo();
    }

    // Step 13: the buffered bytes reach the file here.
    POBEDA_STEP closeOutputFile() {
        closeFile(outFile);
        checkIo();
    }
};

#undef POBEDA_STEP

// The state of every program that keeps 16-bit numbers.
using Pobeda16 = Pobeda<std::int16_t>;

}  // namespace pobeda
