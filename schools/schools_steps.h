// The state and the steps of schools and the programs beside it that use the
// task files: reading "schools.in" and writing "schools.out". Each program's
// main routine runs a selection of these steps and of those in
// schools_numbers.h and rare_numbers.h in order; they are inlined (TASKIO_STEP) so that every
// check is the main routine's own.
#pragma once

#include <cstdint>

#include "frame.h"
#include "lines.h"
#include "numbers.h"
#include "rare_numbers.h"
#include "task_file_steps.h"

namespace schools {

struct Schools : RareNumbers, taskio::TaskFileSteps<"schools.in", "schools.out"> {
    // The number being written.
    static inline taskio::ShortText numberText;

    // The count stands alone on the first line; the rest of that line is
    // skipped. Only the low 16 bits of the value are kept.
    TASKIO_STEP readCount() {
        readCountWithoutSkipping();
        taskio::skipLine(inFile);
        taskio::checkIo();
    }

    // One line per participant, its first 255 bytes; a file that ends early
    // gives empty lines. A count of 0 or below reads none. Each line's
    // school number is taken as soon as the line is read, and the line is
    // not kept.
    TASKIO_STEP readParticipantLines() {
        startSchoolNumbers();
        for (index = 0; index < participantCount;) {
            ++index;
            taskio::readLine(inFile, lineCopy);
            taskio::checkIo();
            taskio::skipLine(inFile);
            taskio::checkIo();
            takeSchoolNumber(index);
        }
    }

    // The count and the participant lines with no skipLine: the count's
    // line end stays unread, so every line read stops there and is empty.
    // Nothing is taken from the lines.
    TASKIO_STEP readCountWithoutSkipping() {
        participantCount = static_cast<std::int16_t>(taskio::readInteger(inFile));
        taskio::checkIo();
    }
    TASKIO_STEP readParticipantLinesWithoutSkipping() {
        for (index = 0; index < participantCount;) {
            ++index;
            taskio::readLine(inFile, lineCopy);
            taskio::checkIo();
        }
    }

    // The input opened, the output named, the count and the participant
    // lines read.
    TASKIO_STEP readInput() {
        openInputFile();
        bindOutputFile();
        readCountAndLines();
    }

    // As readInput, but "schools.out" is created before anything is read.
    TASKIO_STEP readInputAfterCreatingOutput() {
        openInputFile();
        bindOutputFile();
        createOutputFile();
        readCountAndLines();
    }

    TASKIO_STEP readCountAndLines() {
        readCount();
        readParticipantLines();
    }

    // A count line, then the answers, one per line; every line ends with a
    // line end, the last one too.
    TASKIO_STEP writeAnswers() {
        writeCountAndNumbers(answerCount, true, [](std::int16_t line) { return slots[line].answerIndex; });
    }

    // Every selected entry, repeats and all, in input order, after a count
    // line: the numbers of the selected participants, one per line, each
    // with a line end after it, or all but the last. The participants are
    // gone through until the last selected one is written.
    TASKIO_STEP writeSelectedNumbers(bool lineEndAfterLast) {
        index = 0;
        writeCountAndNumbers(selectedCount, lineEndAfterLast, [](std::int16_t) {
            do ++index;
            while (!isSelected(index));
            return slots[index].numberIndex;
        });
    }

    // The count, then that many numbers, one per line, each followed by a
    // line end, the last one only if lineEndAfterLast; nextNumber gives the
    // distinct number of each line in turn, from the line's place, 1 to count.
    template <class NextNumber>
    TASKIO_STEP writeCountAndNumbers(std::int16_t count, bool lineEndAfterLast, NextNumber nextNumber) {
        taskio::writeInteger(0, outFile, count);
        taskio::checkIo();
        taskio::writeLineEnd(outFile);
        taskio::checkIo();
        for (otherIndex = 0; otherIndex < count;) {
            ++otherIndex;
            copyNumber(numberText, nextNumber(otherIndex));
            taskio::writeText(0, outFile, numberText);
            taskio::checkIo();
            if (!lineEndAfterLast && otherIndex == count) break;
            taskio::writeLineEnd(outFile);
            taskio::checkIo();
        }
    }

    // Every line ends with a line end, the last one too.
    TASKIO_STEP writeSelected() { writeSelectedNumbers(true); }

    // As writeSelected, but the last number has no line end after it; with
    // nothing selected only the count line, 0, and its line end.
    TASKIO_STEP writeSelectedWithoutLastLineEnd() { writeSelectedNumbers(false); }
};

}  // namespace schools
