// The programs of a Windows build run here under wine. This is how the
// harness starts them, and the one place that names where wine differs from
// Windows: a test that meets one of these differences checks what wine does
// and cites the difference by its name here.
#pragma once

#include <string>
#include <vector>

namespace blackbox::wine {

// The programs under test are Windows programs, run under wine.
bool active();

// The file name of a program built under that name: with ".exe" for Windows.
std::string executableName(const std::string& name);

// The command that runs a Windows program under wine, the program named
// first or after strace and its words; any other command stays as it is.
std::vector<std::string> launched(const std::vector<std::string>& command);

// The environment a run is made with: the harness's own, and for Windows
// programs the wine prefix of the user the run is made as (root's, or the
// unprivileged user's) and wine's debug output off.
std::vector<std::string> environment(bool unprivileged);

// The program that holds files with share mode 0 for the rows of files held
// elsewhere (a file locked by a Linux process is invisible to wine).
std::string holderPath();

// The function of the C start-up that calls the main routine.
std::string startUpFunction();

// Where wine differs from Windows.
namespace differences {

// Root opens a read-only file for writing, and empties it; Windows refuses
// it with error 5.
inline constexpr const char* readOnlyFileAsRoot =
    "wine lets root open a read-only file for writing and empties it (Windows: error 5)";
// A hidden or system file is opened for writing with CREATE_ALWAYS and
// FILE_ATTRIBUTE_NORMAL, and emptied; Windows refuses it with error 5 and
// leaves it as it was (the Win32 layer's unit tests check that refusal).
inline constexpr const char* hiddenOrSystemOutputOverwritten =
    "wine overwrites a hidden or system output file (Windows: error 5)";
// INT_MIN / -1 raises integer division by zero (C0000094, code 200);
// Windows raises integer overflow (C0000095, code 215).
inline constexpr const char* integerOverflowIsDivisionByZero =
    "wine raises C0000094 for INT_MIN / -1 (Windows: C0000095, code 215)";
// A terminal as standard output becomes a wine console, which renders the
// text: cursor escapes around every write, and LF sent as CR LF.
inline constexpr const char* terminalIsAConsole =
    "wine turns a terminal on standard output into a console that renders the text";
// wine ends a run whose control-C exception (C000013A) goes unhandled with
// status 1 before any unhandled-exception filter sees it; the filter maps
// that exception to 217. A Ctrl-C reaches the program as a console control
// event all the same.
inline constexpr const char* controlCExceptionEndsTheRun =
    "wine ends a run with status 1 when its control-C exception goes unhandled, before the filter sees it";

// A process over its file-size limit gets SIGXFSZ, which wine leaves at its
// default, ending the process; Windows has no such limit or signal, and a
// Windows program cannot ignore it: under wine it starts with it ignored.
inline constexpr const char* fileSizeLimitSignal =
    "wine leaves SIGXFSZ at its default; the Windows programs start with it ignored";
// Creating a file through a symbolic link whose target lies in a missing
// folder fails with 2 (file not found) under wine; Windows gives 3 for a
// missing folder.
inline constexpr const char* linkIntoMissingFolderIs2 =
    "wine fails a create through a link into a missing folder with 2 (Windows: 3)";
// wine reports a read that fails with EIO as Windows error 21 (not ready),
// code 152; the POSIX layer maps EIO to 161 (read fault).
inline constexpr const char* readErrorIsNotReady =
    "wine reports a read failing with EIO as error 21 (not ready), code 152";
// Started without descriptors 0 to 2, wine gives them to files of its own,
// and the program's standard handles lead there: its report can reach
// wine's own pipes. Windows starts such a program with no standard handles.
inline constexpr const char* closedStandardDescriptors =
    "wine started without descriptors 0 to 2 gives them to files of its own";
// wine itself does not start within 16 MiB of address space.
inline constexpr const char* addressLimitIsWines = "wine itself does not start within 16 MiB of address space";
// A Ctrl-C is SIGINT to the wine process. Until wine has put its SIGINT
// handler in place, SIGINT ends wine itself by that signal; after that, until
// wine's console layer is loaded, it is dropped. Later, wine starts a thread
// that calls the program's console control handler a millisecond or two
// after the signal.
inline constexpr const char* sigintBeforeWineCatchesIt =
    "a SIGINT before wine catches it ends wine by SIGINT; wine's Ctrl-C thread calls the handler ms later";
// A thread that is still starting, or on its way out, when its process ends
// dies with a fault of wine's own (status 11, no report). Under wine the
// Windows layer ends the process only once the main thread is the last; a
// SIGINT in the microseconds between that look and the end still starts such
// a thread.
inline constexpr const char* threadStartingAtTheEndFaults =
    "wine faults when the process ends while one of its threads is still starting";

// Known too, though no test meets them: a read-only file system refuses an
// open with error 5 (Windows: 19, code 150); a pipe whose writer has closed
// it reads 0 bytes (Windows: error 109; both end the input); the limit of
// open handles is the wine server's, not the process's.

}  // namespace differences

// Set-ups that exist on POSIX only; the Win32 layer's counterparts are its
// unit tests, which fail its own calls through its table.
namespace posixOnly {

inline constexpr const char* injectedSystemCalls =
    "injects failures into the POSIX layer's own system calls (the Win32 layer's are failed in its unit tests)";
inline constexpr const char* blockedSignals =
    "a signal mask exists on POSIX only; under wine a fault signal blocked by the parent ends wine's process";
inline constexpr const char* fifo = "a FIFO is a POSIX file; Windows has none";
inline constexpr const char* signals =
    "signals by number are POSIX; a Windows program meets Ctrl-C as a console event (Win32CtrlC)";

}  // namespace posixOnly

// How a Windows program's file calls show under strace, which sees the wine
// process: not differences from Windows, but what the tests that count
// system calls must allow for.
namespace traced {

// wine itself reads and writes many files (its libraries, the prefix, the
// wine server's pipes): only calls on the test's own files count.
inline constexpr const char* wineHasFilesOfItsOwn =
    "wine reads and writes files of its own; only the test folder's files count";
// The wine server opens files on the program's behalf: the program's process
// only looks the name up and then reads and writes the descriptor it gets.
inline constexpr const char* serverOpensTheFiles = "the wine server, not the program's process, opens the files";
// wine looks names up in the working folder of its own accord: the folder
// itself, and any module the C start-up asks a handle of
// (libgcc_s_dw2-1.dll); a lookup by module handle opens no file.
inline constexpr const char* wineLooksUpModules =
    "wine looks the working folder and module names up in it; only the task files count";
// wine completes a short ReadFile of a disk file with a read of the rest, so
// one ReadFile can show as two reads.
inline constexpr const char* shortReadCompleted =
    "wine completes a short ReadFile of a disk file with a second read of the rest";

}  // namespace traced

}  // namespace blackbox::wine
