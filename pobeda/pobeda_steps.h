// The state and the steps of pobeda and the programs beside it. Each program's
// main routine runs a selection of these steps in order; they are inlined
// (TASKIO_STEP) so that every check and every trap is the main routine's own.
#pragma once

#include <cstdint>

#include "frame.h"
#include "numbers.h"
#include "task_file_steps.h"

namespace pobeda {

// Integer is the type of the numbers, the minima and the sum: 16-bit signed
// in every program but the one that computes in 32 bits.
template <class Integer>
struct Pobeda : taskio::TaskFileSteps<"pobeda.in", "pobeda.out"> {
    static inline Integer numbers[5];  // positions 1 to 4
    static inline Integer index;
    static inline Integer firstMin;
    static inline Integer secondMin;
    static inline Integer sum;
    static inline double root;
    static inline double answer;
    static inline taskio::ShortText rootText;
    static inline std::int16_t rootInteger;

    // Four integers, each cut to the width of Integer with no range error.
    TASKIO_STEP readNumbers() {
        for (index = 1; index <= 4; ++index) {
            numbers[index] = static_cast<Integer>(taskio::readInteger(inFile));
            taskio::checkIo();
        }
    }

    // The smaller of the first two, the smaller of the last two, and their
    // sum, which wraps in the width of Integer.
    TASKIO_STEP addMinima() {
        firstMin = numbers[1] > numbers[2] ? numbers[2] : numbers[1];
        secondMin = numbers[3] > numbers[4] ? numbers[4] : numbers[3];
        sum = static_cast<Integer>(static_cast<std::uint32_t>(firstMin) + static_cast<std::uint32_t>(secondMin));
    }

    // The square root of the sum: a negative sum is an invalid operation,
    // which traps here and ends the run with run-time error 207.
    TASKIO_STEP takeRoot() {
        root = taskio::squareRoot(sum);
        answer = root;
    }

    // The input opened, the output named, four integers read.
    TASKIO_STEP readInput() {
        openInputFile();
        bindOutputFile();
        readNumbers();
    }

    // The root of the sum of the two minima, kept as the answer.
    TASKIO_STEP takeRootOfMinima() {
        addMinima();
        takeRoot();
    }

    // The text round trip: the default number text of the answer, read back
    // as an integer. It stops at the decimal point, so the value is 0; the
    // failed conversion does not stop the program.
    TASKIO_STEP convertAnswerToInteger() {
        taskio::realToText(answer, rootText);
        std::int32_t errorPosition;
        rootInteger = static_cast<std::int16_t>(taskio::textToInteger(2, rootText, errorPosition));
    }

    // The answer rounded to a whole number, right-aligned in the width.
    TASKIO_STEP writeAnswer(std::int32_t width) {
        taskio::writeReal(width, 0, outFile, answer);
        taskio::checkIo();
    }

    // The answer in the default number form: the exponent form in 22
    // characters, 23 where rounding adds a leading digit.
    TASKIO_STEP writeAnswerInDefaultForm() {
        taskio::writeReal(outFile, answer);
        taskio::checkIo();
    }

    // The integer of the text round trip, with no padding.
    TASKIO_STEP writeRootInteger() {
        taskio::writeInteger(0, outFile, rootInteger);
        taskio::checkIo();
    }
};

// The state of every program that keeps 16-bit numbers.
using Pobeda16 = Pobeda<std::int16_t>;
// The state of the program that computes in 32 bits.
using Pobeda32 = Pobeda<std::int32_t>;

}  // namespace pobeda
