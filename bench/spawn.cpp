// spawn: runs a program many times in the current folder and reports the wall
// time per run and the peak resident set size.
//
//   spawn RUNS SECONDS PROGRAM [FILE...]
//   spawn --hwm PROGRAM
//
// The program gets no arguments but its name and an empty environment (the
// same start-up work as under `env -i`), its standard output and error go to
// /dev/null. It runs RUNS times, or fewer once SECONDS of wall time have
// passed (at least one run). Before each run the FILEs (paths relative to the
// current folder, typically the program's output file) are removed if they
// exist, outside the timed span, so that every run meets the folder as the
// first one did. Each run is timed from just before the spawn to the return of
// wait4, whose rusage gives the run's peak resident set size.
//
// One line on standard output, space-separated key=value pairs:
//   runs=N mean_us=X median_us=X min_us=X max_us=X maxrss_kb=N parent_kb=N status=N
// status is the exit status of the runs (0 when all ended with 0), or the
// first status that differed from 0 (a signal shows as 128 + its number), and
// the timing stops at that run. parent_kb is the spawner's own resident size.
//
// wait4's ru_maxrss is the peak over the whole child process: the kernel folds
// in the resident size of the address space the child had before its exec,
// which here is the spawner's (it is linked statically and keeps little
// memory; parent_kb shows how much), and it reads the kernel's per-CPU
// resident counters without summing them, so it can lag the true figure.
// --hwm measures the program's own peak instead: one run under ptrace,
// stopped at its exit while its address space still exists, and the VmHWM of
// /proc/PID/status read there:
//   hwm_kb=N status=N
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

double nowSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

int exitStatus(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return 255;
}

// A line of /proc/PID/status ("VmHWM", "VmRSS"), in kB; -1 if it cannot be
// read.
long statusKb(pid_t pid, const char* key) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    std::FILE* status = std::fopen(path, "r");
    if (status == nullptr) return -1;
    char line[256];
    char format[32];
    std::snprintf(format, sizeof format, "%s: %%ld kB", key);
    long kb = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, format, &kb) == 1) break;
    }
    std::fclose(status);
    return kb;
}

int measureHighWater(const char* program) {
    char* childArgv[] = {const_cast<char*>(program), nullptr};
    char* childEnv[] = {nullptr};
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("spawn: fork");
        return 2;
    }
    if (pid == 0) {
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 1);
        dup2(devNull, 2);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execve(program, childArgv, childEnv);
        _exit(127);
    }
    int waitStatus = 0;
    // The first stop is the SIGTRAP after the exec.
    if (waitpid(pid, &waitStatus, 0) < 0 || !WIFSTOPPED(waitStatus)) {
        std::fprintf(stderr, "spawn: %s did not start under ptrace\n", program);
        return 2;
    }
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT));
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    long kb = -1;
    for (;;) {
        if (waitpid(pid, &waitStatus, 0) < 0) {
            std::perror("spawn: waitpid");
            return 2;
        }
        if (WIFEXITED(waitStatus) || WIFSIGNALED(waitStatus)) break;
        if (WIFSTOPPED(waitStatus) && (waitStatus >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            kb = statusKb(pid, "VmHWM");
            ptrace(PTRACE_CONT, pid, nullptr, nullptr);
            continue;
        }
        // Any other stop is a signal meant for the program: pass it on.
        const int signal = WIFSTOPPED(waitStatus) ? WSTOPSIG(waitStatus) : 0;
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
    }
    std::printf("hwm_kb=%ld status=%d\n", kb, exitStatus(waitStatus));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--hwm") == 0) return measureHighWater(argv[2]);
    if (argc < 4) {
        std::fprintf(stderr, "usage: spawn RUNS SECONDS PROGRAM [FILE...] | spawn --hwm PROGRAM\n");
        return 2;
    }
    const long runs = std::strtol(argv[1], nullptr, 10);
    const double budget = std::strtod(argv[2], nullptr);
    const char* program = argv[3];
    if (runs < 1) {
        std::fprintf(stderr, "spawn: RUNS must be at least 1\n");
        return 2;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    char* childArgv[] = {const_cast<char*>(program), nullptr};
    char* childEnv[] = {nullptr};

    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(runs));
    long maxRss = 0;
    int status = 0;
    // The spawner's resident size, the part of ru_maxrss that is not the
    // program's.
    const long parentKb = statusKb(getpid(), "VmRSS");
    const double start = nowSeconds();
    for (long i = 0; i < runs; ++i) {
        for (int f = 4; f < argc; ++f) {
            if (unlink(argv[f]) != 0 && errno != ENOENT) {
                std::fprintf(stderr, "spawn: cannot remove %s: %s\n", argv[f], std::strerror(errno));
                return 2;
            }
        }
        const double before = nowSeconds();
        pid_t pid = 0;
        const int error = posix_spawn(&pid, program, &actions, nullptr, childArgv, childEnv);
        if (error != 0) {
            std::fprintf(stderr, "spawn: cannot start %s: %s\n", program, std::strerror(error));
            return 2;
        }
        int waitStatus = 0;
        rusage usage{};
        while (wait4(pid, &waitStatus, 0, &usage) < 0) {
            if (errno != EINTR) {
                std::perror("spawn: wait4");
                return 2;
            }
        }
        const double after = nowSeconds();
        times.push_back(after - before);
        maxRss = std::max(maxRss, static_cast<long>(usage.ru_maxrss));
        status = exitStatus(waitStatus);
        if (status != 0) break;
        if (after - start >= budget) break;
    }
    posix_spawn_file_actions_destroy(&actions);

    double total = 0;
    for (double t : times) total += t;
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    const double median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    std::printf("runs=%zu mean_us=%.1f median_us=%.1f min_us=%.1f max_us=%.1f maxrss_kb=%ld parent_kb=%ld status=%d\n",
                n, total / static_cast<double>(n) * 1e6, median * 1e6, sorted.front() * 1e6, sorted.back() * 1e6,
                maxRss, parentKb, status);
    return 0;
}
