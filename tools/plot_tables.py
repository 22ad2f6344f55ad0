#!/usr/bin/python3
"""Renders each coefficient table family as a PNG beside its data files, so that a person can
see the shapes: one row per configuration; coefficient over angle at a few Mach numbers, over
Mach number at a few angles and, for the station tables, over the body stations at Mach 1.

    /usr/bin/python3 tools/plot_tables.py [REPO_ROOT]
"""

import csv
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import matplotlib.ticker  # noqa: E402

FAMILIES = [  # (folder, family, table suffixes, has stations, what the values are)
    ("blocks/airload/data", "signedAngleTable", ("79", "35", "13"), True,
     "sectional normal-force coefficient c = (dN/dx) / (qbar d) (1)"),
    ("blocks/airload/data", "absAngleTable", ("79", "35", "13"), True,
     "centre-of-pressure offset (station widths, aft +)"),
    ("common/data", "axialForceTable", ("1", "2", "3"), False, "axial-force coefficient CA (1)"),
    ("common/data", "rollDampingTable", ("1", "2", "3"), False,
     "roll-damping coefficient Clp (1)"),
    ("blocks/lumped/data", "normalForceTable", ("1", "2", "3"), False,
     "normal-force coefficient CN (1)"),
    ("blocks/lumped/data", "momentTable", ("1", "2", "3"), False,
     "pitching-moment coefficient Cm about the nose (1)"),
    ("blocks/lumped/data", "dampingTableFirst", ("1", "2", "3"), False,
     "pitch-damping coefficient Cmq, first anchor (1)"),
    ("blocks/lumped/data", "dampingTableSecond", ("1", "2", "3"), False,
     "pitch-damping coefficient Cmq, second anchor (1)"),
]
STATIONS = "common/stations/stationCoordinates.csv"
MACH_SHOWN = (0.2, 0.9, 1.0, 1.2, 2.01, 4.01, 7.96)


def read(path):
    with open(path) as f:
        rows = list(csv.reader(line for line in f if not line.startswith("#")))
    columns, data = rows[0], [[float(x) for x in r] for r in rows[1:]]
    axes = []
    stride = 1
    for d in range(len(columns) - 1):
        seen = []
        for r in data[::stride]:
            if seen and r[d] == seen[0]:
                break
            seen.append(r[d])
        axes.append(seen)
        stride *= len(seen)
    return axes, [r[-1] for r in data]


def value(axes, values, *index):
    offset, stride = 0, 1
    for i, bp in zip(index, axes):
        offset += i * stride
        stride *= len(bp)
    return values[offset]


def plot_family(root, folder, family, suffixes, stations, quantity):
    columns = 3 if stations else 2
    fig, grid = plt.subplots(3, columns, figsize=(5.5 * columns, 11), squeeze=False)
    fig.suptitle(f"{family}: {quantity}", fontsize=12)
    x = read(os.path.join(root, STATIONS))[1]
    for row, suffix in enumerate(suffixes):
        name = family + suffix
        axes, values = read(os.path.join(root, folder, name + ".csv"))
        mach, angle = axes[0], axes[1]
        station = None
        if stations:
            n = len(axes[2])
            station = (n * 2) // 3 if n > 40 else n // 2
            station = 40 if n == 79 else station
        fixed = (station,) if stations else ()
        over_angle, over_mach = grid[row][0], grid[row][1]
        for m in MACH_SHOWN:
            im = mach.index(m)
            over_angle.plot(angle, [value(axes, values, im, ia, *fixed) for ia in range(len(angle))],
                            marker=".", label=f"Mach {m}")
        where = f", station {station} (x = {x[station]:.2f} m)" if stations else ""
        over_angle.set_title(f"{name}{where}", fontsize=10)
        over_angle.set_xlabel("angle (deg)")
        over_angle.legend(fontsize=7)
        shown = [a for a in angle if a >= 0][::2] + [angle[-1]]
        for a in dict.fromkeys(shown):  # every other angle from 0 up, and the last, once each
            ia = angle.index(a)
            over_mach.plot(mach, [value(axes, values, im, ia, *fixed) for im in range(len(mach))],
                           marker=".", label=f"{a:g} deg")
        over_mach.set_title(f"{name}{where}", fontsize=10)
        over_mach.set_xlabel("Mach number (log scale)")
        over_mach.set_xscale("log")
        over_mach.set_xticks([0.2, 0.5, 1.0, 2.0, 4.0, 8.0])
        over_mach.xaxis.set_major_formatter(matplotlib.ticker.ScalarFormatter())
        over_mach.xaxis.set_minor_formatter(matplotlib.ticker.NullFormatter())
        over_mach.legend(fontsize=7)
        if stations:
            over_station = grid[row][2]
            im = mach.index(1.0)
            n = len(axes[2])
            for a in (2.0, 6.0, 10.0, 20.0):
                ia = angle.index(a)
                over_station.plot(x[:n], [value(axes, values, im, ia, s) for s in range(n)],
                                  marker=".", label=f"{a:g} deg")
            over_station.set_title(f"{name}: along the body at Mach 1.0", fontsize=10)
            over_station.set_xlabel("station position x from the nose (m)")
            over_station.legend(fontsize=7)
        for ax in grid[row]:
            ax.grid(True, alpha=0.3)
        unit = quantity[quantity.rindex("("):]
        for ax in grid[row]:
            ax.set_ylabel(f"{family} {unit}", fontsize=9)
    fig.tight_layout(rect=(0, 0, 1, 0.97))
    fig.savefig(os.path.join(root, folder, family + ".png"), dpi=80)
    plt.close(fig)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    for folder, family, suffixes, stations, quantity in FAMILIES:
        plot_family(root, folder, family, suffixes, stations, quantity)


if __name__ == "__main__":
    main()
