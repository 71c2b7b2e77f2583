#!/usr/bin/env python3
"""Runs the task programs side by side with baselines that do not use the
task-file layer and with peers written with C stdio and C++ iostreams, and
prints one table per input: instructions under callgrind, the system calls on
the task files traced and compared with what the 256-byte rule allows, wall
and kernel time with no output and with an existing output, page faults and
peak memory; then the growth per participant on four input kinds, the
layer's phases one by one beside plain loops, the image sizes, the schools
table's key, the software extended core beside the x87 unit, the programs in
an environment of 1000 variables, and the targets of bench/targets.py. It
writes the figures as JSON and three pictures.

    bench/run.py [--build] [--check] [--retake] [--self-test] [--plants-fit] [--figures-listed]
                 [--rounds N] [--big-rounds N] [--jobs N]

The programs come from the bench preset's build (build/bench), which is built
first when --build is given or a program is missing. See bench/README.md.
"""

import argparse
import concurrent.futures
import json
import os
import platform
import random
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import adversarial  # noqa: E402
import checks as rows  # noqa: E402
import figures_table  # noqa: E402
import targets  # noqa: E402
from inputs import BIG, KINDS, ENVIRONMENT_1000, contest_input, distinct_input, phase_inputs  # noqa: E402,F401
from processes import (OUTPUTS, callgrind, clear_outputs, function_name, instructions, normalise,  # noqa: E402,F401
                       peak_kb, timed_run, traced_calls, write_files)

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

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
DRIVER = "phases"
BENCH = BASELINES + LAYER_LOOPS + PEERS + [DRIVER]
# The programs built again on the software extended core (bench/CMakeLists.txt),
# in soft-extended/ of the build folder.
SOFT = ["pobeda", "pobeda-sci", "schools", DRIVER]
# A stale output a judge's reused folder holds, emptied by the run.
STALE = b"stale output of an earlier run\r\n" * 2048


def prepare(folder, stale):
    """No output before the run, or a stale one of each the inputs call for."""
    clear_outputs(folder)
    for name in stale:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(STALE)


def start_of(profile):
    """The start-up of a run: its instructions before main (the C start-up,
    less the exit that floor's return from main makes), from main on, and in
    the layer's start-up."""
    main = profile.calls("main")[1]
    return {"before main": profile.total - main - profile.calls("exit")[1], "main": main,
            "frameStart": profile.calls("taskio::setUpRun")[1]}


class Table:
    """Programs measured on the same files in one folder."""

    def __init__(self, name, title, files, programs, rounds, baseline):
        self.name, self.title = name, title
        self.files, self.programs, self.rounds, self.baseline = files, programs, rounds, baseline
        self.stale = [name.replace(".in", ".out") for name in files]
        self.rows = {}

    def submit(self, bins, pool):
        """The callgrind runs, started at once so that they run beside the
        timed runs of the tables before."""
        self.counts = {p: pool.submit(instructions, bins[p], self.files) for p in self.programs}

    def measure(self, bins, work, checked):
        """The runs outside callgrind; the calls in a folder with a stale
        output are traced for the checked programs alone, since strace is the
        dearest part of the bench."""
        folder = os.path.join(work, self.name.replace(" ", "-"), "run")
        os.makedirs(folder)
        os.chdir(folder)  # the spawned programs' working directory
        write_files(folder, self.files)
        print(f"-- {self.name}: {', '.join(self.programs)}", file=sys.stderr)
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
            fresh = traced_calls(binary, folder, [], prepare)
            existing = traced_calls(binary, folder, self.stale, prepare) if p in checked else None
            self.rows[p] = {"status": status, "outputs": outputs, "calls": {"fresh": fresh, "existing": existing},
                            "peak": peak_kb(binary, folder),
                            "wall": {"fresh": [], "existing": []}, "all faults": [], "kernel": []}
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
                if mode == "fresh":
                    row["all faults"].append(faults)
                if round_number >= 2:  # the first two rounds warm the caches
                    row["wall"][mode].append(wall)
                    if mode == "fresh":
                        row["kernel"].append(kernel)

    def finish(self):
        for p, row in self.rows.items():
            row["instructions"], profile = self.counts[p].result()
            row["start"] = start_of(profile)
            row["wall_us"] = {mode: statistics.median(times) * 1e6 for mode, times in row["wall"].items()}
            # The least of the runs: with the address space laid out alike on
            # every run they are all the same, and with it at random a run
            # whose stack straddles one page more has a fault more.
            row["faults"] = min(row["all faults"])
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
                  f"{sum(r['calls']['fresh'][0].values()):>6} {r['faults']:>6} "
                  f"{r['peak'] if r['peak'] is not None else '-':>7}  {r['status']}")

    def summary(self):
        keep = ("status", "instructions", "wall_us", "faults", "kernel_us", "peak")
        return {"name": self.name, "baseline": self.baseline,
                "rows": {p: {**{k: r[k] for k in keep}, "task_file_calls": sum(r["calls"]["fresh"][0].values())}
                         for p, r in self.rows.items()}}


# ------------------------------------------------------- beside the tables ---

def phase_figures(dumps):
    """Per phase of targets.PHASES and SOFT_PHASES, from the driver's dumps:
    its instructions per call, less the system's reads under it, its calls,
    and the same of its plain loop."""
    by_function = {}
    for dump in dumps:
        if dump.trigger and dump.trigger.startswith("--dump-after="):
            by_function[function_name(dump.trigger[len("--dump-after="):])] = dump
    figures = {}
    for name, function, callees, _, plain, plain_call, _ in targets.PHASES + targets.SOFT_PHASES:
        dump = by_function.get(function)
        if dump is None:
            continue
        count = dump.calls(callees[0], function)[0]
        if count == 0:
            continue  # a phase that made no call is not measured
        cost = sum(dump.calls(callee, function)[1] for callee in callees) - dump.calls(targets.READ_BLOCK)[1]
        figure = {"calls": count, "per call": cost / count}
        if plain is not None:
            plain_count, plain_cost = by_function[plain].calls(plain_call, plain) if plain in by_function else (0, 0)
            if plain_count == 0:
                continue
            figure.update({"plain calls": plain_count, "plain per call": plain_cost / plain_count})
        figures[name] = figure
    return figures


def image_sizes(bins, programs):
    """Text, data and bss of each program, as binutils' size counts them."""
    sizes = {}
    for p in programs:
        out = subprocess.run(["size", bins[p]], capture_output=True, text=True, check=True).stdout.split("\n")[1]
        text, data, bss = (int(field) for field in out.split()[:3])
        sizes[p] = {"text": text, "data": data, "bss": bss}
    return sizes


def soft_jobs(bins, pool):
    """The x87 build and the core's build of each program and input of
    targets.SOFT_PROGRAMS, and the core's phase driver."""
    jobs = {}
    for p, runs, _ in targets.SOFT_PROGRAMS:
        for run in runs:
            files = {"schools.in": contest_input()} if p.startswith("schools") else {"pobeda.in": run.encode()}
            jobs[(p, run)] = (pool.submit(instructions, bins[p], files),
                              pool.submit(instructions, bins["soft " + p], files))
    driver = pool.submit(callgrind, bins["soft " + DRIVER], phase_inputs(), None, None, "measured::*")
    return jobs, driver


def soft_figures(jobs, driver, x87_phases):
    soft_phases = phase_figures(driver.result())
    return {"programs": {key: (x87.result()[0], soft.result()[0]) for key, (x87, soft) in jobs.items()},
            "phases": {name: (x87_phases[name]["per call"], soft_phases[name]["per call"])
                       for name, *_ in targets.SOFT_PHASES if name in soft_phases and name in x87_phases}}


def key_jobs(bins, pool):
    """More runs of schools on the table's random input, and schools on
    numbers aimed at the hash under each attacked seed, beside random
    numbers of the same shape."""
    again = [pool.submit(instructions, bins["schools"], {"schools.in": KINDS["random"](BIG)})
             for _ in range(targets.KEY_RUNS - 1)]
    attacked = {seed: pool.submit(instructions, bins["schools"], {"schools.in": adversarial.attacked_input(seed, BIG)},
                                  targets.ATTACK_SECONDS) for seed in targets.ATTACKED_SEEDS}
    same_shape = pool.submit(instructions, bins["schools"], {"schools.in": adversarial.random_input(BIG)})
    return again, attacked, same_shape


def environment_jobs(bins, pool, files):
    return {p: pool.submit(instructions, bins[p], files, None, ENVIRONMENT_1000) for p in ["floor"] + targets.STARTUP}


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

def has_soft_core_build():
    """The bench builds the programs on the software core too where the x87
    build is native: x86-64."""
    return platform.machine().lower() in ("x86_64", "amd64")


def locate(build_dir):
    located = {p: os.path.join(build_dir, "bin", p) for p in OURS}
    located.update({p: os.path.join(build_dir, "bench", p) for p in BENCH})
    if has_soft_core_build():
        soft = os.path.join(build_dir, "soft-extended")
        located.update({"soft " + p: os.path.join(soft, "bench" if p == DRIVER else "bin", p) for p in SOFT})
    return located


def retake(measured):
    """Writes every figure measured now into bench/figures.json, and says
    which moved."""
    moved = [f"  {key}: {targets.FIGURES.get(key)} -> {value:g}" for key, value in sorted(measured.items())
             if targets.FIGURES.get(key) != value]
    with open(targets.FIGURES_FILE, "w") as f:
        json.dump({"about": "Figures measured by bench/run.py --retake on the landed tree; the claims of "
                            "bench/targets.py add their margins to them.", "figures": dict(sorted(measured.items()))},
                  f, indent=1)
        f.write("\n")
    targets.FIGURES.clear()
    targets.FIGURES.update(measured)
    figures_table.write()
    print(f"\n{len(measured)} figures written to {os.path.relpath(targets.FIGURES_FILE, REPO)} and listed in "
          f"bench/README.md and docs/bench.md, {len(moved)} moved")
    for line in moved:
        print(line)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", action="store_true", help="run `cmake --workflow --preset bench` first")
    parser.add_argument("--check", action="store_true", help="exit 1 when a target is missed")
    parser.add_argument("--retake", action="store_true",
                        help="write the figures measured now into bench/figures.json, as the claims' new figures")
    parser.add_argument("--self-test", action="store_true",
                        help="build planted regressions in scratch copies and show that --check fails on each")
    parser.add_argument("--plants-fit", action="store_true",
                        help="only say whether each planted edit of the self-test still fits the sources")
    parser.add_argument("--figures-listed", action="store_true",
                        help="only say whether bench/README.md lists the figures of bench/figures.json")
    parser.add_argument("--rounds", type=int, default=200, help="timed runs of each program on small inputs")
    parser.add_argument("--big-rounds", type=int, default=20, help="timed runs on 32767-participant inputs")
    parser.add_argument("--build-dir", default=os.path.join(REPO, "build", "bench"))
    parser.add_argument("--out", help="folder for report.json and the pictures (default: BUILD_DIR/report)")
    parser.add_argument("--jobs", type=int, default=6, help="callgrind runs at once")
    args = parser.parse_args()

    if args.figures_listed:
        sys.exit(figures_table.listed())
    if args.self_test or args.plants_fit:
        import self_test
        sys.exit(self_test.plants_fit() if args.plants_fit else self_test.main(args))

    for tool, package in (("valgrind", "valgrind"), ("strace", "strace"), ("size", "binutils")):
        if shutil.which(tool) is None:
            sys.exit(f"bench/run.py: {tool} is needed (apt-get install {package})")
    warning = normalise()
    if warning:
        print(f"bench/run.py: {warning}", file=sys.stderr)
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
            bins[p] = os.path.join(work, "bin", p.replace(" ", "-"))
            shutil.copy2(path, bins[p])

        contest = contest_input()
        startup_files = {"pobeda.in": b"1 2 3 4", "schools.in": contest}
        big_programs = ["floor", "plain-read", "plain-copy", "read-only", "copy-loop", "schools", "schools-nodedup",
                        "schools-stdio", "schools-iostream"]
        tables = [
            Table("start-up", "pobeda.in 1 2 3 4 and the contest schools.in", startup_files,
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

        # Every callgrind run is queued first, the longest first, so that the
        # pool works through them while the tables' timed runs go on.
        for table in reversed(tables.values()):
            table.submit(bins, pool)
        # Growth: instructions over those of a count of 0, per participant, on
        # inputs of the same mix at every size, for schools and its peers; at
        # 32767 the tables' runs.
        grown = ["schools", "schools-stdio", "schools-iostream"]
        zero = {p: pool.submit(instructions, bins[p], {"schools.in": b"0\r\n"}) for p in grown}
        jobs = {(kind, p, n): pool.submit(instructions, bins[p], {"schools.in": make(n)})
                for kind, make in KINDS.items() for p in grown for n in targets.GROWTH_SIZES if n != BIG}
        driver = pool.submit(callgrind, bins[DRIVER], phase_inputs(), None, None, "measured::*")
        soft = soft_jobs(bins, pool) if has_soft_core_build() else None
        key = key_jobs(bins, pool)
        crowded = environment_jobs(bins, pool, startup_files)

        for table in tables.values():
            table.measure(bins, work, OURS + LAYER_LOOPS)
        os.chdir(REPO)
        print("-- the callgrind runs", file=sys.stderr)
        for table in tables.values():
            table.finish()

        growth = {kind: {p: {n: ((tables[f"schools {BIG} {kind}"].rows[p]["instructions"] if n == BIG
                                  else jobs[(kind, p, n)].result()[0]) - zero[p].result()[0]) / n
                             for n in targets.GROWTH_SIZES} for p in grown} for kind in KINDS}
        phases = phase_figures(driver.result())
        soft_core = soft_figures(*soft, phases) if soft else None
        again, attacked, same_shape = key
        key_figures = {"runs": [tables[f"schools {BIG} random"].rows["schools"]["instructions"]]
                       + [job.result()[0] for job in again],
                       "attacked": {seed: job.result()[0] for seed, job in attacked.items()},
                       "random": same_shape.result()[0]}
        environment = {p: start_of(job.result()[1]) for p, job in crowded.items()}
        sizes = image_sizes(bins, ["floor"] + OURS)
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
    print("\nphases: instructions per call under callgrind, the system's reads left out; beside the plain loop")
    for name, figure in phases.items():
        plain = f"{figure['plain per call']:>10.1f} {figure['per call'] / figure['plain per call']:>8.3f}" \
            if "plain per call" in figure else ""
        print(f"{name:>74} {figure['calls']:>6} {figure['per call']:>10.1f} {plain}")
    if soft_core:
        print("\nthe software extended core: instructions of its build over the x87 build's")
        for (p, run), (x87, core) in soft_core["programs"].items():
            print(f"{p + ' on ' + run:>40} {x87:>10,} {core:>10,} {core / x87:>7.3f}")
        for name, (x87, core) in soft_core["phases"].items():
            print(f"{name:>74} {x87:>8.1f} {core:>8.1f} {core / x87:>7.3f}")
    print(f"\nthe key: schools on the random input, {len(key_figures['runs'])} runs: "
          f"{', '.join(f'{n:,}' for n in key_figures['runs'])}; on numbers of the same shape, random "
          f"{key_figures['random']:,}, aimed at the hash under a fixed seed: "
          + ", ".join(f"{seed:#x} {'over ' + str(targets.ATTACK_SECONDS) + ' s' if n is None else format(n, ',')}"
                      for seed, n in key_figures["attacked"].items()))

    checks = rows.Checks()
    rows.every_program_claimed(OURS, checks)
    rows.instructions(tables, checks)
    rows.growth(growth, checks)
    rows.startup(tables["start-up"], checks)
    rows.phases(phases, checks)
    rows.calls(tables, OURS + LAYER_LOOPS, checks)
    rows.footprint(tables, sizes, OURS, checks)
    rows.key(key_figures, checks)
    rows.soft_core(soft_core, checks)
    rows.environment(tables["start-up"], environment, checks)
    rows.runs(tables, checks)
    met = checks.print()
    report = {"tables": [t.summary() for t in tables.values()],
              "growth": {kind: {p: {str(n): v for n, v in per.items()} for p, per in figures.items()}
                         for kind, figures in growth.items()},
              "phases": phases, "sizes": sizes, "key": key_figures,
              "start-up": {"frameStart": tables["start-up"].rows["pobeda"]["start"]["frameStart"],
                           "floor before main": tables["start-up"].rows["floor"]["start"]["before main"]},
              "soft_core": None if soft_core is None else {
                  "programs": {f"{p} on {run}": v for (p, run), v in soft_core["programs"].items()},
                  "phases": soft_core["phases"]},
              "targets": checks.results, "instruction_targets": targets.INSTRUCTIONS,
              "phase_targets": [(name, unit) for name, _, _, unit, *_ in targets.PHASES],
              "figures": targets.FIGURES}
    report_path = os.path.join(out_dir, "report.json")
    with open(report_path, "w") as f:
        json.dump(report, f, indent=1, default=str)
    draw(report_path, out_dir)
    print(f"\nfigures in {report_path}, pictures beside it")
    if args.retake:
        retake(checks.measured)
    elif args.check and not met:
        sys.exit(1)


if __name__ == "__main__":
    main()
