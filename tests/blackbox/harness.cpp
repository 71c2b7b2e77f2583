/*
 * Builds a test's folder, runs a program in it as a child process, and compares what is left
 * behind with what was expected. populate fills the folder and stamps it with one fixed time;
 * runIn opens the captures, forks, waits and returns an Outcome; expectFolder then reads the tree
 * back and takes a changed stamp as proof that something was touched. Nothing but the run may
 * therefore write to the folder between populate and expectFolder. Failed set-up in the test
 * process throws, while a program that misbehaves becomes a gtest failure. runTraced wraps the
 * same run and turns its call log into Call records.
 */
#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "emulator.h"
#include "wine.h"

namespace blackbox {

namespace {

// Plain numbers suffice here, as chown, setgid and setuid look up no account.
constexpr uid_t unprivilegedUser = 65534;
constexpr gid_t unprivilegedGroup = 65534;

// Takes the reason from errno, so it has to follow the failed call with no other system call
// between.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// A file's contents even when its mode forbids reading to a non-root owner.
std::string readEntry(const std::string& path, mode_t mode) {
    // The second attempt depends on errno still holding the reason the first read failed. Giving
    // the owner read permission for a moment leaves the modification time alone, and the old mode
    // is put back whether or not the second read works.
    if (auto bytes = readFile(path)) return *bytes;
    if (errno == EACCES && ::chmod(path.c_str(), mode | S_IRUSR) == 0) {
        auto bytes = readFile(path);
        ::chmod(path.c_str(), mode);
        if (bytes) return *bytes;
    }
    // The reason stands in for the contents, so an unreadable file shows up as a byte mismatch in
    // expectFolder instead of ending the test.
    return "<unreadable: " + std::string(std::strerror(errno)) + ">";
}

// An entry as found on disk. Its time is kept beside the Entry, since a test describes an expected
// entry without one.
struct Observed {
    Entry entry;
    timespec mtime{};
};

// Walks the tree depth first and records entries under names relative to root, such as "d/x", the
// same form a Folder uses as its keys. A directory that cannot be opened adds nothing.
void observe(const std::string& root, const std::string& prefix, std::map<std::string, Observed>& into) {
    DIR* dir = ::opendir((root + (prefix.empty() ? "" : "/" + prefix)).c_str());
    if (dir == nullptr) return;
    // The names are collected and the directory closed before any recursion, so nested folders do
    // not pile up open descriptors.
    std::vector<std::string> names;
    while (dirent* item = ::readdir(dir)) {
        std::string name = item->d_name;
        if (name != "." && name != "..") names.push_back(prefix.empty() ? name : prefix + "/" + name);
    }
    ::closedir(dir);
    for (const auto& name : names) {
        std::string path = root + "/" + name;
        struct stat status;
        // lstat describes a link itself and not its target, so a dangling link is still seen. An
        // entry that is gone by now is passed over.
        if (::lstat(path.c_str(), &status) != 0) continue;
        Observed seen;
        seen.mtime = status.st_mtim;
        // Drops the file type bits and keeps the permissions with the set-id and sticky bits:
        // 0100644 becomes 0644.
        seen.entry.mode = status.st_mode & 07777;
        if (S_ISDIR(status.st_mode)) {
            seen.entry.kind = Entry::Kind::directory;
            into[name] = seen;
            observe(root, name, into);
            continue;
        }
        if (S_ISLNK(status.st_mode)) {
            seen.entry.kind = Entry::Kind::symlink;
            char target[4096];
            ssize_t n = ::readlink(path.c_str(), target, sizeof target);
            // readlink writes no terminating null, so the length must come from its result; a
            // failure gives an empty target.
            seen.entry.bytes.assign(target, n > 0 ? static_cast<std::size_t>(n) : 0);
        } else if (S_ISFIFO(status.st_mode)) {
            // A FIFO is recorded without being opened, because opening one for reading would wait
            // for a writer.
            seen.entry.kind = Entry::Kind::fifo;
        } else if (S_ISREG(status.st_mode)) {
            seen.entry.kind = Entry::Kind::file;
            seen.entry.bytes = readEntry(path, status.st_mode & 07777);
        } else {
            // Sockets and devices have no kind of their own. The marker text makes them differ
            // from the file a test expected.
            seen.entry.kind = Entry::Kind::file;
            seen.entry.bytes = "<not a regular file>";
        }
        into[name] = seen;
    }
}

const char* kindName(Entry::Kind kind) {
    switch (kind) {
        case Entry::Kind::file: return "file";
        case Entry::Kind::directory: return "directory";
        case Entry::Kind::symlink: return "symlink";
        case Entry::Kind::fifo: return "FIFO";
        case Entry::Kind::absent: return "absent";
    }
    return "?";
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Sets the access and the modification time. Not following links means a dangling link can be
// stamped and a link's target keeps its own times.
void stamp(const std::string& path) {
    timespec times[2] = {stampedTime, stampedTime};
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) fail("utimensat " + path);
}

// Whether the process is inside a read: the system call it is in, by the
// number its line in /proc starts with, is read. An emulated program's is
// the emulator's own read on its behalf. Where /proc does not tell, it
// counts as reading, so that a run is interrupted still, if less surely.
bool insideRead(pid_t pid) { return insideCall(pid, SYS_read); }

// The strings as execve takes them, ending with a null pointer; they point
// into words, which must outlive them.
std::vector<char*> execArguments(const std::vector<std::string>& words) {
    // The cast is there because execve is declared with non-const strings; it does not write to
    // them. A change to words after this call could leave the pointers dangling.
    std::vector<char*> pointers;
    for (const auto& word : words) pointers.push_back(const_cast<char*>(word.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

// Looks for the call number at the start of each thread's line in /proc. The space after the
// number keeps 1 from matching a line that starts with 17. A thread that is computing shows the
// word "running" there and so does not match.
bool insideCall(pid_t pid, long number) {
    // Any of its threads: a module's call is made by the node runner's
    // worker thread.
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    // No task folder, for instance because the process has just gone, counts as being inside the
    // call, so that a caller waiting for this does not wait in vain.
    if (dir == nullptr) return true;
    bool inside = false;
    while (dirent* task = ::readdir(dir)) {
        if (task->d_name[0] == '.') continue;
        const auto call = readFile(tasks + "/" + task->d_name + "/syscall");
        inside = inside || (call && call->rfind(std::to_string(number) + " ", 0) == 0);
    }
    ::closedir(dir);
    return inside;
}

// Anything written or created during a run gets the current time, which cannot equal this one.
const timespec stampedTime = {981173106, 7};  // 2001-02-03, with nanoseconds

// An Entry without a mode leaves the choice to populate and has expectFolder skip the permission
// check; one with a mode, such as 0444, is both set and checked.
Entry file(std::string bytes) { return Entry{Entry::Kind::file, std::move(bytes), std::nullopt}; }
Entry unreadable(std::string bytes) { return Entry{Entry::Kind::file, std::move(bytes), mode_t{0}}; }
Entry readOnly(std::string bytes) { return Entry{Entry::Kind::file, std::move(bytes), mode_t{0444}}; }
Entry directory() { return Entry{Entry::Kind::directory, "", std::nullopt}; }
Entry symlinkTo(std::string target) { return Entry{Entry::Kind::symlink, std::move(target), std::nullopt}; }
Entry fifo() { return Entry{Entry::Kind::fifo, "", std::nullopt}; }
Entry absent() { return Entry{Entry::Kind::absent, "", std::nullopt}; }

// Starts from the old state and lets each change win: with a and b before, and changes that make b
// absent and add c, the result is a and c. Taking away a name that was not there has no effect.
Folder applyChanges(const Folder& before, const Folder& changes) {
    Folder after = before;
    for (const auto& [name, entry] : changes) {
        if (entry.kind == Entry::Kind::absent)
            after.erase(name);
        else
            after[name] = entry;
    }
    return after;
}

// The program works in a subfolder of the temporary one, so captures, logs and program copies can
// lie beside it without showing up among its entries or altering its modification time.
TestFolder::TestFolder() : work_(base_.pathOf("work")) {
    if (::mkdir(work_.c_str(), 0755) != 0) fail("mkdir " + work_);
}

void TestFolder::populate(const Folder& entries) {
    // std::map order puts a directory before the entries inside it.
    for (const auto& [name, entry] : entries) {
        std::string path = inWork(name);
        switch (entry.kind) {
            case Entry::Kind::file:
                testing_support::writeFile(path, entry.bytes);
                // The mode is set after the contents are written, since an owner other than root
                // could not open a file of mode 0 or 0444 for writing. Unlike a mode given at
                // creation, chmod's is not reduced by the umask.
                if (entry.mode && ::chmod(path.c_str(), *entry.mode) != 0) fail("chmod " + path);
                break;
            case Entry::Kind::directory:
                if (::mkdir(path.c_str(), entry.mode.value_or(0755)) != 0) fail("mkdir " + path);
                break;
            case Entry::Kind::symlink:
                if (::symlink(entry.bytes.c_str(), path.c_str()) != 0) fail("symlink " + path);
                break;
            case Entry::Kind::fifo:
                if (::mkfifo(path.c_str(), entry.mode.value_or(0644)) != 0) fail("mkfifo " + path);
                break;
            case Entry::Kind::absent: break;
        }
    }
    // Stamping is a pass of its own because creating an entry changes the modification time of the
    // directory that receives it. The work folder is stamped last for the same reason. Absent
    // entries have nothing on disk to stamp.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->second.kind != Entry::Kind::absent) stamp(inWork(it->first));
    stamp(work_);
}

void TestFolder::handToUnprivilegedUser() {
    // Without root there is no other user to switch to, and runIn leaves the user as it is in that
    // case too.
    if (::geteuid() != 0) return;
    // Mode 0711 lets the other user pass through the outer folder to a known name without listing
    // what is in it.
    if (::chmod(base_.path().c_str(), 0711) != 0) fail("chmod " + base_.path());
    // Just the folder changes hands, not the entries in it: the run can create and remove entries
    // there, but an existing file's mode applies to it as to a stranger.
    if (::chown(work_.c_str(), unprivilegedUser, unprivilegedGroup) != 0) fail("chown " + work_);
    stamp(work_);
}

// Holds the named files until the object is destroyed: through a helper process under wine, and by
// flock otherwise. With no names it does nothing.
HeldFiles::HeldFiles(const TestFolder& folder, const std::vector<std::string>& names) {
    if (!names.empty() && wine::active()) {
        // Share modes count only among the processes of one wine server.
        int input[2];
        // Both ends are close-on-exec, so neither the holder nor a program started later keeps a
        // copy of the writing end. The holder's input thus ends as soon as the destructor closes
        // ours.
        if (::pipe2(input, O_CLOEXEC) != 0) fail("pipe");
        const std::string outPath = folder.aside("holder.out");
        int outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int errFd = ::open(folder.aside("holder.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (outFd < 0 || errFd < 0) fail("open holder captures");
        std::vector<std::string> command = {wine::holderPath()};
        command.insert(command.end(), names.begin(), names.end());
        command = wine::launched(command);
        // The pointer lists are built before the fork, and command and variables stay alive beside
        // them, so the child has nothing left to allocate.
        std::vector<char*> argv = execArguments(command);
        const std::vector<std::string> variables = wine::environment(false);
        std::vector<char*> envp = execArguments(variables);
        holder_ = ::fork();
        if (holder_ < 0) fail("fork");
        if (holder_ == 0) {
            ::dup2(input[0], 0);
            ::dup2(outFd, 1);
            ::dup2(errFd, 2);
            if (::chdir(folder.work().c_str()) != 0) ::_exit(126);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(126);
        }
        ::close(input[0]);
        ::close(outFd);
        ::close(errFd);
        holderInput_ = input[1];
        // It says "held" once it holds every file.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The whole text must equal "held"; a partly written word keeps the loop waiting.
        while (readFile(outPath).value_or("") != "held") {
            int status;
            // Notices a holder that ended early, including a child that failed to start and left
            // with 126, instead of sitting out the 20 seconds.
            if (::waitpid(holder_, &status, WNOHANG) == holder_) {
                holder_ = -1;
                throw std::runtime_error("the holder of the files ended before it held them");
            }
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("the holder did not hold the files");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return;
    }
    // The names must be distinct: a second open of the same file is a separate holder to flock, so
    // its request would wait for the first one without end.
    for (const auto& name : names) {
        std::string path = folder.inWork(name);
        // flock works on a descriptor opened for reading, which leaves the file's stamp as it was.
        // The lock lasts as long as the descriptor kept in fds_.
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) fail("open to hold " + path);
        if (::flock(fd, LOCK_EX) != 0) fail("flock " + path);
        fds_.push_back(fd);
    }
}

HeldFiles::~HeldFiles() {
    for (int fd : fds_) ::close(fd);
    // Ending the holder's input has to come before the wait, or the wait would be for a process
    // that is itself still waiting for input.
    if (holderInput_ >= 0) ::close(holderInput_);
    if (holder_ > 0) {
        int status;
        while (::waitpid(holder_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

// Compares what is on disk with before plus changes. It goes through the names found in either, so
// a missing entry and a surplus one are both reported, and it carries on after a mismatch to show
// the rest.
void expectFolder(const TestFolder& folder, const Folder& before, const Folder& changes, bool madeAndTakenAway) {
    const Folder expected = applyChanges(before, changes);
    std::map<std::string, Observed> seen;
    observe(folder.work(), "", seen);

    std::set<std::string> names;
    for (const auto& [name, entry] : expected) names.insert(name);
    for (const auto& [name, entry] : seen) names.insert(name);

    for (const auto& name : names) {
        auto want = expected.find(name);
        auto got = seen.find(name);
        if (got == seen.end()) {
            // The name came from one of the two maps and is not on disk, so it is an expected one
            // and want is valid here.
            ADD_FAILURE() << "\"" << name << "\" should exist afterwards as a " << kindName(want->second.kind)
                          << " holding \"" << shown(want->second.bytes) << "\", but is missing";
            continue;
        }
        if (want == expected.end()) {
            ADD_FAILURE() << "\"" << name << "\" must not exist afterwards, but is a "
                          << kindName(got->second.entry.kind) << " holding \"" << shown(got->second.entry.bytes)
                          << "\"";
            continue;
        }
        const Entry& w = want->second;
        const Entry& g = got->second.entry;
        // One side is made a std::string so that the texts are compared and not the pointers.
        EXPECT_EQ(kindName(g.kind), std::string(kindName(w.kind))) << "kind of \"" << name << "\"";
        // With different kinds a comparison of bytes would add noise to the failure already given,
        // and directories carry no bytes.
        if (w.kind == g.kind && w.kind != Entry::Kind::directory) {
            EXPECT_EQ(shown(g.bytes), shown(w.bytes))
                << (w.kind == Entry::Kind::symlink ? "target of \"" : "bytes of \"") << name << "\" (" << g.bytes.size()
                << " bytes, expected " << w.bytes.size() << ")";
        }
        // A link's own permission bits say nothing about access, so they are left out.
        if (w.mode && w.kind != Entry::Kind::symlink) {
            EXPECT_EQ(*g.mode, *w.mode) << "permission bits of \"" << name << "\"";
        }
        // An entry named in changes may have any time, even when its bytes are the old ones. A
        // subfolder in which the run creates or removes something gets a new time as well, so it
        // has to be named in changes itself.
        if (before.count(name) && !changes.count(name)) {
            EXPECT_TRUE(sameTime(got->second.mtime, stampedTime))
                << "\"" << name << "\" must be left as it was, but its modification time changed";
        }
    }

    std::set<std::string> namesBefore, namesAfter;
    for (const auto& [name, entry] : before) namesBefore.insert(name);
    for (const auto& [name, entry] : expected) namesAfter.insert(name);
    // Adding or removing an entry directly in the folder changes its time, so the stamp can be
    // asked for only when the names are the same before and after. A run known to create something
    // and remove it again is exempted by madeAndTakenAway.
    if (namesBefore == namesAfter && !madeAndTakenAway) {
        struct stat status;
        ASSERT_EQ(::stat(folder.work().c_str(), &status), 0);
        EXPECT_TRUE(sameTime(status.st_mtim, stampedTime))
            << "the folder's modification time changed: an entry was created or removed during the run";
    }
}

namespace {

// Where a run's standard descriptors lead: the ends the program gets as 0 to
// 2, and the reading end of its standard output when that is a pipe.
struct Captures {
    // A value of -1 means there is no such descriptor.
    int out = -1, err = -1, in = -1;
    bool outOwned = false;  // out is ours to close once the program has it
    int outPipe = -1;
    std::string outPath, errPath;
};

// Standard output as the options ask (a given descriptor, a pipe, or a
// file beside the folder), standard error into a file beside it, standard
// input /dev/null.
Captures openCaptures(const TestFolder& folder, const RunOptions& options) {
    Captures captures;
    captures.outPath = folder.aside("stdout");
    captures.errPath = folder.aside("stderr");
    // A descriptor the caller gives stays the caller's: it is not closed after the fork, and what
    // goes to it does not appear in the Outcome.
    captures.out = options.stdoutFd;
    if (options.stdoutFd < 0 && options.stdoutThroughPipe) {
        int ends[2];
        // Close-on-exec leaves the program just the copies that dup2 makes as 0 to 2, and no
        // reading end of its own output.
        if (::pipe2(ends, O_CLOEXEC) != 0) fail("pipe");
        captures.outPipe = ends[0];
        captures.out = ends[1];
        captures.outOwned = true;
    } else if (options.stdoutFd < 0) {
        // Truncating matters when one folder serves several runs: an earlier run's output would
        // otherwise remain behind a shorter one.
        captures.out = ::open(captures.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (captures.out < 0) fail("create " + captures.outPath);
        captures.outOwned = true;
    }
    captures.err = ::open(captures.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    captures.in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (captures.err < 0 || captures.in < 0) fail("open captures");
    return captures;
}

// The words to exec: the unprivileged user may not reach the build folder
// (a clone made with mode 700, say), so it runs a copy of the program kept
// beside the folder, which it can reach; a Windows or emulated program goes
// after its launcher.
std::vector<std::string> launchedCommand(const TestFolder& folder, const std::vector<std::string>& command,
                                         bool dropPrivileges) {
    std::vector<std::string> words = command;
    if (dropPrivileges) {
        // The program must be the first word here, as that is the word replaced by the copy. The
        // .exe ending is kept for Windows programs.
        words[0] = folder.aside(std::filesystem::path(command[0]).extension() == ".exe" ? "program.exe" : "program");
        // An earlier run in the same folder may have left a copy already.
        std::filesystem::copy_file(command[0], words[0], std::filesystem::copy_options::overwrite_existing);
        if (::chmod(words[0].c_str(), 0755) != 0) fail("chmod " + words[0]);
    }
    // The copy has to exist by now, because emulator::launched reads the file's first bytes to
    // decide whether it needs the emulator.
    return wine::launched(emulator::launched(words));
}

// From here to exec the child makes only async-signal-safe calls.

// Says why the child could not start the program, on its standard error,
// and ends it.
[[noreturn]] void childFails(int errFd, const char* what) {
    // The reason is fetched before the first write, which could change errno.
    const char* reason = std::strerror(errno);
    (void)!::write(errFd, what, std::strlen(what));
    (void)!::write(errFd, reason, std::strlen(reason));
    ::_exit(126);
}

// The captures as 0 to 2, and the descriptors the options close.
void takeStandardDescriptors(const Captures& captures, const RunOptions& options) {
    ::dup2(captures.in, 0);
    ::dup2(captures.out, 1);
    ::dup2(captures.err, 2);
    // Closing comes after the three dup2 calls, so a test can have the program start without one
    // of 0 to 2. childFails still gets its message out, since it writes to the original capture
    // descriptor and not to 2.
    for (int fd : options.closedDescriptors) ::close(fd);
}

// The signal mask and dispositions the options ask for; SIGINT is otherwise
// at its default, whatever the test run itself was left with.
void setSignals(const RunOptions& options) {
    // The mask replaces the inherited one entirely, so a signal not named here is unblocked. The
    // mask and ignored dispositions carry over exec into the program.
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal : options.blockedSignals) sigaddset(&blocked, signal);
    ::sigprocmask(SIG_SETMASK, &blocked, nullptr);
    struct sigaction disposition {};
    disposition.sa_handler = SIG_DFL;
    ::sigaction(SIGINT, &disposition, nullptr);
    disposition.sa_handler = SIG_IGN;
    for (int signal : options.ignoredSignals) ::sigaction(signal, &disposition, nullptr);
    // Sent after the mask is in place: a blocked signal stays pending across exec and meets the
    // program at its start, while one that is not blocked would act on this child at once.
    for (int signal : options.pendingSignals) ::kill(::getpid(), signal);
}

// The limits the options ask for, and a finite stack, which a runaway
// recursion must meet.
void setLimits(const RunOptions& options, int errFd) {
    // Sets the soft and the hard limit alike, so an unprivileged program cannot raise it again.
    // Without a value the inherited limit stays.
    auto limit = [&](int resource, std::optional<rlim_t> bytes, const char* what) {
        if (!bytes) return;
        rlimit value{*bytes, *bytes};
        if (::setrlimit(resource, &value) != 0) childFails(errFd, what);
    };
    limit(RLIMIT_FSIZE, options.fileSizeLimit, "setrlimit RLIMIT_FSIZE: ");
    if (options.fileSizeLimit && wine::active()) {
        // wine::differences::fileSizeLimitSignal: a Windows program
        // cannot ignore SIGXFSZ itself, so it starts with it ignored.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, nullptr);
    }
    limit(RLIMIT_AS, options.addressSpaceLimit, "setrlimit RLIMIT_AS: ");
    // A run a signal ends leaves no core file among the program's files.
    limit(RLIMIT_CORE, rlim_t{0}, "setrlimit RLIMIT_CORE: ");
    // Lowers just the soft limit, to 8 MiB (8388608 bytes), when it is unlimited or larger; a
    // smaller one is kept.
    rlimit stack;
    if (::getrlimit(RLIMIT_STACK, &stack) == 0 && (stack.rlim_cur == RLIM_INFINITY || stack.rlim_cur > (8u << 20))) {
        stack.rlim_cur = 8u << 20;
        ::setrlimit(RLIMIT_STACK, &stack);
    }
}

void becomeUnprivileged(int errFd) {
    // The order matters: the groups and the group id can be changed only while the process is
    // still root, so the user id goes last.
    if (::setgroups(0, nullptr) != 0) childFails(errFd, "setgroups: ");
    if (::setgid(unprivilegedGroup) != 0) childFails(errFd, "setgid: ");
    if (::setuid(unprivilegedUser) != 0) childFails(errFd, "setuid: ");
}

// Runs in the forked child and does not return. The limits are set while any root rights are still
// there, and the folder is entered after they are dropped, so a folder the user cannot enter is
// reported as a failed chdir.
[[noreturn]] void startInChild(const TestFolder& folder, const Captures& captures, const RunOptions& options,
                               bool dropPrivileges, char* const* argv, char* const* envp) {
    takeStandardDescriptors(captures, options);
    setSignals(options);
    setLimits(options, captures.err);
    if (dropPrivileges) becomeUnprivileged(captures.err);
    if (::chdir(folder.work().c_str()) != 0) childFails(captures.err, "chdir: ");
    ::execve(argv[0], argv, envp);
    // Reached only when execve failed, since a successful one does not return. There is no search
    // through PATH, so the first word must be a usable path.
    childFails(captures.err, "exec: ");
}

// How the run ended: its wait status, and whether a signal stopped it on
// the way.
struct RunEnd {
    // stopped stays true after the run has been continued, whatever its final status is.
    int status = 0;
    bool stopped = false;
};

// Waits for the run to end: sends it the signal the options name once their
// entry exists (and it reads, if they ask), lets it go on with SIGCONT when
// a signal stops it, and kills it after 20 seconds.
RunEnd waitForRun(pid_t pid, const TestFolder& folder, const RunOptions& options, const std::string& program) {
    RunEnd end;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // With no entry to wait for, the signal counts as already sent. closeAt is then the clock's
    // zero, so a descriptor to close goes on the first turn of the loop.
    bool interrupted = options.interruptOnceExists.empty();
    // The descriptor to close after the signal goes only once a signal that
    // ends the run has had time to: a host that ends the run from its own
    // handler (the node runner's) takes longer than the kernel does.
    int toClose = options.closeAfterInterrupt;
    std::chrono::steady_clock::time_point closeAt{};
    for (;;) {
        // Polls without blocking, since the loop has the signal, the descriptor and the deadline
        // to watch as well. WUNTRACED makes a stopped child show up here too.
        pid_t done = ::waitpid(pid, &end.status, WNOHANG | WUNTRACED);
        if (done == pid && WIFSTOPPED(end.status)) {
            end.stopped = true;
            ::kill(pid, SIGCONT);
            continue;
        }
        if (done == pid) break;
        if (done < 0 && errno != EINTR) fail("waitpid");
        // Both conditions are tested anew on each turn until they hold together; the signal is
        // then sent once.
        if (!interrupted && ::access(folder.inWork(options.interruptOnceExists).c_str(), F_OK) == 0 &&
            (!options.interruptOnceReading || insideRead(pid))) {
            ::kill(pid, options.interruptSignal);
            interrupted = true;
            closeAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        }
        if (interrupted && toClose >= 0 && std::chrono::steady_clock::now() >= closeAt) {
            ::close(toClose);
            toClose = -1;
        }
        // The wait after SIGKILL collects the child, so the Outcome shows signal 9 and not an
        // exit.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &end.status, 0);
            ADD_FAILURE() << program << " did not finish within 20 seconds";
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The descriptor is closed here if the run ended first. It therefore belongs to this function
    // in either case, and the caller must not close it.
    if (toClose >= 0) ::close(toClose);
    return end;
}

// What the ended run gave: how it ended, and its captured output and error.
Outcome outcomeOf(const RunEnd& end, const Captures& captures, const RunOptions& options) {
    Outcome outcome;
    // Exactly one kind of ending is filled in: an exit with 207 gives status 207 and signal 0, an
    // end by SIGKILL gives status -1 and signal 9.
    outcome.exited = WIFEXITED(end.status);
    outcome.status = outcome.exited ? WEXITSTATUS(end.status) : -1;
    outcome.signal = WIFSIGNALED(end.status) ? WTERMSIG(end.status) : 0;
    outcome.stopped = end.stopped;
    if (captures.outPipe >= 0) {
        // A report is far smaller than what a pipe holds: it is all there.
        char block[4096];
        // The loop ends when read returns 0, which requires every writing end to be gone: the
        // program's with its end, ours because runIn closed it after the fork.
        for (;;) {
            ssize_t n = ::read(captures.outPipe, block, sizeof block);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            outcome.out.append(block, static_cast<std::size_t>(n));
        }
        ::close(captures.outPipe);
    } else if (options.stdoutFd < 0) {
        outcome.out = readFile(captures.outPath).value_or("");
    }
    outcome.err = readFile(captures.errPath).value_or("");
    return outcome;
}

}  // namespace

// Does one whole run: captures, command, environment, fork, wait, Outcome. Whatever allocates
// memory is prepared before the fork, so the child finds its words and variables ready.
Outcome runIn(const TestFolder& folder, const std::vector<std::string>& command, const RunOptions& options) {
    if (command.empty()) throw std::invalid_argument("empty command");
    const Captures captures = openCaptures(folder, options);
    // A test process that is not root runs the program under its own user, without making a copy
    // of it.
    const bool dropPrivileges = options.unprivileged && ::geteuid() == 0;
    const std::vector<std::string> words = launchedCommand(folder, command, dropPrivileges);
    std::vector<char*> argv = execArguments(words);
    std::vector<std::string> variables = wine::environment(dropPrivileges);
    if (!options.callLog.empty()) variables.push_back(std::string(emulator::callLogVariable) + "=" + options.callLog);
    std::vector<char*> envp = execArguments(variables);

    pid_t pid = ::fork();
    if (pid < 0) fail("fork");
    if (pid == 0) startInChild(folder, captures, options, dropPrivileges, argv.data(), envp.data());
    // The program has its ends now.
    if (captures.outOwned) ::close(captures.out);
    ::close(captures.err);
    ::close(captures.in);
    // Called before the waiting starts, so it must return for the run to be collected, and the 20
    // seconds begin only after it has.
    if (options.whileRunning) options.whileRunning(pid);
    return outcomeOf(waitForRun(pid, folder, options, command[0]), captures, options);
}

std::string programPath(const std::string& name) {
    // The program folder is searched first, so a name present in both is taken from there.
    for (const char* dir : {PROGRAM_DIR, PROBE_DIR}) {
        std::string path = std::string(dir) + "/" + wine::executableName(name);
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return std::string(PROGRAM_DIR) + "/" + wine::executableName(name);  // missing: the run reports it
}

std::vector<std::string> taskPrograms() {
    std::vector<std::string> names;
    std::stringstream list(TASK_PROGRAMS);
    for (std::string name; std::getline(list, name, ',');) names.push_back(name);
    return names;
}

// A name with a slash is taken as a path and not searched for. Otherwise the first executable
// match in the order of PATH wins.
std::optional<std::string> findTool(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        if (::access(name.c_str(), X_OK) == 0) return name;
        return std::nullopt;
    }
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty element of PATH means the current folder: in "/usr/bin::/bin" the middle one
        // gives "./name".
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

std::string addressTool() { return ADDRESS_TOOL; }

// Gives a path that can be executed or nothing, so a test can tell beforehand whether the tool is
// there.
std::optional<std::string> installedAddressTool() {
    const std::string tool = addressTool();
    auto path = tool.find('/') != std::string::npos ? std::optional<std::string>(tool) : findTool(tool);
    if (!path || ::access(path->c_str(), X_OK) != 0) return std::nullopt;
    return path;
}

// Accepts a text that is one report from start to end, with nothing before or after it. For
// "Runtime error 207 at $00401234" followed by the lines $00401234 and $00401300 and an empty one,
// the code is 207, the failure address 0x00401234 and the frame address 0x00401300.
std::optional<Report> parseReport(const std::string& text) {
    static const std::regex form(
        "Runtime error (0|[1-9][0-9]*) at \\$([0-9A-F]{8})\r\n"
        "  \\$([0-9A-F]{8})\r\n"
        "  \\$([0-9A-F]{8})\r\n"
        "\r\n");
    std::smatch match;
    if (!std::regex_match(text, match, form)) return std::nullopt;
    // The first two lines must name the same address; a text where they differ is no report.
    if (match[2] != match[3]) return std::nullopt;
    Report report;
    report.code = std::stoi(match[1]);
    // Eight hexadecimal digits fill 32 bits at most, so the cast loses nothing.
    report.failureAddress = static_cast<std::uint32_t>(std::stoul(match[2], nullptr, 16));
    report.frameAddress = static_cast<std::uint32_t>(std::stoul(match[4], nullptr, 16));
    return report;
}

// Without a report code standard output has to be empty. A failed ASSERT leaves just this
// function, and the calling test goes on. A run given its own stdoutFd has an empty out, so it
// cannot be checked for a report here.
void expectEnded(const Outcome& outcome, int status, std::optional<int> reportCode) {
    ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.signal;
    EXPECT_EQ(outcome.status, status);
    if (reportCode) {
        auto report = parseReport(outcome.out);
        ASSERT_TRUE(report) << "not a four-line report: \"" << shown(outcome.out) << "\"";
        EXPECT_EQ(report->code, *reportCode);
    } else {
        EXPECT_EQ(shown(outcome.out), "") << "standard output";
    }
}

// Runs the command and fills calls with its reads and writes in the order of the log. A module's
// log comes from the node runner, where syscalls plays no part; other programs run under strace,
// which records the calls that syscalls names.
Outcome runTraced(const TestFolder& folder, const std::vector<std::string>& command, const std::string& syscalls,
                  std::vector<Call>& calls, std::vector<std::string>* otherLines, const RunOptions& options) {
    const std::string log = folder.aside("strace.log");
    Outcome outcome;
    if (emulator::runsModules()) {
        RunOptions logged = options;
        logged.callLog = log;
        outcome = runIn(folder, command, logged);
    } else {
        auto strace = findTool("strace");
        if (!strace) throw std::runtime_error("strace is not installed");
        // -f follows threads and children, -y adds each descriptor's path, which the filters below
        // go by, and -s 0 leaves out the data, so its text cannot be mistaken for part of the
        // line. -o keeps the log apart from the program's standard error.
        std::vector<std::string> traced = {*strace, "-f", "-y", "-s", "0", "-e", "trace=" + syscalls, "-o", log};
        traced.insert(traced.end(), command.begin(), command.end());
        outcome = runIn(folder, traced, options);
    }

    // 1234 write(3</tmp/x/probe.out>, ""..., 256) = 256
    static const std::regex callForm(
        R"(^(?:\[pid +)?\d*\]? *(read|write)\((\d+)(?:<([^>]*)>)?, .*, (\d+)\) += (-?\d+).*$)");
    // calls is emptied first, while otherLines is added to as it stands.
    calls.clear();
    std::stringstream lines(readFile(log).value_or(""));
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch match;
        if (std::regex_match(line, match, callForm)) {
            // The line shown above gives write, descriptor 3, its path, size 256 and result 256; a
            // failed call ending in "= -1 EIO (...)" gives the result -1.
            calls.push_back(Call{match[1], std::stoi(match[2]), match[3], std::stol(match[4]), std::stol(match[5])});
        } else if (otherLines != nullptr) {
            otherLines->push_back(line);
        }
    }
    return outcome;
}

// Reduces a log to the program's own calls, which under an emulator or wine are mixed with the
// host's. Calls on paths outside the test's temporary folder are dropped; a native run's log is
// returned unchanged.
std::vector<Call> programCalls(const std::vector<Call>& calls, const TestFolder& folder) {
    if (!wine::active() && !emulator::active()) return calls;
    const std::string within = folder.aside("");
    std::vector<Call> chosen;
    for (const auto& call : calls) {
        if (call.path.compare(0, within.size(), within) != 0) continue;
        // Under wine, a read that asks for just the rest of a short one is folded into it: a read
        // of 256 that gave 100, followed by one of 156 that gave 0, counts as one read of 256 with
        // the result 100. Had the second given 50, the result would be 150 and a further read of
        // 106 would still belong to it.
        if (wine::active() && !chosen.empty()) {
            Call& last = chosen.back();
            if (call.name == "read" && last.name == "read" && call.fd == last.fd && last.result >= 0 &&
                last.result < last.size && call.size == last.size - last.result) {
                if (call.result > 0) last.result += call.result;
                continue;
            }
        }
        chosen.push_back(call);
    }
    return chosen;
}

// Picks the calls of one name, in their order, whose path ends with the suffix. The comparison is
// of plain text, so "a.out" also matches a file called "ba.out" unless the suffix begins with a
// slash.
std::vector<Call> callsOn(const std::vector<Call>& calls, const std::string& name, const std::string& pathSuffix) {
    std::vector<Call> chosen;
    for (const auto& call : calls) {
        bool pathMatches = call.path.size() >= pathSuffix.size() &&
                           call.path.compare(call.path.size() - pathSuffix.size(), pathSuffix.size(), pathSuffix) == 0;
        if (call.name == name && pathMatches) chosen.push_back(call);
    }
    return chosen;
}

}  // namespace blackbox
