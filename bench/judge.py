#!/usr/bin/env python3
"""A judge's figures: the memory and time each task program takes on its
largest input, measured on this machine beside an empty static program.

    python3 bench/judge.py                                   # the bench build's programs
    python3 bench/judge.py --programs /usr/lib/taskprograms/bin

For each program: its peak resident memory (VmHWM at its exit) and the median
wall time of its runs, on the largest input its family reads (pobeda.in of
four numbers; schools.in of 32767 participants of 255 distinct digits each,
the most memory a run can touch), and that time as a multiple of the median
run of the bench's empty program, `floor`, compiled and linked as the task
programs are (cmake --workflow --preset bench builds it). The multiple is
what carries over to another machine: allow a run a few times the figure.
"""
import argparse
import os
import shutil
import statistics
import sys
import tempfile

import run

REPO = run.REPO


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--programs", default=os.path.join(REPO, "build", "bench", "bin"),
                        help="the folder of the task programs (default: the bench build's)")
    parser.add_argument("--floor", default=os.path.join(REPO, "build", "bench", "bench", "floor"),
                        help="the empty static program (default: the bench build's)")
    parser.add_argument("--rounds", type=int, default=20, help="timed runs of each program")
    args = parser.parse_args()

    names = sorted(name for name in os.listdir(args.programs) if name.split("-")[0] in ("pobeda", "schools", "scratch")
                   and os.access(os.path.join(args.programs, name), os.X_OK)) if os.path.isdir(args.programs) else []
    if not names:
        sys.exit(f"bench/judge.py: no task programs in {args.programs}")
    if not os.access(args.floor, os.X_OK):
        sys.exit(f"bench/judge.py: no empty program at {args.floor}: cmake --workflow --preset bench builds it")

    inputs = {"pobeda.in": b"32767 32767 0 0", "schools.in": run.distinct_input(run.BIG)}
    with tempfile.TemporaryDirectory(prefix="judge.") as work:
        for name, data in inputs.items():
            with open(os.path.join(work, name), "wb") as f:
                f.write(data)
        os.chdir(work)
        rows = []
        for name, path in [("floor", args.floor)] + [(n, os.path.join(args.programs, n)) for n in names]:
            binary = os.path.join(work, "bin-" + name)
            shutil.copy2(path, binary)
            walls = []
            for _ in range(args.rounds):
                run.clear_outputs(work)
                status, wall, _, _ = run.timed_run(binary, work)
                walls.append(wall)
            rows.append((name, status, run.peak_kb(binary, work), statistics.median(walls)))
    floor_wall = rows[0][3]
    print(f"{'program':<24}{'status':>7}{'peak kB':>9}{'median ms':>11}{'x floor':>9}")
    for name, status, peak, wall in rows:
        print(f"{name:<24}{status:>7}{peak if peak is not None else '-':>9}{wall * 1000:>11.2f}{wall / floor_wall:>9.1f}")
    print(f"\nthe largest inputs: pobeda.in {len(inputs['pobeda.in'])} bytes, schools.in {len(inputs['schools.in'])} "
          f"bytes ({run.BIG} participants of 255 distinct digits); {args.rounds} runs each")


if __name__ == "__main__":
    main()
