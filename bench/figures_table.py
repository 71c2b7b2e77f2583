"""The figures of bench/figures.json as tables, between two marker lines of
bench/README.md and of docs/bench.md: bench/run.py --retake writes them with
the figures, and bench/run.py --figures-listed (a ctest) fails while a page
shows others."""

import os
import re

import targets

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = [os.path.join(HERE, "README.md"), os.path.join(os.path.dirname(HERE), "docs", "bench.md")]
BEGIN = "<!-- figures of bench/figures.json: written by bench/run.py --retake -->"
END = "<!-- end of the figures -->"


def limit(key, margin, ceiling=None):
    figure = targets.FIGURES.get(key)
    if figure is None:
        return "none", "-"
    bound = figure * (1 + margin)
    if ceiling is not None:
        bound = min(bound, ceiling)
    return f"{figure:g}", f"{bound:.4g}"


def table(header, lines):
    return "\n".join([f"| {' | '.join(header)} |", "|" + "---|" * len(header)] + [f"| {' | '.join(cells)} |"
                                                                                   for cells in lines])


def keys_like(pattern):
    return sorted(key for key in targets.FIGURES if re.match(pattern, key))


def listing():
    parts = []
    lines = []
    for name, _, _, unit, _, _, why in targets.PHASES:
        figure, bound = limit(f"phase: {name}", targets.PHASE_MARGIN)
        per = targets.FIGURES.get(f"instructions per {unit}: {name}")
        lines.append([name, why, f"{per:g}" if per is not None else "-", figure, bound])
    parts.append(f"Phases, instructions per item over the plain loop's, margin {targets.PHASE_MARGIN:.0%}:\n\n"
                 + table(["phase", "items", "instructions per item", "figure", "limit"], lines))
    lines = []
    for key in keys_like("start-up to main: "):
        program = key.split(": ", 1)[1]
        before, before_bound = limit(key, targets.STARTUP_MARGIN)
        layer, layer_bound = limit(f"frameStart: {program}", targets.STARTUP_MARGIN)
        lines.append([program, before, before_bound, layer, layer_bound])
    parts.append(f"The start-up, over floor's C start-up up to main, margin {targets.STARTUP_MARGIN:.0%}:\n\n"
                 + table(["program", "start-up to main", "limit", "frameStart", "limit"], lines))
    lines = []
    for program, runs, claim in targets.SOFT_PROGRAMS:
        for run in runs:
            figure, bound = limit(f"soft core: {program} on {run}", targets.SOFT_MARGIN, claim)
            lines.append([f"{program} on {run}", figure, f"{claim:g}", bound])
    for name, *_ in targets.SOFT_PHASES:
        figure, bound = limit(f"soft core: {name}", targets.SOFT_MARGIN)
        lines.append([f"{name}, per call", figure, "-", bound])
    parts.append(f"The software extended core, instructions over the x87 build's, margin {targets.SOFT_MARGIN:.0%} "
                 f"and the claim:\n\n" + table(["program and input, or phase", "figure", "claim", "limit"], lines))
    lines = []
    for key in keys_like("text: "):
        program = key.split(": ", 1)[1]
        lines.append([program] + [limit(f"{part}: {program}", targets.SIZE_MARGIN)[0] for part in ("text", "data",
                                                                                                 "bss")])
    parts.append(f"The image, each part over floor's, margin {targets.SIZE_MARGIN:.0%}:\n\n"
                 + table(["program", "text", "data", "bss"], lines))
    lines = []
    for key in keys_like("page faults: "):
        program, table_name = key.split(": ", 1)[1].split(", ", 1)
        faults = limit(key, targets.FAULTS_MARGIN)[0]
        peak = limit(f"peak: {program}, {table_name}", targets.PEAK_MARGIN)[0]
        lines.append([program, table_name, faults, peak])
    parts.append(f"Page faults (margin {targets.FAULTS_MARGIN:.0%}) and peak resident size (margin "
                 f"{targets.PEAK_MARGIN:.0%}) on each table, over the table's baseline's (floor on the start-up "
                 f"table, plain-copy on the others):\n\n" + table(["program", "table", "page faults", "peak"], lines))
    return "\n\n".join(parts)


def page_with(path, text):
    with open(path) as f:
        page = f.read()
    start, end = page.index(BEGIN) + len(BEGIN), page.index(END)
    return page[:start] + "\n\n" + text + "\n\n" + page[end:]


def write():
    text = listing()
    for path in PAGES:
        updated = page_with(path, text)
        with open(path, "w") as f:
            f.write(updated)


def listed():
    """0 when both pages show the figures of bench/figures.json; 1, naming
    each that does not, otherwise."""
    text = listing()
    stale = []
    for path in PAGES:
        with open(path) as f:
            if f.read() != page_with(path, text):
                stale.append(os.path.relpath(path, os.path.dirname(HERE)))
    for name in stale:
        print(f"{name} does not list the figures of bench/figures.json: bench/run.py --retake writes them")
    if not stale:
        print("bench/README.md and docs/bench.md list the figures of bench/figures.json")
    return 1 if stale else 0
