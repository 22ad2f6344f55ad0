#!/usr/bin/env python3
"""Checks, from the committed data files alone, that the station loads of the loads block add up
to the lumped block's normal force and static moment.

    check_station_balance.py REPO_ROOT

Station j of configuration k (reference diameter d, area S = pi d^2 / 4, length L) carries the
force -qbar d dx_j c_j, c the signed station table, dx_j the station's width; the load
integration block puts it at X_j, the station coordinates interpolated at the lever-arm point.
At every Mach and positive angle breakpoint
    sum dx_j c_j     =  (S / d) CN          (force)
    sum dx_j c_j X_j = -(S / d) L Cm        (moment about the nose)
must hold to 1e-12 relative, except in the cells that README.md lists as held to the range,
whose moment residual must be the one listed there. The negative angles follow from the
tables' oddness, which the data tests check to the bit.
"""

import csv
import math
import os
import re
import sys

EXACT = 1e-12
# The lumped block's constants: reference diameter, reference length, stations.
CONFIGURATIONS = {1: (1.46, 16.97, 79), 2: (1.46, 7.2531, 35), 3: (0.858, 2.8012, 13)}
# A row of the README's residual table: | configuration | Mach | +-angle | residual |
STATED_ROW = re.compile(r"^\| ([123]) \| ([0-9.]+) \| ±([0-9.]+) \| ([0-9.e-]+) \|\s*$")


def read_table(path):
    """{(coordinates...): value} of a data file."""
    with open(path) as f:
        rows = list(csv.reader(line for line in f if not line.startswith("#")))
    return {tuple(float(v) for v in row[:-1]): float(row[-1]) for row in rows[1:]}


def read_column(path):
    return [v for _, v in sorted(read_table(path).items())]


def lever_arms(x, points):
    """Linear interpolation of x (samples at positions 1 .. n) at each point: below 1 along the
    first interval, n itself the last sample."""
    n = len(x)
    out = []
    for p in points:
        if p == n:
            out.append(x[-1])
            continue
        left = min(max(math.floor(p), 1), n - 1)
        out.append(x[left - 1] + (p - left) * (x[left] - x[left - 1]))
    return out


def stated_residuals(readme):
    stated = {}
    with open(readme) as f:
        for line in f:
            match = STATED_ROW.match(line)
            if match:
                k, mach, angle, value = match.groups()
                stated[int(k), float(mach), float(angle)] = value
    return stated


def agrees(got, stated):
    """got written to as many significant digits as stated equals it."""
    digits = len(stated.split("e")[0].replace(".", "").lstrip("0"))
    return f"{got:.{digits - 1}e}" == f"{float(stated):.{digits - 1}e}"


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = sys.argv[1]
    coordinates = read_column(os.path.join(root, "common", "stations", "stationCoordinates.csv"))
    stated = stated_residuals(os.path.join(root, "README.md"))
    if not stated:
        print("check_station_balance: README.md states no residual table", file=sys.stderr)
        return 1
    faults, checked, listed = [], 0, set()
    for k, (d, length, n) in CONFIGURATIONS.items():
        x = coordinates[:n]
        edges = [0.0] + [(x[j - 1] + x[j]) / 2 for j in range(1, n)] + [length]
        width = [edges[j + 1] - edges[j] for j in range(n)]
        arm = lever_arms(x, read_column(os.path.join(
            root, "blocks", "lumpload", "data", f"leverArmPoints{k}.csv")))
        stations = read_table(os.path.join(root, "blocks", "airload", "data",
                                           f"signedAngleTable{n}.csv"))
        normal = read_table(os.path.join(root, "blocks", "lumped", "data",
                                         f"normalForceTable{k}.csv"))
        moment = read_table(os.path.join(root, "blocks", "lumped", "data", f"momentTable{k}.csv"))
        area_per_diameter = math.pi * d * d / 4 / d
        for (mach, angle), cn in normal.items():
            if angle <= 0:
                continue
            c = [stations[mach, angle, float(j)] for j in range(n)]
            force = math.fsum(w * v for w, v in zip(width, c))
            turning = math.fsum(w * v * a for w, v, a in zip(width, c, arm))
            force_target = area_per_diameter * cn
            moment_target = -area_per_diameter * length * moment[mach, angle]
            force_off = abs(force - force_target) / abs(force_target)
            moment_off = abs(turning - moment_target) / abs(moment_target)
            where = f"configuration {k}, Mach {mach:g}, {angle:g} deg"
            checked += 1
            if force_off > EXACT:
                faults.append(f"{where}: force sum off by {force_off:.3g} (relative)")
            key = (k, mach, angle)
            if key in stated:
                listed.add(key)
                if not agrees(moment_off, stated[key]):
                    faults.append(f"{where}: moment residual {moment_off:.4g}, README states "
                                  f"{stated[key]}")
            elif moment_off > EXACT:
                faults.append(f"{where}: moment sum off by {moment_off:.3g} (relative), and "
                              "README.md does not list it")
    faults += [f"README.md lists configuration {k}, Mach {m:g}, {a:g} deg, which is no "
               "breakpoint" for k, m, a in sorted(set(stated) - listed)]
    print(f"check_station_balance: {checked} cells, {len(listed)} held to the range")
    for fault in faults:
        print(f"check_station_balance: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
