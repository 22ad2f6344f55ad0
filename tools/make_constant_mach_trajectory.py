#!/usr/bin/env python3
"""Writes scenarios/constant-mach-trajectory.csv: an ILLUSTRATIVE 30 s of flight at constant
Mach number 2.5 that feeds the constant-mach scenario, a short run inside the first
configuration. A documented kinematic model, not the flight of a real vehicle.

Deterministic, standard library only. The line "# units: s, m, ..." under the header gives
every column's unit, so the run's results carry them. How each column is chosen:

- time: every 0.25 s from 0.0 to 30.0 s.
- altitude h: a steady climb from 11.5 km to 13.0 km (50 m/s), all in the isothermal layer of
  the U.S. Standard Atmosphere 1976 (216.65 K from 11 km to 20 km, where the pressure is
  22632.06 Pa * exp(-g0 (h - 11000 m) / (R T)), g0 = 9.80665 m/s2, R = 287.053 J/(kg K)); the
  speed of sound is then constant, sqrt(1.4 R T), and so is the airspeed V = 2.5 times it, while
  the density and the dynamic pressure fall as the vehicle climbs.
- alpha, beta (radians): a pitch and a yaw manoeuvre that cross zero, alpha = 3 deg *
  sin(2 pi t / 12 s), beta = 1 deg * sin(2 pi t / 9 s).
- u, v, w: the air-relative velocity in body axes, u = V cos(alpha) cos(beta), v = V sin(beta),
  w = V sin(alpha) cos(beta).
- p, q, r (rad/s): no roll rate; q = d(alpha)/dt, r = d(beta)/dt, taken analytically.
- roll, pitch, yaw (radians): 0, gamma + alpha and beta, gamma = asin(50 m/s / V) the climb
  angle.
- thrust 150 kN, weight 60 kN, engineArm 9.0 m: constant.
- pitchCmd, yawCmd, rollCmd: -0.6 alpha, -0.6 beta, 0; nozzlePitch, nozzleYaw: 0.3 times the
  pitch and yaw commands.
"""
import math
import os
import sys

MACH = 2.5
T = 216.65
R = 287.053
G0 = 9.80665
DEG = math.pi / 180.0
# Each column with its unit; the file's "# units:" line gives them to the run's results.
COLUMNS = (("time", "s"), ("altitude", "m"), ("rho", "kg/m3"), ("soundSpeed", "m/s"),
           ("mach", "1"), ("airspeed", "m/s"), ("alpha", "rad"), ("beta", "rad"),
           ("u", "m/s"), ("v", "m/s"), ("w", "m/s"),
           ("p", "rad/s"), ("q", "rad/s"), ("r", "rad/s"),
           ("roll", "rad"), ("pitch", "rad"), ("yaw", "rad"),
           ("thrust", "N"), ("weight", "N"), ("engineArm", "m"),
           ("pitchCmd", "rad"), ("yawCmd", "rad"), ("rollCmd", "rad"),
           ("nozzlePitch", "rad"), ("nozzleYaw", "rad"))


def row(t):
    h = 11500.0 + 50.0 * t
    pressure = 22632.06 * math.exp(-G0 * (h - 11000.0) / (R * T))
    rho = pressure / (R * T)
    a = math.sqrt(1.4 * R * T)
    v_air = MACH * a
    alpha = 3.0 * DEG * math.sin(2.0 * math.pi * t / 12.0)
    beta = 1.0 * DEG * math.sin(2.0 * math.pi * t / 9.0)
    q = 3.0 * DEG * (2.0 * math.pi / 12.0) * math.cos(2.0 * math.pi * t / 12.0)
    r = 1.0 * DEG * (2.0 * math.pi / 9.0) * math.cos(2.0 * math.pi * t / 9.0)
    gamma = math.asin(50.0 / v_air)
    pitch_cmd, yaw_cmd = -0.6 * alpha, -0.6 * beta
    values = (t, h, rho, a, MACH, v_air, alpha, beta,
              v_air * math.cos(alpha) * math.cos(beta), v_air * math.sin(beta),
              v_air * math.sin(alpha) * math.cos(beta), 0.0, q, r, 0.0, gamma + alpha, beta,
              150000.0, 60000.0, 9.0, pitch_cmd, yaw_cmd, 0.0, 0.3 * pitch_cmd, 0.3 * yaw_cmd)
    return ",".join(repr(float(x)) for x in values)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        here, "..", "scenarios", "constant-mach-trajectory.csv")
    with open(out, "w") as f:
        f.write("# ILLUSTRATIVE constant-Mach flight made by tools/make_constant_mach_trajectory.py;"
                " see that file for the model.\n")
        f.write(",".join(name for name, _ in COLUMNS) + "\n")
        f.write("# units: " + ", ".join(unit for _, unit in COLUMNS) + "\n")
        for k in range(121):
            f.write(row(0.25 * k) + "\n")


if __name__ == "__main__":
    main()
