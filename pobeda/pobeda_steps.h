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
    static inline ShortText rootText;
    static inline std::int16_t rootInteger;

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

    // Steps 2 to 4: the input opened, the output named, four integers read.
    POBEDA_STEP readInput() {
        openInputFile();
        bindOutputFile();
        readNumbers();
    }

    // Steps 5 to 9.
    POBEDA_STEP takeRootOfMinima() {
        addMinima();
        takeRoot();
    }

    // Steps 10 and 11: only now is "pobeda.out" touched.
    POBEDA_STEP replaceOutput() {
        closeInputFile();
        createOutputFile();
    }

    // The text round trip: the default number text of the answer, read back
    // as an integer. It stops at the decimal point, so the value is 0; the
    // failed conversion does not stop the program.
    POBEDA_STEP convertAnswerToInteger() {
        realToText(answer, rootText);
        std::int32_t errorPosition;
        rootInteger = static_cast<std::int16_t>(textToInteger(2, rootText, errorPosition));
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

    // In place of step 12: the integer of the round trip.
    POBEDA_STEP writeRootInteger() {
        writeInteger(0, outFile, rootInteger);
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
// The state of the program that computes in 32 bits.
using Pobeda32 = Pobeda<std::int32_t>;

}  // namespace pobeda
