#!/usr/bin/env python3
"""Reruns the deterministic data generators into a temporary directory and compares what they
write with the committed files, byte for byte.

    check_generated_data.py REPO_ROOT

The coefficient tables (tools/generate_tables.py), the schedule data set
(tools/schedule/generate_schedule.py), the illustrative trajectory
(tools/make_ascent_trajectory.py), the mass distribution (tools/generate_mass_distribution.py) and
the closed-loop ascent's programme (tools/make_ascent_programme.py). A data file edited by hand, a generator changed without
rewriting its files, a file left over or missing: each is named with its first differing line,
and the exit status is 1.
"""

import os
import subprocess
import sys
import tempfile

# Folders whose CSV files the generators write in full, and the file written on its own.
GENERATED_FOLDERS = ("blocks/airload/data", "blocks/lumped/data", "common/data",
                     "host/library/vehicle/data")
TRAJECTORY = "scenarios/nominal-flight-trajectory.csv"
PROGRAMME = "scenarios/ascent-programme.csv"


def regenerate(root, out):
    tools = os.path.join(root, "tools")
    runs = [
        [os.path.join(tools, "generate_tables.py"), out],
        [os.path.join(tools, "schedule", "generate_schedule.py"),
         os.path.join(out, "common", "data")],
        [os.path.join(tools, "make_ascent_trajectory.py"), os.path.join(out, TRAJECTORY)],
        [os.path.join(tools, "generate_mass_distribution.py"), out],
        [os.path.join(tools, "make_ascent_programme.py"), os.path.join(out, PROGRAMME)],
    ]
    os.makedirs(os.path.dirname(os.path.join(out, TRAJECTORY)), exist_ok=True)
    for run in runs:
        done = subprocess.run([sys.executable] + run, capture_output=True, text=True)
        if done.returncode != 0:
            return f"{os.path.relpath(run[0], root)} failed ({done.returncode}): {done.stderr}"
    return None


def csv_files(folder):
    if not os.path.isdir(folder):
        return set()
    return {name for name in os.listdir(folder) if name.endswith(".csv")}


def first_difference(committed, regenerated):
    with open(committed, "rb") as a, open(regenerated, "rb") as b:
        old, new = a.read(), b.read()
    if old == new:
        return None
    old_lines, new_lines = old.split(b"\n"), new.split(b"\n")
    for number, (was, now) in enumerate(zip(old_lines, new_lines), start=1):
        if was != now:
            return f"line {number}: committed {was[:80]!r}, regenerated {now[:80]!r}"
    return f"committed {len(old_lines)} lines, regenerated {len(new_lines)}"


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = os.path.abspath(sys.argv[1])
    faults = []
    with tempfile.TemporaryDirectory(prefix="aeroloads-data-") as out:
        failure = regenerate(root, out)
        if failure:
            print(f"check_generated_data: {failure}", file=sys.stderr)
            return 1
        pairs = [TRAJECTORY, PROGRAMME]
        for folder in GENERATED_FOLDERS:
            committed = csv_files(os.path.join(root, folder))
            written = csv_files(os.path.join(out, folder))
            faults += [f"{folder}/{n}: committed, but no generator writes it"
                       for n in sorted(committed - written)]
            faults += [f"{folder}/{n}: written by a generator, but not committed"
                       for n in sorted(written - committed)]
            pairs += [f"{folder}/{n}" for n in sorted(committed & written)]
        for name in pairs:
            difference = first_difference(os.path.join(root, name), os.path.join(out, name))
            if difference:
                faults.append(f"{name}: {difference}")
        print(f"check_generated_data: {len(pairs)} files regenerated")
    for fault in faults:
        print(f"check_generated_data: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
