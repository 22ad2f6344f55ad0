#!/usr/bin/env python3
"""Writes scenarios/nominal-flight-trajectory.csv: an ILLUSTRATIVE ascent trajectory that feeds
the nominal-flight scenario. It is a documented kinematic model, not the flight of any real
vehicle; it exists so that every block sees plausible, smoothly varying inputs over the whole run.

Deterministic, standard library only. The line "# units: s, m, ..." under the header gives
every column's unit, so the run's results carry them. How each column is chosen:

- time: every 0.1 s from 0.0 to 187.4, then 187.49 s (the end of the run); the staging times
  69.22 s and 133.78 s appear twice, so that the held columns step exactly there.
- airspeed V: V = 2150 * s**1.7 m/s with s = t / 187.49: from rest on the pad to about Mach 1 near
  50 s and about Mach 7 at the end (the tables' Mach range is 0.2 to 7.96).
- flight-path angle gamma: vertical for 8 s, then a pitch-over to 20 degrees at the end,
  gamma = 90 - 70 * ((t - 8) / 179.49)**0.8 degrees.
- altitude h: the trapezoidal integral of V * sin(gamma) over the time grid, from 0 m.
- rho, soundSpeed: the U.S. Standard Atmosphere 1976 at h (seven layers up to 84.852 km; the
  density and temperature formulas of the hydrostatic layers, R = 287.053 J/(kg K), gamma = 1.4).
- mach = V / soundSpeed.
- alpha, beta (radians): small angles that cross zero, alpha = 2 deg * sin(2 pi t / 41 s) and
  beta = 1.2 deg * sin(2 pi t / 29 s + 0.7), both faded in over the first 5 s.
- u, v, w: the air-relative velocity in body axes, u = V cos(alpha) cos(beta), v = V sin(beta),
  w = V sin(alpha) cos(beta).
- p, q, r (rad/s): roll rate 0.02 sin(2 pi t / 13 s); pitch rate the pitch-over rate d(gamma)/dt
  plus d(alpha)/dt; yaw rate d(beta)/dt (both derivatives taken analytically).
- roll, pitch, yaw (radians): attitude angles for the body-vector block: roll the integral of p
  (trapezoidal), pitch = gamma + alpha, yaw = beta.
- thrust (N), weight (N), engineArm (m): one value per stage, held; stage 1 up to 69.22 s,
  stage 2 up to 133.78 s, stage 3 to the end: thrust 420, 150 and 40 kN; the mass falls linearly
  in each stage (16000 to 8000 kg, 5200 to 2600 kg, 1500 to 800 kg), sampled every 0.1 s and
  held; the gimbal lever arm is 9.0, 4.6 and 1.4 m.
- pitchCmd, yawCmd, rollCmd (radians): fin commands against the flow angles and the roll rate,
  -0.6 alpha, -0.6 beta and -0.5 s * p.
- nozzlePitch, nozzleYaw (radians): engine deflections, 0.3 times the pitch and yaw commands.
"""
import math
import os
import sys

STOP = 187.49
STAGING = (69.22, 133.78)
DEG = math.pi / 180.0

# U.S. Standard Atmosphere 1976: base geopotential altitude (m), base temperature (K), lapse
# rate (K/m) and base pressure (Pa) of each layer up to 84.852 km.
LAYERS = [
    (0.0, 288.15, -0.0065, 101325.0),
    (11000.0, 216.65, 0.0, 22632.06),
    (20000.0, 216.65, 0.001, 5474.889),
    (32000.0, 228.65, 0.0028, 868.0187),
    (47000.0, 270.65, 0.0, 110.9063),
    (51000.0, 270.65, -0.0028, 66.93887),
    (71000.0, 214.65, -0.002, 3.956420),
]
G0 = 9.80665
R_AIR = 287.053
EARTH_RADIUS = 6356766.0


def atmosphere(h):
    """Density (kg/m3) and speed of sound (m/s) at geometric altitude h (m)."""
    z = EARTH_RADIUS * h / (EARTH_RADIUS + h)  # geopotential altitude
    z = min(z, 84852.0)
    base, t0, lapse, p0 = LAYERS[0]
    for layer in LAYERS:
        if z >= layer[0]:
            base, t0, lapse, p0 = layer
    temperature = t0 + lapse * (z - base)
    if lapse == 0.0:
        pressure = p0 * math.exp(-G0 * (z - base) / (R_AIR * t0))
    else:
        pressure = p0 * (temperature / t0) ** (-G0 / (R_AIR * lapse))
    return pressure / (R_AIR * temperature), math.sqrt(1.4 * R_AIR * temperature)


def fade(t):
    return min(1.0, t / 5.0)


def stage(t):
    """Index of the stage burning at time t (0, 1, 2)."""
    return (0 if t < STAGING[0] else 1 if t < STAGING[1] else 2,)


THRUST = (420e3, 150e3, 40e3)
MASS = ((16000.0, 8000.0), (5200.0, 2600.0), (1500.0, 800.0))
ARM = (9.0, 4.6, 1.4)


def main():
    # (time, stage) samples: the grid, and two rows at each staging time, the first still of
    # the stage that ends there.
    samples = [(round(0.1 * k, 10), stage(0.1 * k)[0]) for k in range(0, 1875)]
    samples.append((STOP, 2))
    samples += [(STAGING[0], 0), (STAGING[0], 1), (STAGING[1], 1), (STAGING[1], 2)]
    samples.sort()

    rows = []
    h = 0.0
    roll = 0.0
    previous = None
    for t, k in samples:
        s = t / STOP
        v_air = 2150.0 * s ** 1.7
        if t <= 8.0:
            gamma, gamma_rate = 90.0 * DEG, 0.0
        else:
            x = (t - 8.0) / (STOP - 8.0)
            gamma = (90.0 - 70.0 * x ** 0.8) * DEG
            gamma_rate = -70.0 * 0.8 * x ** -0.2 / (STOP - 8.0) * DEG
        alpha = 2.0 * DEG * fade(t) * math.sin(2 * math.pi * t / 41.0)
        beta = 1.2 * DEG * fade(t) * math.sin(2 * math.pi * t / 29.0 + 0.7)
        # Rates of the faded sines (the fade's own slope included over the first 5 s).
        dfade = 0.2 if t < 5.0 else 0.0
        alpha_rate = 2.0 * DEG * (dfade * math.sin(2 * math.pi * t / 41.0) + fade(t) *
                                  2 * math.pi / 41.0 * math.cos(2 * math.pi * t / 41.0))
        beta_rate = 1.2 * DEG * (dfade * math.sin(2 * math.pi * t / 29.0 + 0.7) + fade(t) *
                                 2 * math.pi / 29.0 * math.cos(2 * math.pi * t / 29.0 + 0.7))
        p = 0.02 * math.sin(2 * math.pi * t / 13.0)
        if previous is not None:
            dt = t - previous[0]
            h += 0.5 * dt * (previous[1] * math.sin(previous[2]) + v_air * math.sin(gamma))
            roll += 0.5 * dt * (previous[3] + p)
        previous = (t, v_air, gamma, p)
        rho, sound = atmosphere(h)
        begin, end = ((0.0,) + STAGING)[k], (STAGING + (STOP,))[k]
        mass = MASS[k][0] + (MASS[k][1] - MASS[k][0]) * (t - begin) / (end - begin)
        pitch_cmd = -0.6 * alpha
        yaw_cmd = -0.6 * beta
        rows.append([
            t, h, rho, sound, v_air / sound, v_air, alpha, beta,
            v_air * math.cos(alpha) * math.cos(beta), v_air * math.sin(beta),
            v_air * math.sin(alpha) * math.cos(beta),
            p, gamma_rate + alpha_rate, beta_rate,
            roll, gamma + alpha, beta,
            THRUST[k], mass * G0, ARM[k],
            pitch_cmd, yaw_cmd, -0.5 * p, 0.3 * pitch_cmd, 0.3 * yaw_cmd,
        ])

    # Each column with its unit; the file's "# units:" line gives them to the run's results.
    columns = [("time", "s"), ("altitude", "m"), ("rho", "kg/m3"), ("soundSpeed", "m/s"),
               ("mach", "1"), ("airspeed", "m/s"), ("alpha", "rad"), ("beta", "rad"),
               ("u", "m/s"), ("v", "m/s"), ("w", "m/s"),
               ("p", "rad/s"), ("q", "rad/s"), ("r", "rad/s"),
               ("roll", "rad"), ("pitch", "rad"), ("yaw", "rad"),
               ("thrust", "N"), ("weight", "N"), ("engineArm", "m"),
               ("pitchCmd", "rad"), ("yawCmd", "rad"), ("rollCmd", "rad"),
               ("nozzlePitch", "rad"), ("nozzleYaw", "rad")]
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "scenarios",
        "nominal-flight-trajectory.csv")
    with open(out, "w", newline="\n") as f:
        f.write("# ILLUSTRATIVE ascent trajectory made by tools/make_ascent_trajectory.py; "
                "see that file for the model.\n")
        f.write(",".join(name for name, _ in columns) + "\n")
        f.write("# units: " + ", ".join(unit for _, unit in columns) + "\n")
        for row in rows:
            f.write(",".join(repr(float(x)) for x in row) + "\n")


if __name__ == "__main__":
    main()
