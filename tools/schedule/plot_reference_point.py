#!/usr/bin/python3
"""Plots the moment reference point schedule over time, from its data file.

    tools/schedule/plot_reference_point.py [DATA_CSV [PNG]]

Defaults: common/data/referencePointByTime.csv and referencePointByTime.png beside it. The
configuration changes (69.22 s, 133.78 s) are marked; the dots are the 518 stored points, the
line is what linear playback gives between them.
"""

import csv
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def read_table(path):
    with open(path) as f:
        rows = [line for line in f if not line.startswith("#")]
    reader = csv.DictReader(rows)
    times, values = [], []
    for row in reader:
        times.append(float(row["time"]))
        values.append(float(row["value"]))
    return times, values


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    data = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        here, "..", "..", "common", "data", "referencePointByTime.csv")
    png = sys.argv[2] if len(sys.argv) > 2 else os.path.splitext(data)[0] + ".png"
    times, values = read_table(data)

    fig, ax = plt.subplots(figsize=(9, 5))
    # One line per configuration, so that the jumps at the changes are not drawn as slopes.
    for first, last, label in ((0, 191, "configuration 1"), (192, 370, "configuration 2"),
                               (371, 517, "configuration 3")):
        ax.plot(times[first:last + 1], values[first:last + 1], "-", marker=".", markersize=3,
                linewidth=1, label=label)
    for change in (69.22, 133.78):
        ax.axvline(change, color="grey", linestyle=":", linewidth=1)
    ax.set_xlabel("simulation time [s]")
    ax.set_ylabel("moment reference point from the nose [m]")
    ax.set_title("referencePointSchedule (518 points, linear playback)")
    ax.grid(True, linewidth=0.3)
    ax.legend(loc="lower left")

    inset = fig.add_axes([0.52, 0.55, 0.25, 0.22])
    inset.plot(times[192:371], values[192:371], "-", marker=".", markersize=2, linewidth=1,
               color="C1")
    inset.set_title("configuration 2", fontsize=8)
    inset.tick_params(labelsize=7)
    fig.savefig(png, dpi=110)


if __name__ == "__main__":
    main()
