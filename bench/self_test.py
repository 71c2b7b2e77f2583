"""bench/run.py --self-test: shows that --check fails when the programs get
worse. Each planted regression is a small edit of the layer, applied to a
scratch copy of the source tree (the real tree is never touched), built there
with the bench preset and checked with that copy's bench/run.py --check. A
plant counts as caught when the check exits 1 and a row it names was missed
in the planted copy and met in an unchanged copy checked the same way, so a
target that fails on every build does not pass for a catch. The exit status is
1 when a plant goes through or the unchanged copy misses a target.
"""

import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# (name, [(file, the text it replaces, the replacement)], the rows that must fail)
PLANTS = [
    ("one extra system call per block",
     [("taskio/platform/posix/platform.cpp",
       "std::uint16_t readBlock(Handle handle, std::uint8_t* into, std::uint32_t size, std::uint32_t& got) {\n",
       "std::uint16_t readBlock(Handle handle, std::uint8_t* into, std::uint32_t size, std::uint32_t& got) {\n"
       "    systemCalls.lseek(static_cast<int>(handle), 0, SEEK_CUR);\n")],
     r": calls$"),
    ("about 20% more instructions in the line reader",
     [("taskio/read_line.cpp",
       "    std::uint32_t count = 0;\n    for (; count + 16 <= limit; count += 16)\n",
       "    std::uint32_t count = 0;\n"
       "    asm volatile(\".rept 23\\n\\tnop\\n\\t.endr\");\n"
       "    for (; count + 16 <= limit; count += 16)\n")],
     r"^read-only, .*: instructions"),
    # 64 pages of initialised data, written page by page at start-up as a
    # table built there would be.
    ("a larger static footprint that costs page faults",
     [("taskio/frame.cpp", "FailureFrame mainFrame;\n",
       "FailureFrame mainFrame;\nstd::uint8_t ballast[64 * 4096] = {1};\n"),
      ("taskio/frame.cpp", "    mainFrame = FailureFrame{mainReturnAddress};\n",
       "    mainFrame = FailureFrame{mainReturnAddress};\n"
       "    for (unsigned page = 0; page < sizeof ballast; page += 4096)\n"
       "        static_cast<volatile std::uint8_t*>(ballast)[page] = 2;\n")],
     r": page faults$"),
]


def copy_tree(into):
    """The files git lists, uncommitted changes included; outside a git
    checkout, everything but the build folders."""
    listed = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"], cwd=REPO,
                            capture_output=True)
    if listed.returncode != 0:
        shutil.copytree(REPO, into, ignore=shutil.ignore_patterns("build", ".git"))
        return
    for name in filter(None, listed.stdout.decode().split("\0")):
        source = os.path.join(REPO, name)
        if os.path.isfile(source):
            os.makedirs(os.path.dirname(os.path.join(into, name)), exist_ok=True)
            shutil.copy2(source, os.path.join(into, name))


def matches(path, old):
    with open(path) as f:
        return f.read().count(old)


def plants_fit():
    """0 when every planted edit finds its text exactly once in this tree, so
    that a change of the layer cannot leave the self-test to fail only when
    it runs; 1, naming each that does not, otherwise."""
    misfits = [(name, file, matches(os.path.join(REPO, file), old))
               for name, edits, _ in PLANTS for file, old, _ in edits if matches(os.path.join(REPO, file), old) != 1]
    for name, file, count in misfits:
        print(f"{name}: its edit of {file} finds its text {count} times, not once")
    if not misfits:
        print(f"the {sum(len(edits) for _, edits, _ in PLANTS)} edits of the {len(PLANTS)} planted regressions "
              f"each fit their source once")
    return 1 if misfits else 0


def replace_once(path, old, new):
    with open(path) as f:
        text = f.read()
    if text.count(old) != 1:
        raise RuntimeError(f"{path}: the planted edit no longer fits the source ({text.count(old)} matches)")
    with open(path, "w") as f:
        f.write(text.replace(old, new))


def build_and_check(name, edits, args, scratch):
    tree = os.path.join(scratch, re.sub(r"\W+", "-", name))
    copy_tree(tree)
    for file, old, new in edits:
        replace_once(os.path.join(tree, file), old, new)
    log = os.path.join(tree, "self-test.log")
    with open(log, "w") as out:
        env = dict(os.environ, CMAKE_BUILD_PARALLEL_LEVEL=str(args.jobs))
        subprocess.run(["cmake", "--workflow", "--preset", "bench"], cwd=tree, env=env, stdout=out,
                       stderr=subprocess.STDOUT, check=True)
        report = os.path.join(tree, "report")
        status = subprocess.run([sys.executable, os.path.join(tree, "bench", "run.py"), "--check", "--rounds",
                                 str(args.rounds), "--big-rounds", str(args.big_rounds), "--jobs",
                                 str(max(1, args.jobs // 2)), "--out", report], cwd=tree, stdout=out,
                                stderr=subprocess.STDOUT).returncode
    with open(os.path.join(report, "report.json")) as f:
        results = json.load(f)["targets"]
    return status, {r["case"]: r for r in results}, log


def main(args):
    scratch = tempfile.mkdtemp(prefix="bench-self-test.")
    print(f"self-test in {scratch}: an unchanged copy and {len(PLANTS)} planted regressions, each built with the "
          f"bench preset and checked with --check --rounds {args.rounds} --big-rounds {args.big_rounds}")
    runs = {"unchanged": []}
    runs.update({name: edits for name, edits, _ in PLANTS})
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        done = {name: pool.submit(build_and_check, name, edits, args, scratch) for name, edits in runs.items()}
        results = {name: job.result() for name, job in done.items()}

    _, control, _ = results["unchanged"]
    failing_anyway = [case for case, r in control.items() if r["met"] is False]
    if failing_anyway:
        print(f"  the unchanged copy itself misses {len(failing_anyway)} target(s), which no plant can be caught "
              f"by: " + "; ".join(failing_anyway))
    else:
        print("  the unchanged copy meets every target")
    caught_all = True
    for name, _, pattern in PLANTS:
        status, rows, log = results[name]
        newly = [case for case, r in rows.items() if r["met"] is False and control.get(case, {}).get("met")]
        named = [case for case in newly if re.search(pattern, case)]
        caught = status == 1 and bool(named)
        caught_all &= caught
        print(f"  {'caught ' if caught else 'MISSED '} {name}: --check exit status {status}, {len(newly)} row(s) "
              f"missed that the unchanged copy meets, {len(named)} of them of the kind expected ({pattern})")
        # The rows of the expected kind first, then the others it also failed.
        shown = named + [case for case in newly if case not in named]
        for case in shown[:12]:
            r = rows[case]
            print(f"           {case}: {r['figure']} ({r['target']})")
        if len(shown) > 12:
            print(f"           ... and {len(shown) - 12} more; the whole run in {log}")
    if caught_all and not failing_anyway:
        shutil.rmtree(scratch)
    else:
        print(f"  the scratch trees stay in {scratch}")
    print("every planted regression caught" if caught_all else "a planted regression went through")
    # The unchanged tree missing a target is a failure too: the self-test
    # stands in CI for a plain --check.
    return 0 if caught_all and not failing_anyway else 1
