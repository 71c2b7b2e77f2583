#!/usr/bin/env python3
"""Runs the task programs side by side with the bench programs and prints one
table per task input: instructions under callgrind, median wall time over
many runs taken in alternation, page faults and peak memory. With --check it
exits 1 when a target is missed.

    bench/run.py [--build] [--check] [--rounds N] [--big-rounds N]

The programs come from the bench preset's build (build/bench), which is built
first when --build is given or a program is missing. See bench/README.md.
"""

import argparse
import ctypes
import math
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUTS = ("pobeda.out", "schools.out")

POBEDA = ["pobeda", "pobeda-w1", "pobeda-sci", "pobeda-w1000", "pobeda-int", "pobeda-empty", "pobeda-root",
          "pobeda-read"]
SCHOOLS_READING = ["schools", "schools-nodedup", "schools-nodedup-early", "schools-nodedup-noeol",
                   "schools-readonly"]
SCHOOLS = SCHOOLS_READING + ["schools-openonly", "schools-nofile"]
OURS = POBEDA + SCHOOLS + ["scratch"]
BENCH = ["floor", "read-only", "copy-loop", "pobeda-stdio", "pobeda-iostream", "schools-stdio",
         "schools-iostream"]

# ------------------------------------------------------------------ inputs ---

SURNAMES = ("Ivanov Petrova Sidorov Smirnova Kuznetsov Popova Vasiliev Sokolova Mikhailov Novikova Fedorov "
            "Morozova Volkov Alekseeva Lebedev Semenova Egorov Pavlova Kozlov Stepanova Nikolaev Orlova "
            "Andreev Makarova Zakharov").split()
INITIALS = "A B C D E G I K L M N O P R S T V".split()
CLASSES = "7 8 9 10 11".split()


def contest_input():
    """102 participants as a contest has them: surname, initial, class and
    school, CR LF; the class and school digits run together into the number,
    and a few schools send many pupils, most a few."""
    schools = "5 17 57 101 239 30 4 1543 12 610 88 2".split()
    x = 20240101
    lines = ["102"]
    for _ in range(102):
        x = x * 16807 % 2147483647
        surname = SURNAMES[x % len(SURNAMES)]
        x = x * 16807 % 2147483647
        form = CLASSES[x % 5]
        x = x * 16807 % 2147483647
        school = schools[math.isqrt(x % 144)]
        x = x * 16807 % 2147483647
        lines.append(f"{surname} {INITIALS[x % 17]}. {form} {school}")
    return ("\r\n".join(lines) + "\r\n").encode()


def random_input(count):
    """count participants as above, the school drawn at random from count / 15
    four-digit school numbers: about three participants to each class and
    school, and lines of the same shape, whatever the count, so every size
    has the same mix of rare and common numbers."""
    rng = random.Random(count)
    schools = max(1, count // 15)
    lines = [str(count)]
    for _ in range(count):
        lines.append(f"{rng.choice(SURNAMES)} {rng.choice(INITIALS)}. {rng.choice(CLASSES)} "
                     f"{1000 + rng.randrange(schools)}")
    return ("\r\n".join(lines) + "\r\n").encode()


def distinct_input(count):
    """count participants, every line a distinct number of 255 digits, the
    most a line holds; they differ in their last five digits, which a
    comparison reaches last."""
    prefix = "".join(str((i * 7 + 3) % 10) for i in range(250))
    lines = [str(count)] + [f"{prefix}{i:05d}" for i in range(1, count + 1)]
    return ("\r\n".join(lines) + "\r\n").encode()


# ------------------------------------------------------------------ running ---

libc = ctypes.CDLL(None, use_errno=True)
libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
libc.ptrace.restype = ctypes.c_long
PTRACE_TRACEME, PTRACE_CONT, PTRACE_SETOPTIONS = 0, 7, 0x4200
PTRACE_O_TRACEEXIT, PTRACE_EVENT_EXIT = 0x40, 6
DEV_NULL = [(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
            (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]


def clear_outputs(folder):
    for name in OUTPUTS:
        try:
            os.unlink(os.path.join(folder, name))
        except FileNotFoundError:
            pass


def timed_run(binary, folder):
    """One run in the current directory, which is folder, and an empty
    environment: (status, wall seconds, page faults).
    The outputs are removed first, outside the timed span, so every run
    creates its output as the first one did."""
    clear_outputs(folder)
    before = time.perf_counter()
    pid = os.posix_spawn(binary, [binary], {}, file_actions=DEV_NULL)
    _, status, usage = os.wait4(pid, 0)
    after = time.perf_counter()
    return os.waitstatus_to_exitcode(status), after - before, usage.ru_minflt + usage.ru_majflt


def peak_kb(binary, folder):
    """The program's own peak resident size: VmHWM read at its exit, stopped
    there under ptrace. (wait4's ru_maxrss would fold in the spawner's.)"""
    clear_outputs(folder)
    pid = os.fork()
    if pid == 0:
        try:
            os.chdir(folder)
            null = os.open(os.devnull, os.O_WRONLY)
            os.dup2(null, 1)
            os.dup2(null, 2)
            libc.ptrace(PTRACE_TRACEME, 0, None, None)
            os.execve(binary, [binary], {})
        finally:
            os._exit(127)
    peak = None
    _, status = os.waitpid(pid, 0)  # stopped at the exec
    libc.ptrace(PTRACE_SETOPTIONS, pid, None, ctypes.c_void_p(PTRACE_O_TRACEEXIT))
    libc.ptrace(PTRACE_CONT, pid, None, None)
    while True:
        _, status = os.waitpid(pid, 0)
        if os.WIFEXITED(status) or os.WIFSIGNALED(status):
            return peak
        if os.WIFSTOPPED(status) and status >> 8 == signal.SIGTRAP | PTRACE_EVENT_EXIT << 8:
            with open(f"/proc/{pid}/status") as lines:
                peak = next(int(line.split()[1]) for line in lines if line.startswith("VmHWM:"))
            libc.ptrace(PTRACE_CONT, pid, None, None)
        else:  # a signal meant for the program
            libc.ptrace(PTRACE_CONT, pid, None, ctypes.c_void_p(os.WSTOPSIG(status)))


def instructions(binary, folder):
    """Instructions of the whole process, start-up included, under callgrind
    in an empty environment (the C start-up scans the environment)."""
    clear_outputs(folder)
    out = os.path.join(folder, "..", "callgrind.out")
    subprocess.run([shutil.which("valgrind"), "--tool=callgrind", f"--callgrind-out-file={out}", binary],
                   cwd=folder, env={}, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    with open(out) as lines:
        for line in lines:
            if line.startswith(("totals:", "summary:")):
                return int(line.split()[1])
    raise RuntimeError(f"no callgrind total for {binary}")


class Table:
    """Programs measured on the same files in one folder."""

    def __init__(self, name, title, files, programs, rounds, baseline):
        self.name, self.title = name, title
        self.files, self.programs, self.rounds, self.baseline = files, programs, rounds, baseline
        self.rows = {}

    def measure(self, bins, work):
        folder = os.path.join(work, self.name.replace(" ", "-"), "run")
        os.makedirs(folder)
        os.chdir(folder)  # the spawned programs' working directory
        for name, data in self.files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        print(f"-- {self.name}: {', '.join(self.programs)}", file=sys.stderr)
        for p in self.programs:
            binary = bins[p]
            status, _, _ = timed_run(binary, folder)
            outputs = {}
            for name in OUTPUTS:
                path = os.path.join(folder, name)
                if os.path.exists(path):
                    with open(path, "rb") as f:
                        outputs[name] = f.read()
            self.rows[p] = {"status": status, "outputs": outputs, "instructions": instructions(binary, folder),
                            "peak": peak_kb(binary, folder), "wall": [], "faults": []}
        order = list(self.programs)
        shuffle = random.Random(1)
        for round_number in range(self.rounds + 2):
            shuffle.shuffle(order)
            for p in order:
                status, wall, faults = timed_run(bins[p], folder)
                row = self.rows[p]
                if status != 0:
                    row["status"] = status
                if round_number >= 2:  # the first two rounds warm the caches
                    row["wall"].append(wall)
                    row["faults"].append(faults)
        for row in self.rows.values():
            row["wall_us"] = statistics.median(row["wall"]) * 1e6
            row["faults_median"] = statistics.median(row["faults"])

    def ratio(self, p, key):
        return self.rows[p][key] / self.rows[self.baseline][key]

    def print(self):
        sizes = ", ".join(f"{name} {len(data)} bytes" for name, data in self.files.items()) or "no files"
        print(f"\n{self.name}: {self.title} ({sizes}; wall: median of {self.rounds} runs each, in alternation)")
        header = f"{'program':24} {'instructions':>12} {'x ' + self.baseline:>13} {'wall us':>10} " \
                 f"{'x ' + self.baseline:>13} {'faults':>7} {'peak kB':>8}  status"
        print(header)
        print("-" * len(header))
        for p in self.programs:
            r = self.rows[p]
            print(f"{p:24} {r['instructions']:>12,} {self.ratio(p, 'instructions'):>13.3f} {r['wall_us']:>10.1f} "
                  f"{self.ratio(p, 'wall_us'):>13.3f} {r['faults_median']:>7.0f} "
                  f"{r['peak'] if r['peak'] is not None else '-':>8}  {r['status']}")


# ---------------------------------------------------------------- targets ---

class Checks:
    def __init__(self):
        self.results = []

    def add(self, case, figure, target, met):
        self.results.append((case, figure, target, met))

    def at_most(self, case, value, limit):
        self.add(case, f"{value:.3f}", f"<= {limit:.3f}", value <= limit)

    def print(self):
        print("\ntargets")
        width = max(len(case) for case, *_ in self.results)
        for case, figure, target, met in self.results:
            print(f"  {'met   ' if met else 'MISSED'} {case:{width}}  {figure:>14}  (target {target})")
        missed = sum(1 for *_, met in self.results if not met)
        print(f"  {len(self.results) - missed} of {len(self.results)} met")
        return missed == 0


def check(tables, growth, checks):
    start, contest, rand, distinct = tables
    for p in POBEDA + ["scratch", "schools-openonly", "schools-nofile"]:
        checks.at_most(f"{p}: instructions x floor", start.ratio(p, "instructions"), 1.15)
    for p in SCHOOLS_READING:
        checks.at_most(f"{p} 102: instructions x read-only", contest.ratio(p, "instructions"), 1.4)
    schools = contest.rows["schools"]
    for peer in ("schools-stdio", "schools-iostream"):
        r = contest.rows[peer]
        checks.add(f"schools 102: wall below {peer}", f"{schools['wall_us']:.1f} us", f"< {r['wall_us']:.1f} us",
                   schools["wall_us"] < r["wall_us"])
        checks.add(f"schools 102: faults below {peer}", f"{schools['faults_median']:.0f}",
                   f"< {r['faults_median']:.0f}", schools["faults_median"] < r["faults_median"])
    floor_faults = contest.rows["floor"]["faults_median"]
    checks.add("schools 102: faults within 10 of floor", f"{schools['faults_median']:.0f}",
               f"<= {floor_faults + 10:.0f}", schools["faults_median"] <= floor_faults + 10)
    stdio = rand.rows["schools-stdio"]["wall_us"]
    checks.add("schools 32767 random: wall below schools-stdio", f"{rand.rows['schools']['wall_us']:.0f} us",
               f"< {stdio:.0f} us", rand.rows["schools"]["wall_us"] < stdio)
    checks.at_most("schools 32767 distinct: wall x copy-loop", distinct.ratio("schools", "wall_us"), 1.3)
    for table in (contest, rand, distinct):
        limit = len(table.files["schools.in"]) / 1024 + 2048
        for p in SCHOOLS:
            if p in table.rows:
                peak = table.rows[p]["peak"]
                checks.add(f"{p}, {table.name}: peak memory", f"{peak} kB" if peak else "not measured",
                           f"<= {limit:.0f} kB", peak is not None and peak <= limit)
    per = [row[2] for row in growth]
    checks.add("growth: instructions per participant", f"{min(per):.1f} to {max(per):.1f}", "within 10%",
               max(per) <= 1.1 * min(per))
    failed = [f"{p} ({table.name})" for table in tables for p, row in table.rows.items() if row["status"] != 0]
    checks.add("every run exits with status 0", ", ".join(failed) or "all", "all", not failed)
    # A peer counts only if it gives the same answer as the program it is
    # measured against, and the copy loop only if it copies.
    differing = []
    for table in tables:
        for ours, peers in (("pobeda", ("pobeda-stdio", "pobeda-iostream")),
                            ("schools", ("schools-stdio", "schools-iostream"))):
            for peer in peers:
                if ours in table.rows and peer in table.rows and \
                        table.rows[peer]["outputs"] != table.rows[ours]["outputs"]:
                    differing.append(f"{peer} ({table.name})")
        copy = table.rows.get("copy-loop")
        if copy and copy["outputs"].get("schools.out") != table.files["schools.in"]:
            differing.append(f"copy-loop ({table.name})")
    checks.add("peers answer as ours, copy loop copies", ", ".join(differing) or "all", "all", not differing)


# ------------------------------------------------------------------- main ---

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", action="store_true", help="run `cmake --workflow --preset bench` first")
    parser.add_argument("--check", action="store_true", help="exit 1 when a target is missed")
    parser.add_argument("--rounds", type=int, default=400, help="timed runs of each program on small inputs")
    parser.add_argument("--big-rounds", type=int, default=40, help="timed runs on 32767-participant inputs")
    parser.add_argument("--build-dir", default=os.path.join(REPO, "build", "bench"))
    args = parser.parse_args()

    if shutil.which("valgrind") is None:
        sys.exit("bench/run.py: valgrind is needed (apt-get install valgrind)")
    located = {p: os.path.join(args.build_dir, "bin", p) for p in OURS}
    located.update({p: os.path.join(args.build_dir, "bench", p) for p in BENCH})
    if args.build or not all(os.access(path, os.X_OK) for path in located.values()):
        if args.build_dir != os.path.join(REPO, "build", "bench"):
            sys.exit("bench/run.py: build the bench preset, or give a --build-dir that holds its programs")
        subprocess.run(["cmake", "--workflow", "--preset", "bench"], cwd=REPO, check=True,
                       stdout=sys.stderr)

    with tempfile.TemporaryDirectory(prefix="bench.") as work:
        # Every binary runs from a fresh copy in one folder, so all are mapped
        # from files written the same way.
        os.makedirs(os.path.join(work, "bin"))
        bins = {}
        for p, path in located.items():
            bins[p] = os.path.join(work, "bin", p)
            shutil.copy2(path, bins[p])

        contest = contest_input()
        big = 32767
        tables = (
            Table("start-up", "pobeda.in 1 2 3 4 and the contest schools.in",
                  {"pobeda.in": b"1 2 3 4", "schools.in": contest},
                  ["floor"] + POBEDA + ["scratch", "schools-openonly", "schools-nofile", "pobeda-stdio",
                                        "pobeda-iostream"], args.rounds, "floor"),
            Table("schools 102", "the contest", {"schools.in": contest},
                  ["floor", "read-only", "copy-loop"] + SCHOOLS_READING + ["schools-stdio", "schools-iostream"],
                  args.rounds, "read-only"),
            Table(f"schools {big} random", "three participants to a number on average",
                  {"schools.in": random_input(big)},
                  ["read-only", "copy-loop", "schools", "schools-nodedup", "schools-stdio", "schools-iostream"],
                  args.big_rounds, "read-only"),
            Table(f"schools {big} distinct", "every number distinct, 255 digits each",
                  {"schools.in": distinct_input(big)},
                  ["read-only", "copy-loop", "schools", "schools-nodedup", "schools-stdio", "schools-iostream"],
                  args.big_rounds, "copy-loop"),
        )
        for table in tables:
            table.measure(bins, work)

        # Growth: the instructions schools adds per participant over a count
        # of 0, on inputs of the same mix at every size.
        folder = os.path.join(work, "growth")
        os.makedirs(folder)
        growth = []
        for count in (0, 100, 1000, 10000, big):
            with open(os.path.join(folder, "schools.in"), "wb") as f:
                f.write(random_input(count) if count else b"0\r\n")
            total = instructions(bins["schools"], folder)
            base = growth[0][1] if growth else total
            growth.append((count, total, (total - base) / count if count else 0.0))
        growth = growth[1:]
        os.chdir(REPO)

    print("instructions: whole process under callgrind; wall: spawn to reaped; faults: minor and major page faults "
          "(median); peak: VmHWM at exit")
    for table in tables:
        table.print()
    print("\ngrowth: schools on the random inputs, instructions over those of a count of 0, per participant")
    print(f"{'participants':>12} {'instructions':>12} {'per participant':>16}")
    for count, total, per in growth:
        print(f"{count:>12} {total:>12,} {per:>16.1f}")

    checks = Checks()
    check(tables, growth, checks)
    met = checks.print()
    if args.check and not met:
        sys.exit(1)


if __name__ == "__main__":
    main()
