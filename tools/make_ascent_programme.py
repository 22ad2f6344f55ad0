#!/usr/bin/env python3
"""Writes scenarios/ascent-programme.csv: the programmed inputs of the closed-loop ascent
(scenarios/ascent.json), the values no block of the loop computes. ILLUSTRATIVE, like the
kinematic nominal it follows; deterministic, standard library only.

- time: the moment reference point's schedule times (common/data/referencePointByTime.csv),
  every whole second, the staging times 69.22 s and 133.78 s (as the schedule stores them) and the end, 187.49 s.
- thrust (N), held per stage: THRUST below. The kinematic nominal's thrust column (420, 150 and
  40 kN) is no thrust that flies its speed history with these stage masses: 420 kN on the booster
  alone would give the vehicle about 2.5 km/s by its burnout, where the nominal has 0.4. These
  are the stage thrusts with which the closed loop ends near the nominal's Mach number and
  altitude.
- nozzleStation (m from the nose), held per stage: where each stage's engine sits, the end of its
  configuration's last station (16.97, 7.2531 and 2.8012 m). Less the centre of mass, the lever
  arm of the nozzle's lateral force.
- referencePoint (m from the nose): the lumped moment's reference point, copied from its
  schedule at its own times and interpolated linearly between them (as the blocks play it back),
  for the transfer of the lumped moment to the centre of mass.
- pitchProgramme (rad): the commanded pitch attitude, the nominal's flight-path angle: 90 degrees
  for 8 s, then 90 - 70 ((t - 8) / 179.49)**0.8 degrees, 20 at the end.
"""
import bisect
import math
import os
import sys

STOP = 187.49
# The staging times as the configuration schedule stores them (133.78 s is 133.77999999999997 there):
# the thrust steps with the mass properties in the same evaluation, never a rounding unit apart.
STAGING = (69.22, 133.77999999999997)
THRUST = (190000.0, 94000.0, 20000.0)
NOZZLE_STATION = (16.97, 7.2531, 2.8012)
HERE = os.path.dirname(os.path.abspath(__file__))
REFERENCE = os.path.join(HERE, "..", "common", "data", "referencePointByTime.csv")


def stage(t):
    return 0 if t < STAGING[0] else 1 if t < STAGING[1] else 2


def pitch_programme(t):
    if t <= 8.0:
        return math.pi / 2.0
    return (90.0 - 70.0 * ((t - 8.0) / (STOP - 8.0)) ** 0.8) * math.pi / 180.0


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "scenarios",
                                                             "ascent-programme.csv")
    times, values = [], []
    with open(REFERENCE) as f:
        for line in f:
            if line.startswith("#") or line.startswith("time"):
                continue
            t, v = line.strip().split(",")
            times.append(float(t))
            values.append(float(v))

    def reference(t):
        k = bisect.bisect_right(times, t) - 1
        if k >= len(times) - 1:
            return values[-1]
        if times[k] == t:
            return values[k]
        return values[k] + (t - times[k]) / (times[k + 1] - times[k]) * (values[k + 1] - values[k])

    grid = sorted(set(times) | {float(s) for s in range(0, 188)} | set(STAGING) | {STOP})
    with open(out, "w") as f:
        f.write("# ILLUSTRATIVE programme of the closed-loop ascent, made by "
                "tools/make_ascent_programme.py; see that file.\n")
        f.write("time,thrust,nozzleStation,referencePoint,pitchProgramme\n")
        f.write("# units: s, N, m, m, rad\n")
        for t in grid:
            s = stage(t)
            f.write(f"{t!r},{THRUST[s]!r},{NOZZLE_STATION[s]!r},{reference(t)!r},"
                    f"{pitch_programme(t)!r}\n")


if __name__ == "__main__":
    main()
