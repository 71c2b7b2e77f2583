#!/usr/bin/env python3
"""Runs the task programs side by side with baselines that do not use the
task-file layer and with peers written with C stdio and C++ iostreams, and
prints one table per input: instructions under callgrind, the system calls on
the task files traced and compared with what the 256-byte rule allows, wall
and kernel time with no output and with an existing output, page faults and
peak memory; then the growth per participant on four input kinds, and the
targets of bench/targets.py. It writes the figures as JSON and two pictures.

    bench/run.py [--build] [--check] [--self-test] [--plants-fit] [--rounds N] [--big-rounds N]

The programs come from the bench preset's build (build/bench), which is built
first when --build is given or a program is missing. See bench/README.md.
"""

import argparse
import concurrent.futures
import ctypes
import json
import math
import os
import random
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from collections import Counter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import targets  # noqa: E402

try:
    import adversarial  # noqa: E402
except ImportError:
    adversarial = None

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUTS = ("pobeda.out", "schools.out")

# The task programs are the build's list (task_programs.txt, written when the
# build is configured), each of the family its name begins with; the lists
# below are filled from it by load_programs. Of the schools family all read
# the participant lines but these two.
SCHOOLS_NOT_READING = ("schools-openonly", "schools-nofile")
POBEDA, SCHOOLS_READING, SCHOOLS, OURS = [], [], [], []


def load_programs(build_dir):
    """Fills the lists of the task programs from the build's list; False
    when the build has none."""
    try:
        with open(os.path.join(build_dir, "task_programs.txt")) as f:
            names = f.read().split()
    except FileNotFoundError:
        return False
    OURS[:] = names
    POBEDA[:] = [p for p in names if p.split("-")[0] == "pobeda"]
    SCHOOLS[:] = [p for p in names if p.split("-")[0] == "schools"]
    SCHOOLS_READING[:] = [p for p in SCHOOLS if p not in SCHOOLS_NOT_READING]
    targets.STARTUP[:] = [p for p in names if p not in SCHOOLS_READING]
    return bool(names)


LAYER_LOOPS = ["read-only", "copy-loop"]
BASELINES = ["floor", "plain-read", "plain-copy"]
PEERS = ["pobeda-stdio", "pobeda-iostream", "schools-stdio", "schools-iostream"]
BENCH = BASELINES + LAYER_LOOPS + PEERS
BIG = 32767
# A stale output a judge's reused folder holds, emptied by the run.
STALE = b"stale output of an earlier run\r\n" * 2048
# Callgrind runs schools on 32767 random lines in about a second; an input
# that takes it this long is far beyond any target.
ADVERSARIAL_SECONDS = 120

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


def random_lines(count, rng):
    """count contest lines, the school drawn from count / 15 four-digit
    numbers: about three participants to each class and school at any count."""
    schools = max(1, count // 15)
    return [f"{rng.choice(SURNAMES)} {rng.choice(INITIALS)}. {rng.choice(CLASSES)} {1000 + rng.randrange(schools)}"
            for _ in range(count)]


def lines_file(count, lines):
    return ("\r\n".join([str(count)] + lines) + "\r\n").encode()


def random_input(count):
    return lines_file(count, random_lines(count, random.Random(count)))


def distinct_input(count):
    """count participants, every line a distinct number of 255 digits, the
    most a line holds; they differ in their last five digits, which a
    comparison reaches last."""
    prefix = "".join(str((i * 7 + 3) % 10) for i in range(250))
    return lines_file(count, [f"{prefix}{i:05d}" for i in range(1, count + 1)])


def no_digit_input(count):
    """count lines of names alone: every participant has the empty number."""
    rng = random.Random(count)
    return lines_file(count, [f"{rng.choice(SURNAMES)} {rng.choice(INITIALS)}." for _ in range(count)])


def half_missing_input(count):
    """A count of count and only half as many contest lines: the rest of the
    participants have the empty number."""
    return lines_file(count, random_lines(count // 2, random.Random(count)))


KINDS = {"random": random_input, "distinct": distinct_input, "no digit": no_digit_input,
         "half missing": half_missing_input}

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


def prepare(folder, stale):
    """No output before the run, or a stale one of each the inputs call for."""
    clear_outputs(folder)
    for name in stale:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(STALE)


def timed_run(binary, folder):
    """One run in folder, which is the current directory, with an empty
    environment: (status, wall seconds, page faults, kernel seconds)."""
    before = time.perf_counter()
    pid = os.posix_spawn(binary, [binary], {}, file_actions=DEV_NULL)
    _, status, usage = os.wait4(pid, 0)
    after = time.perf_counter()
    return os.waitstatus_to_exitcode(status), after - before, usage.ru_minflt + usage.ru_majflt, usage.ru_stime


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


def instructions(binary, files, timeout=None):
    """Instructions of the whole process, start-up included, under callgrind
    in an empty environment (the C start-up scans the environment), in a
    folder of its own holding files, so that many can run at once. None when
    the run takes longer than timeout seconds."""
    with tempfile.TemporaryDirectory(prefix="callgrind.") as folder:
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        out = os.path.join(folder, "callgrind.out")
        try:
            subprocess.run([shutil.which("valgrind"), "--tool=callgrind", f"--callgrind-out-file={out}", binary],
                           cwd=folder, env={}, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False,
                           timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
        with open(out) as lines:
            for line in lines:
                if line.startswith(("totals:", "summary:")):
                    return int(line.split()[1])
    raise RuntimeError(f"no callgrind total for {binary}")


CALL = re.compile(r"^(?:\d+\s+)?(\w+)\((.*)\)\s+=\s+(-?\d+|\?)")
TASK_FILE = re.compile(r'<[^<>]*/((?:pobeda|schools)\.(?:in|out))>|^"((?:pobeda|schools)\.(?:in|out))"')


def traced_calls(binary, folder, stale):
    """The system calls of one run under strace: a Counter of the calls on the
    task files, by (file, call, block size for read and write, else None), and
    one of the other calls by name (the C start-up's and the layer's)."""
    prepare(folder, stale)
    log = os.path.join(folder, "..", "strace.log")
    subprocess.run([shutil.which("strace"), "-f", "-qq", "-y", "-s", "0", "-o", log, binary], cwd=folder, env={},
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    on_files, others = Counter(), Counter()
    with open(log) as lines:
        for line in lines:
            match = CALL.match(line)
            if not match:
                continue
            name, arguments = match.group(1), match.group(2)
            first = arguments.split(", ")
            task = None
            for part in first[:2]:
                found = TASK_FILE.search(part)
                if found:
                    task = found.group(1) or found.group(2)
                    break
            if task is None:
                others[name] += 1
            elif name in ("read", "write"):
                on_files[(task, name, int(first[-1]))] += 1
            else:
                on_files[(task, name, None)] += 1
    return on_files, others


def show_calls(counter):
    return ", ".join(f"{k[1]} {k[0]}{'' if k[2] is None else ' ' + str(k[2])} x{v}" for k, v in sorted(
        counter.items(), key=str)) or "none"


class Table:
    """Programs measured on the same files in one folder."""

    def __init__(self, name, title, files, programs, rounds, baseline):
        self.name, self.title = name, title
        self.files, self.programs, self.rounds, self.baseline = files, programs, rounds, baseline
        self.stale = [name.replace(".in", ".out") for name in files]
        self.rows = {}

    def measure(self, bins, work, pool):
        folder = os.path.join(work, self.name.replace(" ", "-"), "run")
        os.makedirs(folder)
        os.chdir(folder)  # the spawned programs' working directory
        for name, data in self.files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        print(f"-- {self.name}: {', '.join(self.programs)}", file=sys.stderr)
        counts = {p: pool.submit(instructions, bins[p], self.files) for p in self.programs}
        for p in self.programs:
            binary = bins[p]
            prepare(folder, [])
            status, _, _, _ = timed_run(binary, folder)
            outputs = {}
            for name in OUTPUTS:
                path = os.path.join(folder, name)
                if os.path.exists(path):
                    with open(path, "rb") as f:
                        outputs[name] = f.read()
            fresh = traced_calls(binary, folder, [])
            existing = traced_calls(binary, folder, self.stale)
            self.rows[p] = {"status": status, "outputs": outputs, "calls": {"fresh": fresh, "existing": existing},
                            "peak": peak_kb(binary, folder),
                            "wall": {"fresh": [], "existing": []}, "faults": [], "kernel": []}
        runs = [(p, mode) for p in self.programs for mode in ("fresh", "existing")]
        shuffle = random.Random(1)
        for round_number in range(self.rounds + 2):
            shuffle.shuffle(runs)
            for p, mode in runs:
                prepare(folder, self.stale if mode == "existing" else [])
                status, wall, faults, kernel = timed_run(bins[p], folder)
                row = self.rows[p]
                if status != 0:
                    row["status"] = status
                if round_number >= 2:  # the first two rounds warm the caches
                    row["wall"][mode].append(wall)
                    if mode == "fresh":
                        row["faults"].append(faults)
                        row["kernel"].append(kernel)
        for p, row in self.rows.items():
            row["instructions"] = counts[p].result()
            row["wall_us"] = {mode: statistics.median(times) * 1e6 for mode, times in row["wall"].items()}
            row["faults_median"] = statistics.median(row["faults"])
            row["kernel_us"] = statistics.fmean(row["kernel"]) * 1e6  # the mean: the clock ticks coarsely

    def ratio(self, p, key, baseline=None):
        return self.rows[p][key] / self.rows[baseline or self.baseline][key]

    def print(self):
        sizes = ", ".join(f"{name} {len(data)} bytes" for name, data in self.files.items()) or "no files"
        print(f"\n{self.name}: {self.title} ({sizes}; wall: medians, kernel: means of {self.rounds} runs each, "
              f"in alternation; 'existing': a stale output emptied by the run)")
        base = self.rows[self.baseline]
        header = f"{'program':22} {'instructions':>12} {'x ' + self.baseline:>13} {'wall us':>9} " \
                 f"{'existing':>9} {'x ' + self.baseline:>13} {'kernel us':>9} {'calls':>6} {'faults':>6} " \
                 f"{'peak kB':>7}  status"
        print(header)
        print("-" * len(header))
        for p in self.programs:
            r = self.rows[p]
            print(f"{p:22} {r['instructions']:>12,} {r['instructions'] / base['instructions']:>13.3f} "
                  f"{r['wall_us']['fresh']:>9.1f} {r['wall_us']['existing']:>9.1f} "
                  f"{r['wall_us']['fresh'] / base['wall_us']['fresh']:>13.3f} {r['kernel_us']:>9.0f} "
                  f"{sum(r['calls']['fresh'][0].values()):>6} {r['faults_median']:>6.0f} {r['peak'] if r['peak'] is not None else '-':>7}  {r['status']}")

    def summary(self):
        keep = ("status", "instructions", "wall_us", "faults_median", "kernel_us", "peak")
        return {"name": self.name, "baseline": self.baseline,
                "rows": {p: {**{k: r[k] for k in keep}, "task_file_calls": sum(r["calls"]["fresh"][0].values())}
                         for p, r in self.rows.items()}}


# ---------------------------------------------------------------- targets ---

class Checks:
    def __init__(self):
        self.results = []

    def add(self, case, figure, target, met, claim=""):
        self.results.append({"case": case, "figure": figure, "target": target, "met": bool(met), "claim": claim})

    def skip(self, case, reason):
        self.results.append({"case": case, "figure": "skipped", "target": reason, "met": None, "claim": ""})

    def print(self):
        print("\ntargets (bench/targets.py)")
        width = max(len(r["case"]) for r in self.results)
        # The call rows that are exact are many and alike: one line for them.
        exact = [r for r in self.results if r["case"].endswith(": calls") and r["met"]]
        for r in self.results:
            if r in exact:
                continue
            state = {True: "met   ", False: "MISSED", None: "skip  "}[r["met"]]
            print(f"  {state} {r['case']:{width}}  {r['figure']:>16}  ({r['target']})")
        if exact:
            print(f"  met    {len(exact)} call rows (every program of ours, every table, no output and an existing "
                  f"one): the task-file calls the 256-byte rule allows and the start-up calls of floor and the "
                  f"layer, exactly")
        missed = [r for r in self.results if r["met"] is False]
        counted = [r for r in self.results if r["met"] is not None]
        print(f"  {len(counted) - len(missed)} of {len(counted)} met")
        return not missed


def check_instructions(tables, checks):
    for name, programs, baseline, claim, margin, why in targets.INSTRUCTIONS:
        table = tables[name]
        limit = claim * (1 + margin)
        for p in programs:
            ratio = table.ratio(p, "instructions", baseline)
            checks.add(f"{p}, {name}: instructions x {baseline}", f"{ratio:.3f}",
                       f"claim {claim:g} + {margin:.0%}: <= {limit:.3f}", ratio <= limit, why)


def check_calls(tables, checks):
    """Every call of our programs on a task file, in both kinds of folder, is
    one the 256-byte rule allows, and their other calls are the empty
    program's and the layer's fixed start-up, exactly."""
    for table in tables.values():
        c_start = table.rows["floor"]["calls"]["fresh"][1] if "floor" in table.rows else None
        for p, row in table.rows.items():
            if p not in OURS + LAYER_LOOPS:
                continue
            for mode, stale in (("fresh", []), ("existing", table.stale)):
                on_files, others = row["calls"][mode]
                sizes = dict(table.files)
                for name, data in row["outputs"].items():
                    sizes[("out", name)] = len(data)
                expected = targets.expected_file_calls(p, sizes, stale)
                case = f"{p}, {table.name}, {'no output' if mode == 'fresh' else 'existing output'}: calls"
                if on_files != expected:
                    extra, missing = on_files - expected, expected - on_files
                    checks.add(case, f"{sum(on_files.values())} calls", f"{sum(expected.values())} by the rule; "
                               f"extra: {show_calls(extra)}; missing: {show_calls(missing)}", False)
                elif c_start is not None:
                    start = c_start + targets.LAYER_START
                    extra, missing = others - start, start - others
                    checks.add(case, f"{sum(on_files.values())} + {sum(others.values())}",
                               "task-file calls by the rule, start-up calls as floor's and the layer's"
                               + ("" if others == start else f"; extra: {dict(extra)}; missing: {dict(missing)}"),
                               others == start)
                else:
                    checks.add(case, f"{sum(on_files.values())} calls", "by the rule", True)


def check_every_program_claimed(checks):
    """No program of the build goes unchecked: each has an instruction claim
    and a statement of what it does with its task files."""
    claimed = {p for _, programs, *_ in targets.INSTRUCTIONS for p in programs}
    for p in OURS:
        missing = [what for what, there in (("an instruction claim", p in claimed),
                                             ("its task files", targets.files_of(p) is not None)) if not there]
        if missing:
            checks.add(f"{p}: claims", "none", "bench/targets.py states " + " and ".join(missing), False)


def check(tables, growth, adversarial_figures, checks):
    check_every_program_claimed(checks)
    check_instructions(tables, checks)
    check_calls(tables, checks)
    start, contest = tables["start-up"], tables["schools 102"]
    for table, programs in ((start, targets.STARTUP), (contest, targets.READERS)):
        floor_faults = table.rows["floor"]["faults_median"]
        for p in programs:
            faults = table.rows[p]["faults_median"]
            limit = floor_faults + targets.FAULTS_ABOVE_FLOOR
            checks.add(f"{p}, {table.name}: page faults", f"{faults:.0f}",
                       f"floor's {floor_faults:.0f} + {targets.FAULTS_ABOVE_FLOOR}", faults <= limit)
    for table in tables.values():
        if "schools.in" not in table.files:
            continue
        limit = len(table.files["schools.in"]) / 1024 + targets.PEAK_ABOVE_INPUT_KB
        for p in SCHOOLS:
            if p in table.rows:
                peak = table.rows[p]["peak"]
                checks.add(f"{p}, {table.name}: peak memory", f"{peak} kB" if peak else "not measured",
                           f"input + {targets.PEAK_ABOVE_INPUT_KB} kB: <= {limit:.0f} kB",
                           peak is not None and peak <= limit)
    for kind, figures in growth.items():
        per = [figures["schools"][n] for n in targets.GROWTH_SIZES]
        checks.add(f"schools, growth on {kind}: instructions per participant", f"{min(per):.0f} to {max(per):.0f}",
                   f"largest <= {targets.GROWTH_SPREAD} x smallest", max(per) <= targets.GROWTH_SPREAD * min(per))
    case = f"schools, {BIG} adversarial: instructions x random"
    if adversarial_figures is None:
        checks.skip(case, "bench/adversarial.py is not there yet: no colliding input to run")
    elif adversarial_figures["schools"] is None:
        checks.add(case, f"over {ADVERSARIAL_SECONDS} s", f"<= {targets.ADVERSARIAL_FACTOR}", False)
    else:
        ratio = adversarial_figures["schools"] / tables[f"schools {BIG} random"].rows["schools"]["instructions"]
        checks.add(case, f"{ratio:.3f}", f"<= {targets.ADVERSARIAL_FACTOR}", ratio <= targets.ADVERSARIAL_FACTOR)
    failed = [f"{p} ({t.name})" for t in tables.values() for p, row in t.rows.items() if row["status"] != 0]
    checks.add("every run exits with status 0", ", ".join(failed) or "all", "all", not failed)
    # A peer counts only if it gives the same answer as the program it is
    # measured against, and a copy loop only if it copies.
    differing = []
    for table in tables.values():
        for ours, peers in (("pobeda", ("pobeda-stdio", "pobeda-iostream")),
                            ("schools", ("schools-stdio", "schools-iostream"))):
            for peer in peers:
                if ours in table.rows and peer in table.rows and \
                        table.rows[peer]["outputs"] != table.rows[ours]["outputs"]:
                    differing.append(f"{peer} ({table.name})")
        copy = table.rows.get("plain-copy")
        if copy and copy["outputs"].get("schools.out") != table.files["schools.in"]:
            differing.append(f"plain-copy ({table.name})")
        copy = table.rows.get("copy-loop")
        if copy and "half" not in table.name and copy["outputs"].get("schools.out") != table.files["schools.in"]:
            differing.append(f"copy-loop ({table.name})")
    checks.add("peers answer as ours, copy loops copy", ", ".join(differing) or "all", "all", not differing)


# ---------------------------------------------------------------- pictures ---

def draw(report_path, out_dir):
    """The pictures, by bench/plot.py: in this interpreter when it has
    matplotlib, else in the system's python3, where Debian's
    python3-matplotlib installs it."""
    plot = os.path.join(os.path.dirname(os.path.abspath(__file__)), "plot.py")
    try:
        import matplotlib  # noqa: F401
        python = sys.executable
    except ImportError:
        python = "/usr/bin/python3"
        if not os.access(python, os.X_OK) or subprocess.run(
                [python, "-c", "import matplotlib"], stderr=subprocess.DEVNULL).returncode != 0:
            print("bench/run.py: no pictures: matplotlib is missing (apt-get install python3-matplotlib)")
            return
    subprocess.run([python, plot, report_path, out_dir], check=True)


# ------------------------------------------------------------------- main ---

def locate(build_dir):
    located = {p: os.path.join(build_dir, "bin", p) for p in OURS}
    located.update({p: os.path.join(build_dir, "bench", p) for p in BENCH})
    return located


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", action="store_true", help="run `cmake --workflow --preset bench` first")
    parser.add_argument("--check", action="store_true", help="exit 1 when a target is missed")
    parser.add_argument("--self-test", action="store_true",
                        help="build planted regressions in scratch copies and show that --check fails on each")
    parser.add_argument("--plants-fit", action="store_true",
                        help="only say whether each planted edit of the self-test still fits the sources")
    parser.add_argument("--rounds", type=int, default=200, help="timed runs of each program on small inputs")
    parser.add_argument("--big-rounds", type=int, default=20, help="timed runs on 32767-participant inputs")
    parser.add_argument("--build-dir", default=os.path.join(REPO, "build", "bench"))
    parser.add_argument("--out", help="folder for report.json and the pictures (default: BUILD_DIR/report)")
    parser.add_argument("--jobs", type=int, default=6, help="callgrind runs at once")
    args = parser.parse_args()

    if args.self_test or args.plants_fit:
        import self_test
        sys.exit(self_test.plants_fit() if args.plants_fit else self_test.main(args))

    for tool in ("valgrind", "strace"):
        if shutil.which(tool) is None:
            sys.exit(f"bench/run.py: {tool} is needed (apt-get install {tool})")
    located = locate(args.build_dir) if load_programs(args.build_dir) else {}
    if args.build or not located or not all(os.access(path, os.X_OK) for path in located.values()):
        if args.build_dir != os.path.join(REPO, "build", "bench"):
            sys.exit("bench/run.py: build the bench preset, or give a --build-dir that holds its programs")
        subprocess.run(["cmake", "--workflow", "--preset", "bench"], cwd=REPO, check=True, stdout=sys.stderr)
        load_programs(args.build_dir)
        located = locate(args.build_dir)
    out_dir = args.out or os.path.join(args.build_dir, "report")
    os.makedirs(out_dir, exist_ok=True)

    pool = concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs)
    with tempfile.TemporaryDirectory(prefix="bench.") as work:
        # Every binary runs from a fresh copy in one folder, so all are mapped
        # from files written the same way.
        os.makedirs(os.path.join(work, "bin"))
        bins = {}
        for p, path in located.items():
            bins[p] = os.path.join(work, "bin", p)
            shutil.copy2(path, bins[p])

        contest = contest_input()
        big_programs = ["floor", "plain-read", "plain-copy", "read-only", "copy-loop", "schools", "schools-nodedup",
                        "schools-stdio", "schools-iostream"]
        tables = [
            Table("start-up", "pobeda.in 1 2 3 4 and the contest schools.in",
                  {"pobeda.in": b"1 2 3 4", "schools.in": contest},
                  ["floor"] + POBEDA + [p for p in OURS if p not in POBEDA + SCHOOLS_READING]
                  + ["pobeda-stdio", "pobeda-iostream"], args.rounds, "floor"),
            Table("schools 102", "the contest", {"schools.in": contest},
                  BASELINES + LAYER_LOOPS + SCHOOLS_READING + ["schools-stdio", "schools-iostream"],
                  args.rounds, "plain-copy"),
        ]
        titles = {"random": "three participants to a number on average",
                  "distinct": "every number distinct, 255 digits each",
                  "no digit": "names alone: every number empty",
                  "half missing": "half the lines the count announces"}
        for kind, make in KINDS.items():
            tables.append(Table(f"schools {BIG} {kind}", titles[kind], {"schools.in": make(BIG)}, big_programs,
                                args.big_rounds, "plain-copy"))
        tables = {t.name: t for t in tables}
        for table in tables.values():
            table.measure(bins, work, pool)
        os.chdir(REPO)

        # Growth: instructions over those of a count of 0, per participant, on
        # inputs of the same mix at every size, for schools and its peers.
        grown = ["schools", "schools-stdio", "schools-iostream"]
        print("-- growth", file=sys.stderr)
        zero = {p: pool.submit(instructions, bins[p], {"schools.in": b"0\r\n"}) for p in grown}
        jobs = {(kind, p, n): pool.submit(instructions, bins[p], {"schools.in": make(n)})
                for kind, make in KINDS.items() for p in grown for n in targets.GROWTH_SIZES}
        growth = {kind: {p: {n: (jobs[(kind, p, n)].result() - zero[p].result()) / n for n in targets.GROWTH_SIZES}
                         for p in grown} for kind in KINDS}
        # Numbers chosen to collide under one fixed hash: instructions only, and
        # a time limit, since a table they defeat makes the run quadratic.
        adversarial_figures = None
        if adversarial is not None:
            data = {"schools.in": adversarial.adversarial_input(BIG)}
            jobs = {p: pool.submit(instructions, bins[p], data, ADVERSARIAL_SECONDS) for p in grown}
            adversarial_figures = {p: job.result() for p, job in jobs.items()}
    pool.shutdown()

    print("instructions: whole process under callgrind; wall: spawn to reaped; kernel: system time of the run; "
          "calls: system calls on the task files; faults: minor and major page faults; peak: VmHWM at exit")
    for table in tables.values():
        table.print()
    distinct = tables[f"schools {BIG} distinct"]
    stdio_wall = distinct.rows["schools"]["wall_us"]["fresh"] / distinct.rows["schools-stdio"]["wall_us"]["fresh"]
    print(f"\non the distinct input schools takes {distinct.ratio('schools', 'kernel_us', 'schools-stdio'):.2f} x the "
          f"kernel time and {stdio_wall:.2f} x the wall time of the stdio peer, whose 4 KiB blocks the 256-byte rule "
          f"forbids; its kernel time is {distinct.ratio('schools', 'kernel_us', 'plain-copy'):.2f} x that of the "
          f"plain copy loop, which makes the same reads and writes")
    print("\ngrowth: instructions over those of a count of 0, per participant")
    print(f"{'input':>14} {'program':>18} " + " ".join(f"{n:>9}" for n in targets.GROWTH_SIZES))
    for kind, figures in growth.items():
        for p, per in figures.items():
            print(f"{kind:>14} {p:>18} " + " ".join(f"{per[n]:>9.1f}" for n in targets.GROWTH_SIZES))

    if adversarial_figures is not None:
        print(f"\nadversarial: {BIG} numbers that collide under one fixed hash, instructions under callgrind")
        for p, figure in adversarial_figures.items():
            print(f"{p:>18} " + (f"{figure:>14,}" if figure is not None else f"over {ADVERSARIAL_SECONDS} s"))

    checks = Checks()
    check(tables, growth, adversarial_figures, checks)
    met = checks.print()
    report = {"tables": [t.summary() for t in tables.values()],
              "growth": {k: {p: {str(n): v for n, v in per.items()} for p, per in f.items()} for k, f in growth.items()},
              "adversarial": adversarial_figures, "targets": checks.results,
              "instruction_targets": targets.INSTRUCTIONS}
    report_path = os.path.join(out_dir, "report.json")
    with open(report_path, "w") as f:
        json.dump(report, f, indent=1)
    draw(report_path, out_dir)
    print(f"\nfigures in {report_path}, pictures beside it")
    if args.check and not met:
        sys.exit(1)


if __name__ == "__main__":
    main()
