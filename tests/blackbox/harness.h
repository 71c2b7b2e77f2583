// The black-box harness: a fresh folder with given files, a program run in it
// with its standard output and error captured, and the checks of what the run
// left behind: exit status, the run-time error report, every file byte for
// byte.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shown.h"
#include "temp_folder.h"

namespace blackbox {

using testing_support::readFile;
using testing_support::shown;

// One entry of the folder a program runs in.
struct Entry {
    enum class Kind { file, directory, symlink, fifo, absent };
    Kind kind = Kind::file;
    std::string bytes;           // a file's contents, or a symlink's target
    std::optional<mode_t> mode;  // permission bits the file is made with and must keep
};

Entry file(std::string bytes);
// A file the program's user may not read (mode 000).
Entry unreadable(std::string bytes);
// A file the program's user may read but not write (mode 0444).
Entry readOnly(std::string bytes);
// An empty directory.
Entry directory();
Entry symlinkTo(std::string target);
// A FIFO, which a test opens to feed or hold a program that reads it.
Entry fifo();
// Only among a row's changes: the entry must not exist afterwards.
Entry absent();

// Entries by name relative to the folder; "a/b" names b inside directory a.
using Folder = std::map<std::string, Entry>;

// The folder as it should be after a run: before, with each change put in its
// place (an absent() change removes the entry).
Folder applyChanges(const Folder& before, const Folder& changes);

// A fresh temporary folder. work() is where a program runs; captures and
// logs go beside it, so they never show among the program's files.
class TestFolder {
public:
    TestFolder();

    const std::string& work() const { return work_; }
    std::string aside(const std::string& name) const { return base_.pathOf(name); }
    std::string inWork(const std::string& name) const { return work_ + "/" + name; }

    // Creates the entries, then stamps every one and the folder itself with a
    // fixed old modification time, so any later change shows.
    void populate(const Folder& entries);

    // Lets the unprivileged user (65534) create files in work().
    void handToUnprivilegedUser();

private:
    testing_support::TempFolder base_;
    std::string work_;
};

// The time populate() stamps on every entry.
extern const struct timespec stampedTime;

// Holds files with flock(LOCK_EX) for as long as it lives, as another process
// holding them would. For Windows programs a Windows process holds them, with
// share mode 0, under the same wine server.
class HeldFiles {
public:
    HeldFiles(const TestFolder& folder, const std::vector<std::string>& names);
    ~HeldFiles();
    HeldFiles(const HeldFiles&) = delete;
    HeldFiles& operator=(const HeldFiles&) = delete;

private:
    std::vector<int> fds_;
    pid_t holder_ = -1;     // the Windows process holding the files
    int holderInput_ = -1;  // its standard input: closing it lets the files go
};

// Checks (as GoogleTest failures) that work() holds exactly `expected`, and
// that every entry of `before` not among `changes` keeps its stamped
// modification time; when the set of names is unchanged, the folder's own
// time must be unchanged too (nothing was created or removed, even briefly),
// unless `madeAndTakenAway` allows an entry that was created and removed again.
void expectFolder(const TestFolder& folder, const Folder& before, const Folder& changes, bool madeAndTakenAway = false);

struct RunOptions {
    // Run as user and group 65534 when the tests run as root.
    bool unprivileged = false;
    // Standard output of the program; -1 captures it into a file.
    int stdoutFd = -1;
    // Captures standard output through a pipe instead, so that limits on
    // files do not reach the report.
    bool stdoutThroughPipe = false;
    // Limits the program starts under (RLIMIT_FSIZE, RLIMIT_AS), in bytes.
    std::optional<rlim_t> fileSizeLimit{};
    std::optional<rlim_t> addressSpaceLimit{};
    // Standard descriptors (0 to 2) the program starts without.
    std::vector<int> closedDescriptors{};
    // Signals blocked when the program starts.
    std::vector<int> blockedSignals{};
    // Signals ignored when the program starts, as a shell starts a background
    // job with SIGINT ignored; SIGINT is otherwise at its default, whatever
    // the test run itself was left with.
    std::vector<int> ignoredSignals{};
    // Signals sent to the program before it starts, while blocked, so that
    // they are pending at exec; after the ignored ones are set.
    std::vector<int> pendingSignals{};
    // When set: SIGINT goes to the program, as Ctrl-C, once this entry of
    // work() exists, so the program has got that far.
    std::string interruptOnceExists{};
    // The signal sent then in place of SIGINT.
    int interruptSignal = SIGINT;
    // Sent only once the program also waits inside a read (of a FIFO that
    // nobody writes, say).
    bool interruptOnceReading = false;
    // A descriptor that runIn closes a tenth of a second after it has sent the
    // signal, and in any case before it returns: the writing end of a FIFO the
    // program reads, say, so that a program the signal did not end reads to
    // its end.
    int closeAfterInterrupt = -1;
    // When set: called once the program has started, with its process id,
    // before the harness waits for it: what a test does to the running
    // program at a moment of its choosing (a Ctrl-C, say). It must return
    // within seconds, whatever the program does.
    std::function<void(pid_t)> whileRunning{};
    // When set: the node runner logs the module's calls to this file
    // (emulator::callLogVariable).
    std::string callLog{};
};

struct Outcome {
    bool exited = false;   // false: killed by a signal or timed out
    int status = -1;       // exit status when exited
    int signal = 0;        // the terminating signal otherwise
    bool stopped = false;  // a signal stopped it; runIn let it go on with SIGCONT
    std::string out;       // standard output, when captured
    std::string err;       // standard error
};

// Runs command[0] with the rest as arguments in the folder's work(), with no
// shell, standard input /dev/null and no core file; killed after 20 seconds.
// A Windows program runs under wine, which under its process id is the
// program itself.
Outcome runIn(const TestFolder& folder, const std::vector<std::string>& command, const RunOptions& options = {});

// Whether the process waits inside the system call of this number, as
// /proc shows it; true where /proc cannot tell.
bool insideCall(pid_t pid, long number);

// The path of a built program or probe by name.
std::string programPath(const std::string& name);

// The names of the task programs the build makes, in the build's order.
std::vector<std::string> taskPrograms();

// A tool found on PATH, or at the path given, or nothing.
std::optional<std::string> findTool(const std::string& name);

// The addr2line of the tool chain that built the programs under test.
std::string addressTool();
// Its path, when it is installed.
std::optional<std::string> installedAddressTool();

// The four-line run-time error report: "Runtime error <code> at $XXXXXXXX",
// "  $XXXXXXXX", "  $YYYYYYYY", "", each ended by CR LF.
struct Report {
    int code = 0;
    std::uint32_t failureAddress = 0;
    std::uint32_t frameAddress = 0;
};
// The report, when the text is exactly one well-formed report.
std::optional<Report> parseReport(const std::string& text);

// The run exited, not by a signal, with the status; its standard output is
// exactly the report of reportCode, or nothing when there is none.
void expectEnded(const Outcome& outcome, int status, std::optional<int> reportCode);

// One read or write that strace saw.
struct Call {
    std::string name;  // "read" or "write"
    int fd = -1;
    std::string path;  // what the descriptor stood for
    long size = 0;     // the count asked for
    long result = 0;
};

// Runs the command under `strace -f -y -s 0 -e trace=<syscalls>` in the
// folder; the calls it logged go into `calls`, every logged line that is not
// a read or write into `otherLines`. A module logs its own calls through the
// node runner instead, in the same form: every file call, whatever
// `syscalls` names.
Outcome runTraced(const TestFolder& folder, const std::vector<std::string>& command, const std::string& syscalls,
                  std::vector<Call>& calls, std::vector<std::string>* otherLines = nullptr,
                  const RunOptions& options = {});

// The calls the program made on the test folder's files, as the program
// made them. Natively that is every call; under wine or qemu the loader's
// own file calls are left out (emulator::cannot::traceTheProgramAlone), and
// a short read that wine completes with a read of the rest counts as the one
// read it is (wine::traced).
std::vector<Call> programCalls(const std::vector<Call>& calls, const TestFolder& folder);

// The calls on a descriptor whose path ends with the suffix.
std::vector<Call> callsOn(const std::vector<Call>& calls, const std::string& name, const std::string& pathSuffix);

}  // namespace blackbox
