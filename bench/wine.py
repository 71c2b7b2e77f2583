#!/usr/bin/env python3
"""Warm runs of the Windows programs under wine, shown beside the empty
Windows program built with the same flags: the median wall time of each, on
the contest inputs. For reading only, not a claim: wine's own start-up, some
tens of milliseconds, spreads between runs by more than a program's own
start-up costs, so a regression of the latter does not show here.

    bench/wine.py [--build] [--rounds N]

The programs come from the win32-bench preset's build (build/win32-bench),
built first when --build is given or a program is missing. The runs share one
persistent wine server in the build's own prefix, started here and stopped at
the end. See bench/README.md.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import run

BUILD = os.path.join(run.REPO, "build", "win32-bench")
PREFIX = os.path.join(BUILD, "wine", "prefix")
SESSION = os.path.join(run.REPO, "cmake", "wine-session")
PEERS = ["pobeda-stdio", "pobeda-iostream", "schools-stdio", "schools-iostream"]


def programs():
    """floor, the build's task programs and the peers."""
    run.load_programs(BUILD)
    return ["floor"] + run.OURS + PEERS


def binary(name):
    folder = "bench" if name in run.BENCH else "bin"
    return os.path.join(BUILD, folder, name + ".exe")


def loader():
    """wine's own loader: the shell script in front of it costs a third of a run."""
    direct = "/usr/lib/wine/wine"
    return direct if os.access(direct, os.X_OK) else shutil.which("wine")


def progress(done, total, began):
    """A line on standard error at every tenth of the rounds: how many are
    done and how long the rest should take."""
    step = max(1, total // 10)
    if done == 0 or done % step:
        return
    spent = time.perf_counter() - began
    print(f"wine.py: {done} of {total} rounds in {spent:.0f} s, about {spent / done * (total - done):.0f} s to go",
          file=sys.stderr, flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", action="store_true", help="build the win32-bench preset first")
    parser.add_argument("--rounds", type=int, default=300, help="timed runs per program")
    args = parser.parse_args()
    names = programs()
    if args.build or len(names) == 1 + len(PEERS) or not all(os.access(binary(name), os.X_OK) for name in names):
        subprocess.run(["cmake", "--workflow", "--preset", "win32-bench"], cwd=run.REPO, check=True)
        names = programs()

    env = dict(os.environ, WINEPREFIX=PREFIX, WINEDEBUG="-all")
    wine = loader()
    subprocess.run([SESSION, "start", PREFIX], check=True)
    try:
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "pobeda.in"), "w") as f:
                f.write("1 2 3 4")
            with open(os.path.join(folder, "schools.in"), "wb") as f:
                f.write(run.contest_input())
            null = os.open(os.devnull, os.O_RDWR)
            actions = [(os.POSIX_SPAWN_DUP2, null, fd) for fd in (0, 1, 2)]
            times = {name: [] for name in names}
            warm_up = 3
            total = args.rounds + warm_up
            began = time.perf_counter()
            print(f"wine.py: {total} rounds of {len(names)} programs ({warm_up} to warm up)", file=sys.stderr)
            for round_number in range(total):
                progress(round_number, total, began)
                order = list(names)
                random.shuffle(order)
                for name in order:
                    run.clear_outputs(folder)
                    os.chdir(folder)
                    start = time.perf_counter_ns()
                    pid = os.posix_spawn(wine, [wine, binary(name)], env, file_actions=actions)
                    _, status = os.waitpid(pid, 0)
                    elapsed = (time.perf_counter_ns() - start) / 1e6
                    if os.waitstatus_to_exitcode(status) != 0:
                        sys.exit(f"{name}.exe ended with status {os.waitstatus_to_exitcode(status)}")
                    if round_number >= warm_up:
                        times[name].append(elapsed)
            os.chdir(run.REPO)
    finally:
        subprocess.run([SESSION, "stop", PREFIX], check=True)

    floor = statistics.median(times["floor"])
    print(f"warm runs under wine, {args.rounds} each, in shuffled rounds; contest inputs; for reading only: "
          f"wine's start-up spreads by more than a program's own start-up costs, so no figure here is a claim")
    print(f"{'program':>26} {'median ms':>10} {'min ms':>8} {'x floor':>8}")
    for name in names:
        median = statistics.median(times[name])
        print(f"{name + '.exe':>26} {median:>10.2f} {min(times[name]):>8.2f} {median / floor:>8.3f}")


if __name__ == "__main__":
    main()
