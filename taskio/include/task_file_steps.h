// The two task files of a program that reads one file and writes another,
// and the steps over them that every such program's main routine runs: open
// the input, name the output, close the input, create the output, and close
// the output. A program's state derives from TaskFileSteps with its files'
// names; the steps are inlined (TASKIO_STEP) like the program's own, so
// every checkIo here is the main routine's own too.
#pragma once

#include "frame.h"

namespace taskio {

template <ShortText inputName, ShortText outputName>
struct TaskFileSteps {
    static inline TaskFile inFile;
    static inline TaskFile outFile;

    // Binds and opens the input: a missing or unreadable input ends the run
    // before anything else is done.
    TASKIO_STEP openInputFile() {
        bindFile(inFile, inputName);
        openInput(inFile);
        checkIo();
    }

    // Names the output only: until createOutputFile, an existing output is
    // left as it was, whatever the run meets.
    TASKIO_STEP bindOutputFile() { bindFile(outFile, outputName); }

    // The input is not needed past this point.
    TASKIO_STEP closeInputFile() {
        closeFile(inFile);
        checkIo();
    }

    // The output is created, or emptied.
    TASKIO_STEP createOutputFile() {
        openOutput(outFile);
        checkIo();
    }

    // Closes the input, and only then creates the output, so a run that
    // fails while reading or computing leaves an existing output unchanged.
    TASKIO_STEP closeInputAndCreateOutput() {
        closeInputFile();
        createOutputFile();
    }

    // The buffered bytes reach the file here; a run that ends before this
    // leaves the output with the whole blocks already passed on.
    TASKIO_STEP closeOutputFile() {
        closeFile(outFile);
        checkIo();
    }
};

}  // namespace taskio
