"""bench/run.py --self-test: shows that --check fails when the programs get
worse, in the rows made to see each kind of regression and in no others.
Each planted regression is a small edit of the layer or of schools, applied
to a scratch copy of the source tree (the real tree is never touched), built
there with the bench preset and checked with that copy's bench/run.py
--check. A plant counts as caught when the check exits 1, each row it must
fail was missed in the planted copy and met in an unchanged copy checked the
same way, and every row it newly misses is of its own kind; so a target that
fails on every build does not pass for a catch, and one that fails for the
wrong reason shows. The exit status is 1 when a plant goes through or strays,
or the unchanged copy misses a target. The log of every copy's build and
check stays in build/bench/self-test/.

The edits of the phase plant and of the core plant are sized from the
figures of bench/figures.json, so that they stay a slip of the size named
when the figures are taken again.
"""

import concurrent.futures
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

import targets

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LOGS = os.path.join(REPO, "build", "bench", "self-test")
SLIP = 0.03  # the phase plant: each phase this much dearer, at least
CORE_SLIP = 0.10  # the core plant: the core's square root this much dearer


def nops(count):
    return f'    asm volatile(".rept {count}\\n\\tnop\\n\\t.endr");\n'


def slip(per_call, share):
    """Instructions to add to each call so that a phase of per_call
    instructions costs at least share more."""
    return max(1, math.ceil(per_call * share))


def figure(key):
    value = targets.FIGURES.get(key)
    if value is None:
        raise RuntimeError(f"bench/figures.json has no figure {key!r}: take them with bench/run.py --retake")
    return value


# The phases the phase plant makes dearer: the function's first line, and the
# row of the phase's cheapest input, which sizes the slip; the phase's other
# rows see less of it.
PHASE_SITES = [
    ("taskio/frame.cpp", "[[gnu::noinline]] void setUpRun(const void* mainReturnAddress) {\n",
     "instructions: frameStart of pobeda", r": the layer's start-up \(frameStart\)$"),
    ("taskio/text_to_integer.cpp",
     "std::int32_t textToInteger(int width, const ShortText& text, std::int32_t& errorPosition) {\n",
     "instructions per token: textToInteger", r"^phase textToInteger:"),
    ("taskio/read_integer.cpp", "std::int32_t readInteger(TaskFile& file) {\n",
     "instructions per token: readInteger", r"^phase readInteger:"),
    ("taskio/read_line.cpp", "void readLine(TaskFile& file, ShortText& destination) {\n",
     "instructions per line: readLine and skipLine, contest lines", r"^phase readLine and skipLine, contest lines:"),
    ("taskio/number_text.cpp",
     "NumberText numberTextOfBits(std::uint64_t bits, std::int32_t width, std::int32_t decimals) {\n",
     "instructions per text: number text, no decimals (pobeda, pobeda-w1, pobeda-w1000), every root",
     r"^phase number text, no decimals \(pobeda, pobeda-w1, pobeda-w1000\), every root:"),
    ("schools/schools_numbers.h", "    TASKIO_STEP takeSchoolNumber(std::int16_t participant) {\n",
     "instructions per lookup: the schools table, contest lines", r"^phase the schools table, contest lines:"),
]


def phase_edits():
    return [(file, line, line + nops(slip(figure(key), SLIP))) for file, line, key, _ in PHASE_SITES]


ROUNDING = "[[gnu::always_inline]] inline SoftExtended roundAndPack(bool negative, int exponent, Wide significand) {\n"


def core_edits():
    # One rounding to 64 bits in each root: the slip on it is the slip on the
    # root, and every other operation of the core, cheaper than the root,
    # pays it too, a larger share of its cost.
    per_root = figure("instructions per call, core's build: square root, every sum")
    return [("taskio/soft_extended_finite.h", ROUNDING, ROUNDING + nops(slip(per_root, CORE_SLIP)))]


# (name, the edits or a function making them, the kinds of row it may fail,
# the rows it must fail)
PLANTS = [
    ("one extra system call per block",
     [("taskio/platform/posix/platform.cpp",
       "std::uint16_t readBlock(Handle handle, std::uint8_t* into, std::uint32_t size, std::uint32_t& got) {\n",
       "std::uint16_t readBlock(Handle handle, std::uint8_t* into, std::uint32_t size, std::uint32_t& got) {\n"
       "    systemCalls.lseek(static_cast<int>(handle), 0, SEEK_CUR);\n")],
     {"calls"}, [r": calls$"]),
    ("about 20% more instructions in the line reader",
     [("taskio/read_line.cpp",
       "    std::uint32_t count = 0;\n    for (; count + 16 <= limit; count += 16)\n",
       "    std::uint32_t count = 0;\n"
       "    asm volatile(\".rept 23\\n\\tnop\\n\\t.endr\");\n"
       "    for (; count + 16 <= limit; count += 16)\n")],
     {"instructions"}, [r"^read-only, .*: instructions", r"^phase readLine and skipLine, contest lines:"]),
    # 64 pages of initialised data, written page by page at the end of the
    # run as a table kept there would be.
    ("a larger static footprint that costs page faults",
     [("taskio/frame.cpp", "FailureFrame mainFrame;\n",
       "FailureFrame mainFrame;\nstd::uint8_t ballast[64 * 4096] = {1};\n"),
      ("taskio/frame.cpp", "void frameExit() {\n",
       "void frameExit() {\n"
       "    for (unsigned page = 0; page < sizeof ballast; page += 4096)\n"
       "        static_cast<volatile std::uint8_t*>(ballast)[page] = 2;\n")],
     {"footprint"}, [r"^pobeda: data$", r"^pobeda, start-up: page faults$", r"^pobeda, start-up: peak$"]),
    (f"every phase {SLIP:.0%} dearer", phase_edits, {"instructions"}, [pattern for *_, pattern in PHASE_SITES]),
    # A megabyte of zeros that the schools table touches page by page.
    ("a static side table in schools",
     [("schools/number_table.h", "    static inline bool longKeyAddendsDrawn;\n",
       "    static inline bool longKeyAddendsDrawn;\n    static inline std::uint8_t sideTable[1 << 20];\n"),
      ("schools/number_table.h", "    static void start(std::int16_t participantCount, bool earlierNumbers) {\n",
       "    static void start(std::int16_t participantCount, bool earlierNumbers) {\n"
       "        for (std::uint32_t page = 0; page < sizeof sideTable; page += 4096) sideTable[page] = 1;\n")],
     {"footprint"},
     [r"^schools: (bss|data)$", r"^schools, schools 102: page faults$", r"^schools, schools 102: peak$"]),
    ("a constant key",
     [("schools/schools_lists.cpp", "std::uint64_t NumberTable::drawKeySeed() { return taskio::platform::runKey(); }",
       "std::uint64_t NumberTable::drawKeySeed() { return 0; }")],
     {"key"}, [r"^schools, key: instructions on", r"^schools, key: numbers aimed at the hash under seed 0x0$"]),
    (f"a software core {CORE_SLIP:.0%} dearer", core_edits, {"soft core"},
     [r"^soft core, square root", r"^soft core, number text, no decimals \("]),
    ("an environment read",
     [("taskio/task_file.cpp", "#include <cstring>\n", "#include <cstdlib>\n#include <cstring>\n"),
      ("taskio/task_file.cpp", "void bindFile(TaskFile& file, const ShortText& name) {\n",
       "void bindFile(TaskFile& file, const ShortText& name) {\n"
       "    [[maybe_unused]] const char* volatile trace = std::getenv(\"TASKIO_TRACE\");\n")],
     {"environment"}, [r"^pobeda, 1000 environment variables: instructions from main on$"]),
]


def edits_of(edits):
    return edits() if callable(edits) else edits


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
    misfits = []
    count = 0
    for name, edits, _, _ in PLANTS:
        try:
            made = edits_of(edits)
        except RuntimeError as error:
            misfits.append(f"{name}: {error}")
            continue
        for file, old, _ in made:
            count += 1
            found = matches(os.path.join(REPO, file), old)
            if found != 1:
                misfits.append(f"{name}: its edit of {file} finds its text {found} times, not once")
    for misfit in misfits:
        print(misfit)
    if not misfits:
        print(f"the {count} edits of the {len(PLANTS)} planted regressions each fit their source once")
    return 1 if misfits else 0


def replace_once(path, old, new):
    with open(path) as f:
        text = f.read()
    if text.count(old) != 1:
        raise RuntimeError(f"{path}: the planted edit no longer fits the source ({text.count(old)} matches)")
    with open(path, "w") as f:
        f.write(text.replace(old, new))


def build_and_check(name, edits, args, scratch):
    slug = re.sub(r"\W+", "-", name).strip("-")
    tree = os.path.join(scratch, slug)
    copy_tree(tree)
    for file, old, new in edits:
        replace_once(os.path.join(tree, file), old, new)
    log = os.path.join(LOGS, f"{slug}.log")
    with open(log, "w") as out:
        # Two copies are built and checked at once: each has half the jobs.
        env = dict(os.environ, CMAKE_BUILD_PARALLEL_LEVEL=str(max(1, args.jobs // 2)))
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
    os.makedirs(LOGS, exist_ok=True)
    print(f"self-test in {scratch}: an unchanged copy and {len(PLANTS)} planted regressions, each built with the "
          f"bench preset and checked with --check --rounds {args.rounds} --big-rounds {args.big_rounds}; "
          f"the logs in {os.path.relpath(LOGS, REPO)}/")
    runs = {"unchanged": []}
    runs.update({name: edits_of(edits) for name, edits, _, _ in PLANTS})
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        done = {name: pool.submit(build_and_check, name, edits, args, scratch) for name, edits in runs.items()}
        results = {name: job.result() for name, job in done.items()}

    _, control, log = results["unchanged"]
    failing_anyway = [case for case, r in control.items() if r["met"] is False]
    if failing_anyway:
        print(f"  the unchanged copy itself misses {len(failing_anyway)} target(s), which no plant can be caught "
              f"by: " + "; ".join(failing_anyway) + f" ({log})")
    else:
        print(f"  the unchanged copy meets every target ({len(control)} rows)")
    caught_all = True
    for name, _, kinds, must in PLANTS:
        status, rows, log = results[name]
        newly = [case for case, r in rows.items() if r["met"] is False and control.get(case, {}).get("met")]
        unmatched = [pattern for pattern in must if not any(re.search(pattern, case) for case in newly)]
        strays = [case for case in newly if rows[case]["kind"] not in kinds]
        caught = status == 1 and not unmatched and not strays
        caught_all &= caught
        missed_kinds = ", ".join(sorted({rows[case]["kind"] for case in newly})) or "none"
        print(f"  {'caught ' if caught else 'MISSED '} {name}: --check exit status {status}, {len(newly)} row(s) "
              f"missed that the unchanged copy meets, of the kinds {missed_kinds} "
              f"(expected: {', '.join(sorted(kinds))})")
        for pattern in unmatched:
            print(f"           no row missed of those it must miss: {pattern}")
        for case in strays:
            print(f"           a row of another kind missed: {case}: {rows[case]['figure']} ({rows[case]['target']})")
        # The rows it must miss first, then the others of its kind.
        shown = [c for c in newly if any(re.search(p, c) for p in must)]
        shown += [c for c in newly if c not in shown and c not in strays]
        for case in shown[:12]:
            r = rows[case]
            print(f"           {case}: {r['figure']} ({r['target']})")
        if len(shown) > 12:
            print(f"           ... and {len(shown) - 12} more; the whole run in {os.path.relpath(log, REPO)}")
    if caught_all and not failing_anyway:
        shutil.rmtree(scratch)
    else:
        print(f"  the scratch trees stay in {scratch}")
    print("every planted regression caught in its own rows" if caught_all else "a planted regression went through")
    # The unchanged tree missing a target is a failure too: the self-test
    # stands in CI for a plain --check.
    return 0 if caught_all and not failing_anyway else 1
