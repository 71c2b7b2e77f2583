#!/usr/bin/env python3
"""The WebAssembly modules beside the native programs:

    bench/wasi.py [--wasi build/wasi] [--native build/default] [--rounds N]

prints each module's size with and without its debug information, and, for
pobeda on the example and schools on 32767 random lines, the times to
compile, instantiate and run the module in one node process (medians of the
rounds, bench/wasi_times.mjs) beside the native program's run on the same
file, as ratios, and the peak of the module's own linear memory with the
part of it that holds data. No figure
is a target: the times are the machine's of the moment.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import inputs  # noqa: E402
import processes  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def stripped_size(module, strip):
    """The module's size without its debug information."""
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "stripped")
        subprocess.run([strip, "--strip-debug", "-o", out, module], check=True)
        return os.path.getsize(out)


def native_run_ms(binary, folder, rounds):
    """The median wall time of the native program's run in the folder, the
    process's start and end included."""
    times = []
    for _ in range(rounds):
        processes.clear_outputs(folder)
        start = time.perf_counter()
        subprocess.run([binary], cwd=folder, stdout=subprocess.DEVNULL, check=False)
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def module_times(module, folder, rounds):
    out = subprocess.run(["node", os.path.join(REPO, "bench", "wasi_times.mjs"), module, folder, str(rounds)],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wasi", default=os.path.join(REPO, "build", "wasi"), help="the wasi build")
    parser.add_argument("--native", default=os.path.join(REPO, "build", "default"), help="a native build")
    parser.add_argument("--rounds", type=int, default=20)
    args = parser.parse_args()
    modules = os.path.join(args.wasi, "bin")
    try:
        with open(os.path.join(args.wasi, "task_programs.txt")) as f:
            programs = f.read().split()
    except FileNotFoundError:
        sys.exit(f"{args.wasi} has no list of programs: build it with cmake --workflow --preset wasi")
    strip = shutil.which("llvm-strip-14") or shutil.which("llvm-strip")

    print("Module sizes in bytes: as built, with debug information, and without")
    print(f"{'program':24} {'with':>9} {'without':>9}")
    for name in programs:
        path = os.path.join(modules, name)
        without = stripped_size(path, strip) if strip else None
        print(f"{name:24} {os.path.getsize(path):9} {without if without is not None else '?':>9}")

    cases = [("pobeda, the example", "pobeda", {"pobeda.in": open(os.path.join(REPO, "examples", "pobeda",
                                                                             "pobeda.in"), "rb").read()}),
             (f"schools, {inputs.BIG} random lines", "schools", {"schools.in": inputs.random_input(inputs.BIG)})]
    print()
    print(f"In one node process, medians of {args.rounds} rounds, beside the native program's run on the same"
          " file (its process's start and end included)")
    print(f"{'case':30} {'compile':>9} {'instant.':>9} {'run':>9} {'native':>9} {'run/nat.':>9} {'all/nat.':>9}"
          f" {'memory':>10} {'with data':>10}")
    for title, name, files in cases:
        with tempfile.TemporaryDirectory() as folder:
            for file, data in files.items():
                with open(os.path.join(folder, file), "wb") as f:
                    f.write(data)
            times = module_times(os.path.join(modules, name), folder, args.rounds)
            if any(times["status"]):
                sys.exit(f"{name}: a run ended with {times['status']}")
            native = os.path.join(args.native, "bin", name)
            native_ms = native_run_ms(native, folder, args.rounds) if os.path.exists(native) else None
            compile_ms, instantiate_ms, run_ms = (statistics.median(times[k]) for k in ("compile", "instantiate", "run"))
            ratio = f"{run_ms / native_ms:9.2f}" if native_ms else f"{'?':>9}"
            whole = f"{(compile_ms + instantiate_ms + run_ms) / native_ms:9.2f}" if native_ms else f"{'?':>9}"
            print(f"{title:30} {compile_ms:7.2f}ms {instantiate_ms:7.2f}ms {run_ms:7.2f}ms"
                  f" {native_ms if native_ms else 0:7.2f}ms {ratio} {whole} {max(times['memory']) // 1024:6} KiB"
                  f" {max(times['used']) // 1024:6} KiB")
    if not os.path.exists(os.path.join(args.native, "bin", "pobeda")):
        print(f"(no native programs in {args.native}/bin: build them with cmake --workflow --preset default)")


if __name__ == "__main__":
    main()
