"""The rows of bench/run.py --check: each target of bench/targets.py set
against what the runner measured, with its kind (calls, instructions,
footprint, key, soft core, environment, or a run's sanity), which the
self-test reads to tell which rows a planted regression fails."""

import targets

KINDS = ("calls", "instructions", "footprint", "key", "soft core", "environment", "sanity")


def significant(value):
    """A figure as bench/figures.json keeps it: four significant digits."""
    return float(f"{value:.4g}")


class Checks:
    def __init__(self):
        self.results = []
        self.measured = {}  # every figure of figures.json as measured now, for --retake

    def add(self, kind, case, figure, target, met, claim=""):
        assert kind in KINDS
        self.results.append({"kind": kind, "case": case, "figure": figure, "target": target, "met": bool(met),
                             "claim": claim})

    def skip(self, kind, case, reason):
        self.results.append({"kind": kind, "case": case, "figure": "skipped", "target": reason, "met": None,
                             "claim": ""})

    def against_figure(self, kind, case, key, value, margin, over, claim="", ceiling=None):
        """A row met while value is at most the figure of figures.json under
        key times (1 + margin), and at most ceiling when one is claimed;
        `over` names what value is a multiple of."""
        self.measured[key] = significant(value)
        figure = targets.FIGURES.get(key)
        if figure is None:
            self.add(kind, case, f"{value:.4g}", "no figure in bench/figures.json: take one with "
                     "bench/run.py --retake", False, claim)
            return
        limit = figure * (1 + margin)
        text = f"x {over}: figure {figure:g} + {margin:.0%}: <= {limit:.4g}"
        if ceiling is not None:
            text += f", claim <= {ceiling:g}"
            limit = min(limit, ceiling)
        if value < figure * (1 - margin):
            text += "; below its figure by more than the margin: bench/run.py --retake keeps the claim tight"
        self.add(kind, case, f"{value:.4g}", text, value <= limit, claim)

    def print(self):
        print("\ntargets (bench/targets.py, figures in bench/figures.json)")
        width = max(len(r["case"]) for r in self.results)
        # The call rows that are exact are many and alike: one line for them.
        exact = [r for r in self.results if r["kind"] == "calls" and r["met"]]
        for kind in KINDS:
            rows = [r for r in self.results if r["kind"] == kind and r not in exact]
            if rows:
                print(f" {kind}")
            for r in rows:
                state = {True: "met   ", False: "MISSED", None: "skip  "}[r["met"]]
                print(f"  {state} {r['case']:{width}}  {r['figure']:>16}  ({r['target']})")
            if kind == "calls" and exact:
                print(f"  met    {len(exact)} call rows (every program of ours, every table, no output and an "
                      f"existing one): the task-file calls the 256-byte rule allows and the start-up calls of floor "
                      f"and the layer, exactly")
        missed = [r for r in self.results if r["met"] is False]
        counted = [r for r in self.results if r["met"] is not None]
        print(f"  {len(counted) - len(missed)} of {len(counted)} met")
        return not missed


def show_calls(counter):
    return ", ".join(f"{k[1]} {k[0]}{'' if k[2] is None else ' ' + str(k[2])} x{v}" for k, v in sorted(
        counter.items(), key=str)) or "none"


def instructions(tables, checks):
    for name, programs, baseline, claim, margin, why in targets.INSTRUCTIONS:
        table = tables[name]
        limit = claim * (1 + margin)
        for p in programs:
            ratio = table.ratio(p, "instructions", baseline)
            checks.add("instructions", f"{p}, {name}: instructions x {baseline}", f"{ratio:.3f}",
                       f"claim {claim:g} + {margin:.0%}: <= {limit:.3f}", ratio <= limit, why)


def calls(tables, ours, checks):
    """Every call of our programs on a task file, in both kinds of folder, is
    one the 256-byte rule allows, and their other calls are the empty
    program's and the layer's fixed start-up, exactly."""
    for table in tables.values():
        c_start = table.rows["floor"]["calls"]["fresh"][1] if "floor" in table.rows else None
        for p, row in table.rows.items():
            if p not in ours:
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
                    checks.add("calls", case, f"{sum(on_files.values())} calls",
                               f"{sum(expected.values())} by the rule; extra: {show_calls(extra)}; missing: "
                               f"{show_calls(missing)}", False)
                elif c_start is not None:
                    start = c_start + targets.LAYER_START
                    extra, missing = others - start, start - others
                    checks.add("calls", case, f"{sum(on_files.values())} + {sum(others.values())}",
                               "task-file calls by the rule, start-up calls as floor's and the layer's"
                               + ("" if others == start else f"; extra: {dict(extra)}; missing: {dict(missing)}"),
                               others == start)
                else:
                    checks.add("calls", case, f"{sum(on_files.values())} calls", "by the rule", True)


def every_program_claimed(ours, checks):
    """No program of the build goes unchecked: each has an instruction claim
    and a statement of what it does with its task files."""
    claimed = {p for _, programs, *_ in targets.INSTRUCTIONS for p in programs}
    for p in ours:
        missing = [what for what, there in (("an instruction claim", p in claimed),
                                             ("its task files", targets.files_of(p) is not None)) if not there]
        if missing:
            checks.add("sanity", f"{p}: claims", "none", "bench/targets.py states " + " and ".join(missing), False)


def growth(figures, checks):
    for kind, per_program in figures.items():
        per = [per_program["schools"][n] for n in targets.GROWTH_SIZES]
        checks.add("instructions", f"schools, growth on {kind}: instructions per participant",
                   f"{min(per):.0f} to {max(per):.0f}", f"largest <= {targets.GROWTH_SPREAD} x smallest",
                   max(per) <= targets.GROWTH_SPREAD * min(per))


def startup(table, checks):
    """The C start-up up to main and the layer's start-up, over floor's C
    start-up up to main, of every program that reads no participant line."""
    floor = table.rows["floor"]["start"]
    for p in targets.STARTUP:
        start = table.rows[p]["start"]
        if start["frameStart"] == 0 or start["main"] == 0:
            checks.add("instructions", f"{p}: the layer's start-up (frameStart)", "not found",
                       "a call of main and of taskio::setUpRun in its profile", False)
            continue
        checks.against_figure("instructions", f"{p}: start-up to main", f"start-up to main: {p}",
                              start["before main"] / floor["before main"], targets.STARTUP_MARGIN,
                              "floor's start-up to main")
        checks.against_figure("instructions", f"{p}: the layer's start-up (frameStart)", f"frameStart: {p}",
                              start["frameStart"] / floor["before main"], targets.STARTUP_MARGIN,
                              "floor's start-up to main")
        checks.measured[f"instructions: frameStart of {p}"] = start["frameStart"]


def phases(figures, checks):
    for name, _, _, unit, _, _, why in targets.PHASES:
        phase = figures.get(name)
        case = f"phase {name}: instructions per {unit}"
        if phase is None:
            checks.add("instructions", case, "not measured", "the phase driver made no call of it or of its plain "
                       "loop", False, why)
            continue
        if phase["calls"] != phase["plain calls"]:
            checks.add("sanity", f"phase {name}: items", f"{phase['calls']} calls",
                       f"as many as the plain loop's {phase['plain calls']}", False)
        checks.against_figure("instructions", case, f"phase: {name}", phase["per call"] / phase["plain per call"],
                              targets.PHASE_MARGIN, f"the plain loop's ({phase['per call']:.1f} / "
                              f"{phase['plain per call']:.1f} over {phase['calls']} calls)", why)
        checks.measured[f"instructions per {unit}: {name}"] = significant(phase["per call"])


def footprint(tables, sizes, ours, checks):
    """Each program's image over floor's, and its page faults and peak on
    every input over the table's baseline's."""
    for p in ours:
        for part in ("text", "data", "bss"):
            checks.against_figure("footprint", f"{p}: {part}", f"{part}: {p}", sizes[p][part] / sizes["floor"][part],
                                  targets.SIZE_MARGIN, f"floor's {sizes['floor'][part]} bytes ({sizes[p][part]})")
    for table in tables.values():
        base = table.rows[table.baseline]
        for p, row in table.rows.items():
            if p not in ours:
                continue
            checks.against_figure("footprint", f"{p}, {table.name}: page faults", f"page faults: {p}, {table.name}",
                                  row["faults"] / base["faults"], targets.FAULTS_MARGIN,
                                  f"{table.baseline}'s {base['faults']} ({row['faults']})")
            if row["peak"] is None or base["peak"] is None:
                checks.add("footprint", f"{p}, {table.name}: peak", "not measured", "VmHWM at exit", False)
                continue
            checks.against_figure("footprint", f"{p}, {table.name}: peak", f"peak: {p}, {table.name}",
                                  row["peak"] / base["peak"], targets.PEAK_MARGIN,
                                  f"{table.baseline}'s {base['peak']} kB ({row['peak']} kB)")


def key(figures, checks):
    counts = figures["runs"]
    checks.add("key", f"schools, key: instructions on {len(counts)} runs of the same random input",
               "all alike" if len(set(counts)) == 1 else f"{len(set(counts))} counts",
               "more than one count: the key is drawn afresh for every run", len(set(counts)) > 1)
    for seed, attacked in figures["attacked"].items():
        case = f"schools, key: numbers aimed at the hash under seed {seed:#x}"
        if attacked is None:
            checks.add("key", case, f"over {targets.ATTACK_SECONDS} s", f"x random numbers of the same shape: "
                       f"<= {targets.ATTACK_FACTOR}", False)
            continue
        ratio = attacked / figures["random"]
        checks.add("key", case, f"{ratio:.3f}", f"x random numbers of the same shape: <= {targets.ATTACK_FACTOR}",
                   ratio <= targets.ATTACK_FACTOR)


def soft_core(figures, checks):
    if figures is None:
        checks.skip("soft core", "soft core", "no software-core build here: the bench builds one on x86-64 alone")
        return
    for p, runs, claim in targets.SOFT_PROGRAMS:
        for run in runs:
            x87, soft = figures["programs"][(p, run)]
            checks.against_figure("soft core", f"soft core, {p} on {run}: instructions", f"soft core: {p} on {run}",
                                  soft / x87, targets.SOFT_MARGIN, f"the x87 build's ({soft} / {x87})",
                                  ceiling=claim)
    for name, *_ in targets.SOFT_PHASES:
        if name not in figures["phases"]:
            checks.add("soft core", f"soft core, {name}: instructions per call", "not measured",
                       "a phase driver made no call of it", False)
            continue
        x87, soft = figures["phases"][name]
        checks.against_figure("soft core", f"soft core, {name}: instructions per call", f"soft core: {name}",
                              soft / x87, targets.SOFT_MARGIN, f"the x87 build's ({soft:.1f} / {x87:.1f})")
        checks.measured[f"instructions per call, core's build: {name}"] = significant(soft)


def environment(table, figures, checks):
    floor = table.rows["floor"]["start"]
    floor_growth = figures["floor"]["before main"] - floor["before main"]
    for p in targets.STARTUP:
        plain, crowded = table.rows[p]["start"], figures[p]
        checks.add("environment", f"{p}, 1000 environment variables: instructions from main on",
                   f"{crowded['main']} and {plain['main']}", "the same as with none, to the instruction",
                   crowded["main"] == plain["main"] > 0)
        grown = crowded["before main"] - plain["before main"]
        spread = abs(grown - floor_growth) / floor_growth
        checks.add("environment", f"{p}, 1000 environment variables: start-up to main",
                   f"+{grown}", f"floor's +{floor_growth}, within {targets.ENVIRONMENT_C_STARTUP_SPREAD:.1%}",
                   spread <= targets.ENVIRONMENT_C_STARTUP_SPREAD)


def runs(tables, checks):
    failed = [f"{p} ({t.name})" for t in tables.values() for p, row in t.rows.items() if row["status"] != 0]
    checks.add("sanity", "every run exits with status 0", ", ".join(failed) or "all", "all", not failed)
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
    checks.add("sanity", "peers answer as ours, copy loops copy", ", ".join(differing) or "all", "all", not differing)
