#!/usr/bin/env python3
"""Writes the mass distribution of the illustrative vehicle over its 79 body stations.

    python3 tools/generate_mass_distribution.py [REPO_ROOT]

Deterministic, standard library only. It writes host/library/vehicle/data/stationDryMass.csv and
host/library/vehicle/data/stationPropellantMass.csv (kg per station, station 1 first), which the host's
`inertiaRelief` library block embeds, and checks what it promises before it writes (exit 1 and the
broken property otherwise).

Origin. The stage masses are those of the nominal flight's trajectory
(tools/make_ascent_trajectory.py): the vehicle weighs 16000 kg at lift-off and 8000 kg when the
booster burns out at 69.22 s; the upper stages weigh 5200 kg at 69.22 s and 2600 kg at 133.78 s;
the final stage 1500 kg at 133.78 s and 800 kg at the end. So the final stage has 800 kg dry and
700 kg of propellant, the second stage 1100 kg dry (2600 - 1500) and 2600 kg of propellant, the
booster 2800 kg dry (8000 - 5200) and 8000 kg of propellant. Each stage occupies the stations that
the configurations drop when it goes: the final stage the first 13 stations (0 to 2.8012 m), the
second stage stations 14 to 35 (to 7.2531 m), the booster stations 36 to 79 (to 16.97 m).

Within a stage, per station (station widths from the station coordinates, the last station of
each stage ending at the stage's reference length):
- dry mass: 55 per cent spread over the stage's stations in proportion to their widths (skin,
  stringers, tank walls), the rest in the items a loads engineer draws as concentrated masses:
  the engine and thrust structure over the stage's last four stations (35 per cent of the
  booster's and the second stage's dry mass, 20 per cent of the final stage's), and for the final
  stage a 200 kg payload over its first five stations; the remaining 10 per cent (booster, second
  stage) is the interstage or forward skirt over the stage's first three stations.
- propellant: spread over the tank stations in proportion to their widths (booster stations 38 to
  74, second stage 16 to 31, final stage 6 to 11, 1-based); it depletes at the same rate at every
  tank station, linearly over the stage's burn, as the trajectory's mass does.
"""

import os
import sys

# Station centres (m from the nose): common/stations/stationCoordinates.csv.
STATION_FILE = os.path.join("common", "stations", "stationCoordinates.csv")
OUT_FOLDER = os.path.join("host", "library", "vehicle", "data")

# (first station, last station, 0-based inclusive), reference length (m) where it ends,
# dry mass, propellant mass (kg), tank stations (0-based inclusive), and how the dry mass splits.
STAGES = [
    {"name": "final stage", "stations": (0, 12), "end": 2.8012, "dry": 800.0,
     "propellant": 700.0, "tank": (5, 10),
     "concentrated": [((10, 12), 0.20), ((0, 4), 0.25)]},  # motor; payload (200 kg)
    {"name": "second stage", "stations": (13, 34), "end": 7.2531, "dry": 1100.0,
     "propellant": 2600.0, "tank": (15, 30),
     "concentrated": [((31, 34), 0.35), ((13, 15), 0.10)]},  # engine; forward skirt
    {"name": "booster", "stations": (35, 78), "end": 16.97, "dry": 2800.0,
     "propellant": 8000.0, "tank": (37, 73),
     "concentrated": [((75, 78), 0.35), ((35, 37), 0.10)]},  # engine; interstage
]
SPREAD_FRACTION = {"final stage": 0.55, "second stage": 0.55, "booster": 0.55}


class BrokenProperty(Exception):
    pass


def read_coordinates(root):
    values = []
    with open(os.path.join(root, STATION_FILE)) as f:
        for line in f:
            if line.startswith("#") or line.startswith("station"):
                continue
            values.append(float(line.split(",")[1]))
    if len(values) != 79:
        raise BrokenProperty(f"{STATION_FILE}: {len(values)} stations, expected 79")
    return values


def widths(x, end):
    """Station widths of the first len(x) stations, the last ending at `end`."""
    bounds = [0.0] + [0.5 * (a + b) for a, b in zip(x, x[1:])] + [end]
    return [b - a for a, b in zip(bounds, bounds[1:])]


def spread(mass, first, last, w):
    """`mass` over stations first..last in proportion to their widths."""
    total = sum(w[first:last + 1])
    return {j: mass * w[j] / total for j in range(first, last + 1)}


def build(x):
    dry = [0.0] * 79
    propellant = [0.0] * 79
    for stage in STAGES:
        first, last = stage["stations"]
        w = widths(x[:last + 1], stage["end"])
        parts = [((first, last), SPREAD_FRACTION[stage["name"]])] + stage["concentrated"]
        if abs(sum(f for _, f in parts) - 1.0) > 1e-12:
            raise BrokenProperty(f"{stage['name']}: dry mass fractions do not add up to 1")
        for (a, b), fraction in parts:
            for j, m in spread(stage["dry"] * fraction, a, b, w).items():
                dry[j] += m
        for j, m in spread(stage["propellant"], *stage["tank"], w).items():
            propellant[j] += m
    return dry, propellant


def check(dry, propellant):
    for stage in STAGES:
        first, last = stage["stations"]
        for what, values, stated in (("dry", dry, stage["dry"]),
                                     ("propellant", propellant, stage["propellant"])):
            got = sum(values[first:last + 1])
            if abs(got - stated) > 1e-9 * stated:
                raise BrokenProperty(f"{stage['name']}: {what} mass {got} kg, stated {stated}")
    for j, (d, p) in enumerate(zip(dry, propellant)):
        if d <= 0.0 or p < 0.0:
            raise BrokenProperty(f"station {j + 1}: dry {d} kg, propellant {p} kg")


def write(path, values, comment):
    with open(path, "w", newline="\n") as out:
        for line in comment.strip().splitlines():
            out.write(f"# {line}\n")
        out.write("station,value\n")
        for j, v in enumerate(values, start=1):
            out.write(f"{j},{v!r}\n")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    try:
        dry, propellant = build(read_coordinates(source))
        check(dry, propellant)
    except BrokenProperty as broken:
        print(f"generate_mass_distribution: {broken}", file=sys.stderr)
        return 1
    folder = os.path.join(root, OUT_FOLDER)
    os.makedirs(folder, exist_ok=True)
    note = "Written by tools/generate_mass_distribution.py; do not edit."
    write(os.path.join(folder, "stationDryMass.csv"), dry,
          "Dry (structure, engine, payload) mass of each body station, kg, station 1 first.\n"
          + note)
    write(os.path.join(folder, "stationPropellantMass.csv"), propellant,
          "Propellant mass of each body station at its stage's ignition, kg; it depletes\n"
          "linearly to 0 over the stage's burn.\n" + note)
    return 0


if __name__ == "__main__":
    sys.exit(main())
