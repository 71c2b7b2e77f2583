// spawn: runs a program many times in the current folder and reports the wall
// time per run and the peak resident set size.
//
//   spawn RUNS SECONDS PROGRAM
//
// The program gets no arguments but its name and an empty environment (the
// same start-up work as under `env -i`), its standard output and error go to
// /dev/null. It runs RUNS times, or fewer if SECONDS of wall time have passed
// (at least one run). Each run is timed from just before the spawn to the
// return of wait4, whose rusage gives the run's peak resident set size.
//
// One line on standard output, space-separated key=value pairs:
//   runs=N mean_us=X median_us=X min_us=X max_us=X maxrss_kb=N status=N
// status is the exit status of the runs (0 when all ended with 0), or the
// first status that differed from 0 (a signal shows as 128 + its number), and
// the timing stops at that run.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <time.h>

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: spawn RUNS SECONDS PROGRAM\n");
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
    const double start = nowSeconds();
    for (long i = 0; i < runs; ++i) {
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
        if (WIFEXITED(waitStatus)) {
            status = WEXITSTATUS(waitStatus);
        } else if (WIFSIGNALED(waitStatus)) {
            status = 128 + WTERMSIG(waitStatus);
        }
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
    std::printf("runs=%zu mean_us=%.1f median_us=%.1f min_us=%.1f max_us=%.1f maxrss_kb=%ld status=%d\n", n,
                total / static_cast<double>(n) * 1e6, median * 1e6, sorted.front() * 1e6, sorted.back() * 1e6, maxRss,
                status);
    return 0;
}
