#!/usr/bin/env python3
"""Draws the bench's pictures from the report.json that bench/run.py writes:

    growth.png  instructions per participant against the count, one panel per
                input kind, schools beside its stdio and iostream peers;
    phases.png  each phase of the layer: its instructions per item beside the
                plain loop's that does the same job, and the software core's;
    floors.png  each program's instructions as a multiple of its baseline,
                beside the target's limit and the task's peers.

    bench/plot.py REPORT_JSON OUT_DIR

Needs matplotlib (Debian: python3-matplotlib). The pictures use markers on
their logarithmic axes, never bars, whose length there would mean nothing.
"""

import json
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

STYLE = {"schools": ("tab:blue", "o", 2.5), "schools-stdio": ("tab:orange", "s", 1.5),
         "schools-iostream": ("tab:green", "^", 1.5)}


def growth(report, path):
    kinds = list(report["growth"])
    fig, axes = plt.subplots(1, len(kinds), figsize=(3.2 * len(kinds), 3.4), sharey=True)
    for ax, kind in zip(axes, kinds):
        for program, per in report["growth"][kind].items():
            sizes = [int(n) for n in per]
            color, marker, width = STYLE.get(program, ("gray", ".", 1))
            ax.plot(sizes, list(per.values()), color=color, marker=marker, linewidth=width, label=program)
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.set_title(kind)
        ax.set_xlabel("participants N")
        ax.grid(True, which="both", alpha=0.3)
    axes[0].set_ylabel("instructions per participant")
    axes[-1].legend(fontsize=8)
    fig.suptitle("Growth: (instructions at N participants - instructions at a count of 0) / N")
    fig.tight_layout()
    fig.savefig(path, dpi=80)
    plt.close(fig)


def dots(fig, ax, labels, title, xlabel, path):
    """A row per label, read from the top, on a logarithmic x axis, the
    legend below it; saved to path."""
    ax.set_yticks(range(len(labels)))
    ax.set_yticklabels(labels, fontsize=9)
    ax.set_ylim(len(labels) - 0.5, -0.5)
    ax.set_xscale("log")
    ax.set_xlabel(xlabel)
    ax.grid(True, axis="x", which="both", alpha=0.3)
    fig.suptitle(title, fontsize=12)
    handles, names = ax.get_legend_handles_labels()
    fig.legend(handles, names, loc="lower center", ncol=2, fontsize=9, frameon=False)
    fig.tight_layout(rect=(0, 0.8 / fig.get_figheight(), 1, 1))
    fig.savefig(path, dpi=80)
    plt.close(fig)


def phases(report, path):
    names = [name for name, _ in report["phase_targets"] if name in report["phases"]]
    units = dict(report["phase_targets"])
    soft = (report.get("soft_core") or {}).get("phases", {})
    labels = [f"{name}, per {units[name]}" for name in names]
    ours = [report["phases"][name]["per call"] for name in names]
    plain = [report["phases"][name]["plain per call"] for name in names]
    start = report.get("start-up")
    if start:
        # The layer's start-up beside the C library's, up to main.
        labels.insert(0, "the layer's start-up (frameStart), per run")
        ours.insert(0, start["frameStart"])
        plain.insert(0, start["floor before main"])
    fig, ax = plt.subplots(figsize=(12, 0.42 * len(labels) + 2.2))
    rows = list(range(len(labels)))
    ax.hlines(rows, plain, ours, color="lightgray", linewidth=2, zorder=1)
    ax.scatter(plain, rows, marker="s", color="tab:gray", zorder=2,
               label="the plain loop's, doing the same job without the layer (for the start-up: floor's C start-up)")
    ax.scatter(ours, rows, marker="o", color="tab:blue", s=40, zorder=3, label="the layer's, x87 build")
    offset = 1 if start else 0
    at = [(row + offset, soft[name][1]) for row, name in enumerate(names) if name in soft]
    if at:
        ax.scatter([x for _, x in at], [row for row, _ in at], marker="D", color="tab:purple", zorder=3,
                   label="the layer's on the software extended core")
    dots(fig, ax, labels, "The layer's phases, each counted on its own: instructions per item",
         "instructions per item under callgrind (the system's reads under the line reader left out)", path)


def floors(report, path):
    tables = {t["name"]: t for t in report["tables"]}
    labels, ratios, limits, peers = [], [], [], []
    for name, programs, baseline, claim, margin, _ in report["instruction_targets"]:
        rows = tables[name]["rows"]
        for program in programs:
            labels.append(f"{program} on {name.replace('schools ', '') if name != 'start-up' else 'start-up'}, "
                          f"over {baseline}")
            ratios.append(rows[program]["instructions"] / rows[baseline]["instructions"])
            limits.append(claim * (1 + margin))
            # The peers of the task beside the task program itself.
            if program in ("schools", "pobeda"):
                for peer in (f"{program}-stdio", f"{program}-iostream"):
                    if peer in rows:
                        ratio = rows[peer]["instructions"] / rows[baseline]["instructions"]
                        peers.append((len(labels) - 1, peer, ratio))
    fig, ax = plt.subplots(figsize=(11, 0.3 * len(labels) + 2.2))
    rows = list(range(len(labels)))
    within = [r <= l for r, l in zip(ratios, limits)]
    # A stem from 1, the baseline's own count, to the program's: its length on
    # the logarithmic axis is the logarithm of the ratio.
    ax.hlines(rows, 1, ratios, color="lightgray", linewidth=2, zorder=1)
    for met, color, label in ((True, "tab:blue", "ours, within the target"),
                              (False, "tab:red", "ours, past the target")):
        at = [(row, ratio) for row, ratio, ok in zip(rows, ratios, within) if ok == met]
        if at:
            ax.scatter([r for _, r in at], [row for row, _ in at], color=color, s=40, zorder=3, label=label)
    ax.scatter(limits, rows, marker="|", s=200, color="black", zorder=2, label="the target's limit (claim + margin)")
    for suffix, marker, color in (("-stdio", "s", "tab:orange"), ("-iostream", "^", "tab:green")):
        at = [(row, ratio) for row, peer, ratio in peers if peer.endswith(suffix)]
        if at:
            ax.scatter([r for _, r in at], [row for row, _ in at], marker=marker, color=color, zorder=4,
                       label=f"the task in C{'++ with iostreams' if suffix == '-iostream' else ' with stdio'}")
    ax.axvline(1, color="gray", linewidth=1)
    dots(fig, ax, labels, "Instructions of each program over its baseline, beside its target",
         "instructions as a multiple of the baseline's (floor: the empty program; plain-copy: a 256-byte copy loop)",
         path)


def main():
    report_path, out_dir = sys.argv[1], sys.argv[2]
    with open(report_path) as f:
        report = json.load(f)
    growth(report, os.path.join(out_dir, "growth.png"))
    if report.get("phases"):
        phases(report, os.path.join(out_dir, "phases.png"))
    floors(report, os.path.join(out_dir, "floors.png"))


if __name__ == "__main__":
    main()
