"""The bench's targets: each the figure the project claims, the margin the
check allows on top of it, and the baseline it is divided by. Instruction and
call counts and sizes are the same on every run of the same build, so a margin
here is no room for noise but the schools key's: the whole-program claims
leave some for a change of compiler or C library, the measured figures of
bench/figures.json almost none, and are taken again by bench/run.py --retake.
Wall times, which a busy machine moves, are shown beside them and are never a
target.

Every baseline is built without the task-file layer: `floor` (an empty
program), `plain-read` and `plain-copy` (256-byte blocks straight through the
system calls), and the plain loops of the phase driver. The layer-built loops
`read-only` and `copy-loop` appear only as rows measured against those.
"""

import json
import os
from collections import Counter

# --------------------------------------------------- instructions, by table ---
# (table, programs, baseline, claim, margin, why): instructions of each program
# at most claim * (1 + margin) times the baseline's on the same files.
# The start-up claim holds for every program of the build that reads no
# participant line: run.py fills this from the build's list.
STARTUP = []
READERS = ["schools", "schools-nodedup", "schools-nodedup-early", "schools-nodedup-noeol", "schools-readonly"]

INSTRUCTIONS = [
    ("start-up", STARTUP, "floor", 1.15, 0.02,
     "a program that does little costs little more than the C start-up"),
    ("schools 102", READERS[:4], "plain-copy", 2.90, 0.05,
     "the contest costs under three times reading and writing it in 256-byte blocks"),
    ("schools 102", ["schools-readonly"], "plain-copy", 1.60, 0.05,
     "reading the count and the first line"),
    ("schools 102", ["read-only"], "plain-copy", 2.15, 0.05, "the layer's line reader on the contest"),
    ("schools 102", ["copy-loop"], "plain-copy", 2.66, 0.05, "the layer's line reader and writer on the contest"),
    ("schools 32767 random", ["schools"], "plain-copy", 111, 0.05,
     "32767 contest lines: about 290 instructions a participant"),
    ("schools 32767 random", ["schools-nodedup"], "plain-copy", 123, 0.05, "the same, every entry written"),
    ("schools 32767 random", ["read-only"], "plain-copy", 75.5, 0.05, "the layer's line reader on contest lines"),
    ("schools 32767 random", ["copy-loop"], "plain-copy", 125, 0.05,
     "the layer's line reader and writer on contest lines"),
    ("schools 32767 distinct", ["schools", "schools-nodedup"], "plain-copy", 63, 0.05,
     "255 distinct digits a line, each hashed with the run's key so that no input can aim at the table; the "
     "stdio peer's 4 KiB blocks, which the 256-byte rule forbids, make it the faster here, so the floor is the "
     "plain loop's"),
    ("schools 32767 distinct", ["read-only"], "plain-copy", 23.6, 0.05, "the layer's line reader on 255-byte lines"),
    ("schools 32767 distinct", ["copy-loop"], "plain-copy", 33.1, 0.05,
     "the layer's line reader and writer on 255-byte lines"),
    ("schools 32767 no digit", ["schools", "schools-nodedup"], "plain-copy", 119, 0.05,
     "lines without a digit: one empty number that every participant shares"),
    ("schools 32767 half missing", ["schools"], "plain-copy", 131, 0.05,
     "a file with half the lines its count announces"),
    ("schools 32767 half missing", ["schools-nodedup"], "plain-copy", 141, 0.05, "the same, every entry written"),
]

# Growth: on each input kind, schools' instructions per participant over
# those of a count of 0, at every size, within this factor of the smallest.
GROWTH_SIZES = (100, 1000, 10000, 32767)
GROWTH_SPREAD = 1.10

# ------------------------------------------------------- measured figures ---
# The claims below are figures measured on the landed tree, kept in
# bench/figures.json, each with a margin: a row is met while its measure is at
# most the figure times (1 + margin). `bench/run.py --retake` measures them
# all again and rewrites that file; a row whose figure is missing fails and
# says so. The margins are small because the counts do not wander: the same
# build on the same files gives the same counts, but for the schools table,
# whose key is drawn afresh for every run and moves its instructions by well
# under 0.5%.
FIGURES_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "figures.json")


def load_figures():
    try:
        with open(FIGURES_FILE) as f:
            return json.load(f)["figures"]
    except FileNotFoundError:
        return {}


FIGURES = load_figures()

# The phases of the layer, each counted on its own by the phase driver
# (bench/phases.cpp) over fixed inputs, per item, and divided by the plain
# loop that does the same job on the same inputs without the layer. The
# system's read under the layer (platform::readBlock) is left out: the calls
# rows count those calls exactly.
# (phase, the driver's function, the calls it counts, the item, the plain
# loop's function, its call, why)
PHASE_MARGIN = 0.02
READ_BLOCK = "taskio::platform::readBlock"
PLAIN = "(anonymous namespace)::plain::"
PHASES = [
    ("textToInteger", "measured::textToInteger", ["taskio::textToInteger"], "token",
     "measured::plainTextToInteger", PLAIN + "decimal",
     "4096 texts: decimal integers, most of them short, some signed, ten digits long, with a base prefix or "
     "a byte that stops them"),
    ("readInteger", "measured::readInteger", ["taskio::readInteger"], "token",
     "measured::plainReadInteger", PLAIN + "nextInteger", "4096 integers of pobeda.in between blanks and line ends"),
    ("readLine and skipLine, contest lines", "measured::readLinesRandom", ["taskio::readLine", "taskio::skipLine"],
     "line", "measured::plainLinesRandom", PLAIN + "line", "the 32767 random contest lines of the tables"),
    ("readLine and skipLine, 255-digit lines", "measured::readLinesLong", ["taskio::readLine", "taskio::skipLine"],
     "line", "measured::plainLinesLong", PLAIN + "line", "4096 lines of 255 digits"),
    ("number text, no decimals (pobeda, pobeda-w1, pobeda-w1000), every root", "measured::fixedTextsOfRoots",
     ["taskio::numberTextOfBits"], "text", "measured::plainTextsOfRoots", PLAIN + "numberText",
     "the root of every sum 0 to 32767"),
    ("number text, exponent form (pobeda-sci), every root", "measured::exponentTextsOfRoots",
     ["taskio::numberTextOfBits"], "text", "measured::plainTextsOfRoots", PLAIN + "numberText",
     "the root of every sum 0 to 32767"),
    ("realToText (pobeda-int), every root", "measured::realTextsOfRoots", ["taskio::realToText"], "text",
     "measured::plainTextsOfRoots", PLAIN + "numberText", "the root of every sum 0 to 32767"),
    ("number text, no decimals, random doubles", "measured::fixedTextsOfRandoms", ["taskio::numberTextOfBits"],
     "text", "measured::plainTextsOfRandoms", PLAIN + "numberText", "1024 finite doubles of random bits"),
    ("number text, exponent form, random doubles", "measured::exponentTextsOfRandoms", ["taskio::numberTextOfBits"],
     "text", "measured::plainTextsOfRandoms", PLAIN + "numberText", "1024 finite doubles of random bits"),
    ("realToText, random doubles", "measured::realTextsOfRandoms", ["taskio::realToText"], "text",
     "measured::plainTextsOfRandoms", PLAIN + "numberText", "1024 finite doubles of random bits"),
    ("the schools table, contest lines", "measured::lookUpRandom", ["(anonymous namespace)::takeNumber"], "lookup",
     "measured::plainLookUpRandom", PLAIN + "takeNumber", "32767 random contest lines, about three to a number"),
    ("the schools table, numbers one after another", "measured::lookUpStructured",
     ["(anonymous namespace)::takeNumber"], "lookup", "measured::plainLookUpStructured", PLAIN + "takeNumber",
     "32767 distinct numbers that differ in their last digits"),
    ("the schools table, 255-digit numbers", "measured::lookUpLong", ["(anonymous namespace)::takeNumber"], "lookup",
     "measured::plainLookUpLong", PLAIN + "takeNumber", "4096 distinct numbers that differ in their last five digits"),
]
# The start-up, from the start-up table's runs: the C start-up up to main and
# the layer's own (frameStart), each over floor's start-up up to main.
STARTUP_MARGIN = 0.02

# The software extended core beside the x87 unit, both built from this tree
# in one bench build: per program and input, instructions of the core's build
# over the x87 build's, at most the claim and at most the figure + margin;
# and per call of the driver's number texts and square root.
SOFT_MARGIN = 0.02
POBEDA_INPUTS = ("1 2 3 4", "9901 9901 0 0", "32767 32767 0 0")
SOFT_PROGRAMS = [("pobeda", POBEDA_INPUTS, 1.10), ("pobeda-sci", POBEDA_INPUTS, 1.25),
                 ("schools", ("the contest",), 1.02)]
SOFT_PHASES = [phase for phase in PHASES if "number text" in phase[0] or "realToText" in phase[0]] + [
    ("square root, every sum", "measured::squareRoots", ["(anonymous namespace)::rootOf"], "root", None, None,
     "the root of every sum 0 to 32767")]

# The static footprint: each program's text, data and bss over floor's, and
# its page faults and peak resident size on each input over the table's
# baseline's (floor on the start-up table, plain-copy on the others).
SIZE_MARGIN = 0.01
FAULTS_MARGIN = 0.05
PEAK_MARGIN = 0.05

# The key of the schools table. Drawn afresh for every run: schools on the
# same input gives more than one instruction count over this many runs. And
# numbers chosen to collide under the hash with a fixed seed
# (bench/adversarial.py) cost at most this factor of random numbers of the
# same shape, for each of these seeds; a run longer than the time given is
# far past any target.
KEY_RUNS = 3
ATTACKED_SEEDS = (0, 0x243F6A8885A308D3)
ATTACK_FACTOR = 1.2
ATTACK_SECONDS = 30

# No environment read: from main on, the instructions with 1000 variables are
# those with none, to the instruction; before main, the C library's own scan
# of the environment grows as floor's does, within this share (where the
# strings lie moves it by a few instructions).
ENVIRONMENT_C_STARTUP_SPREAD = 0.001

# ------------------------------------------------------------ system calls ---
# The calls the layer's start-up makes after the C start-up's (those of
# `floor`, traced in the same run): each of the three standard descriptors
# examined, the fault signals unblocked, the alternate signal stack, four
# fault handlers, the question how the caller left SIGINT and its handler,
# and two ignored signals.
LAYER_START = Counter({"newfstatat": 3, "rt_sigprocmask": 1, "sigaltstack": 1, "rt_sigaction": 8})
BLOCK = 256

# What each program does with its task files: (name, how much of it is read or
# "write", closed by the program). How much: "all" reads the file to its last
# byte, "count" up to the end of the count line, "none" only opens it.
# A program of a family that is not named here does what most of its family
# do (files_of): reads the family's input to its end and writes its output.
FILES = {
    "pobeda-root": [("pobeda.in", "all", False)],
    "pobeda-read": [("pobeda.in", "all", False)],
    "scratch": [],
    "schools-nofile": [],
    "schools-openonly": [("schools.in", "none", False)],
    "schools-readonly": [("schools.in", "count", False)],
    "read-only": [("schools.in", "all", False)],
    "copy-loop": [("schools.in", "all", False), ("schools.out", "write", True)],
}


def files_of(program):
    """What the program does with its task files; None for a program of no
    family that FILES does not name."""
    if program in FILES:
        return FILES[program]
    family = program.split("-")[0]
    if family not in ("pobeda", "schools"):
        return None
    return [(f"{family}.in", "all", True), (f"{family}.out", "write", True)]


def ceil_blocks(size):
    return -(-size // BLOCK)


def reads_past_end(name, data):
    """Whether a reader of the whole file must ask once more to see its end:
    a number that runs to the last byte, or a schools file whose last line has
    no LF or whose lines run out before its count."""
    if name == "pobeda.in":
        return not data or data[-1] > 32
    head, _, _ = data.partition(b"\n")
    try:
        count = int(head.strip()) & 0xFFFF
    except ValueError:
        return True
    count = count - 0x10000 if count >= 0x8000 else count
    return not data.endswith(b"\n") or data.count(b"\n") < count + 1


def expected_file_calls(program, files, stale_outputs):
    """The calls on the task files the 256-byte rule allows: every read asks
    for one block, a file read to its end in ceil(size / 256) of them, plus
    one that finds the end when the program must look past the last byte;
    an output goes out in whole blocks and its tail. stale_outputs are the
    outputs that exist before the run, to be emptied."""
    calls = Counter()
    for name, use, closed in files_of(program):
        if use == "write":
            stale = name in stale_outputs
            calls[(name, "openat", None)] += 2 if stale else 1  # O_EXCL first; an existing file opened then
            calls[(name, "newfstatat", None)] += 1
            calls[(name, "flock", None)] += 1
            if stale:
                calls[(name, "ftruncate", None)] += 1
            size = files.get(("out", name), 0)
            if size // BLOCK:
                calls[(name, "write", BLOCK)] += size // BLOCK
            if size % BLOCK:
                calls[(name, "write", size % BLOCK)] += 1
        else:
            data = files[name]
            calls[(name, "openat", None)] += 1
            calls[(name, "newfstatat", None)] += 1
            calls[(name, "flock", None)] += 1
            if use == "all":
                reads = ceil_blocks(len(data)) + (1 if reads_past_end(name, data) else 0)
            elif use == "count":
                ends = [i for i in (data.find(b"\r"), data.find(b"\n")) if i >= 0]
                reads = ceil_blocks(min(ends) + 1) if ends else ceil_blocks(len(data)) + 1
            else:
                reads = 0
            if reads:
                calls[(name, "read", BLOCK)] += reads
        if closed:
            calls[(name, "close", None)] += 1
    return calls
