#!/usr/bin/env python3
"""Draws the bench's pictures from the report.json that bench/run.py writes:

    growth.png  instructions per participant against the count, one panel per
                input kind, schools beside its stdio and iostream peers;
    floors.png  each program's instructions as a multiple of its baseline,
                beside the target's limit.

    bench/plot.py REPORT_JSON OUT_DIR

Needs matplotlib (Debian: python3-matplotlib).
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
    fig, axes = plt.subplots(1, len(kinds), figsize=(3.2 * len(kinds), 3.2), sharey=True)
    for ax, kind in zip(axes, kinds):
        for program, per in report["growth"][kind].items():
            sizes = [int(n) for n in per]
            color, marker, width = STYLE.get(program, ("gray", ".", 1))
            ax.plot(sizes, list(per.values()), color=color, marker=marker, linewidth=width, label=program)
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.set_title(kind)
        ax.set_xlabel("participants")
        ax.grid(True, which="both", alpha=0.3)
    axes[0].set_ylabel("instructions per participant")
    axes[-1].legend(fontsize=8)
    fig.suptitle("Growth: instructions per participant over a count of 0")
    fig.tight_layout()
    fig.savefig(path, dpi=80)
    plt.close(fig)


def floors(report, path):
    tables = {t["name"]: t for t in report["tables"]}
    labels, ratios, limits, peers = [], [], [], []
    for name, programs, baseline, claim, margin, _ in report["instruction_targets"]:
        rows = tables[name]["rows"]
        for program in programs:
            labels.append(f"{program}, {name.replace('schools ', '')} / {baseline}")
            ratios.append(rows[program]["instructions"] / rows[baseline]["instructions"])
            limits.append(claim * (1 + margin))
            # The peers of the task beside the task program itself.
            if program in ("schools", "pobeda"):
                for peer in (f"{program}-stdio", f"{program}-iostream"):
                    if peer in rows:
                        peers.append((len(labels) - 1, peer, rows[peer]["instructions"] / rows[baseline]["instructions"]))
    fig, ax = plt.subplots(figsize=(8, 0.22 * len(labels) + 1.2))
    y = range(len(labels))
    ax.barh(list(y), ratios, color=["tab:blue" if r <= l else "tab:red" for r, l in zip(ratios, limits)])
    ax.scatter(limits, list(y), marker="|", s=120, color="black", label="target's limit", zorder=3)
    for suffix, marker, color in (("-stdio", "s", "tab:orange"), ("-iostream", "^", "tab:green")):
        at = [(row, ratio) for row, peer, ratio in peers if peer.endswith(suffix)]
        if at:
            ax.scatter([r for _, r in at], [row for row, _ in at], marker=marker, color=color, zorder=4,
                       label=f"the task's {suffix[1:]} peer")
    ax.set_yticks(list(y))
    ax.set_yticklabels(labels, fontsize=7)
    ax.invert_yaxis()
    ax.set_xscale("log")
    ax.set_xlabel("instructions as a multiple of the baseline (floor, plain-copy)")
    ax.legend(fontsize=8, loc="upper center", bbox_to_anchor=(0.4, -0.6 / fig.get_figheight()), ncol=3)
    ax.grid(True, axis="x", which="both", alpha=0.3)
    fig.tight_layout()
    fig.savefig(path, dpi=80, bbox_inches="tight")
    plt.close(fig)


def main():
    report_path, out_dir = sys.argv[1], sys.argv[2]
    with open(report_path) as f:
        report = json.load(f)
    growth(report, os.path.join(out_dir, "growth.png"))
    floors(report, os.path.join(out_dir, "floors.png"))


if __name__ == "__main__":
    main()
