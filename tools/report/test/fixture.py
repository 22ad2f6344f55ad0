"""A small results directory written by hand, as sfhost run writes one: four stations, two of
them dropped at 2.0 s, a time logged twice at a located crossing, a text column marking rows, two
station loads, the shear and bending of the first logged as a scenario's bodyLoads logs them, a
library block's output and an external signal set with a unit."""
import json
import math
import os

COORDINATES = [0.5, 1.5, 3.0, 5.0]
TIMES = [0.0, 0.5, 1.0, 1.25, 1.25, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0]
CHANGE = 2.0
# Located crossings: two a fraction of a microsecond apart, one at the same time as another.
CROSSINGS = [(1.25, 1, "rising"), (1.2500004, 0, "falling"), (1.2500004, 2, "falling"),
             (3.5, 1, "falling")]


def dynamic_pressure(t):
    return 1000.0 * (1.0 + t * (4.0 - t))  # largest at 2.0 s


def angle_of_attack(t):
    # Dynamic pressure times the total angle (here the magnitude of this one) is largest at
    # 2.5 s, where the angle is negative.
    return 0.1 * math.sin(2.0 * t) - 0.02


def loads(t):
    active = 4 if t < CHANGE else 2
    return [(-3000.0 + 500.0 * k) * (1.0 + t) if k < active else 0.0 for k in range(4)]


def side_loads(t):
    """A load of both signs whose bending is largest in magnitude at 1.0 s before the change and
    at 3.0 s after it."""
    active = 4 if t < CHANGE else 2
    scale = 400.0 * math.sin(math.pi * t / 2.0) if t < CHANGE else -300.0 * (t - 2.0) * (4.0 - t)
    return [scale * (2.0 - k) if k < active else 0.0 for k in range(4)]


def moment(t):
    return -1.0e7 * t  # -40 MN m at the end


def altitude(t):
    return 7500.0 * t  # 30 km at the end


def diagram(t, load=None):
    """Shear and bending of loads(t) (or `load`) as the run library sums them; NaN off the body."""
    active = 4 if t < CHANGE else 2
    load = loads(t) if load is None else load
    shear, bending = [load[0]], [0.0]
    for k in range(1, active):
        shear.append(shear[k - 1] + load[k])
        bending.append(bending[k - 1] + shear[k - 1] * (COORDINATES[k] - COORDINATES[k - 1]))
    return shear + [math.nan] * (4 - active), bending + [math.nan] * (4 - active)


def write(directory, scenario="fixture", stop=4.0):
    os.makedirs(directory, exist_ok=True)
    stations = {"coordinates": COORDINATES,
                "activeCounts": [{"from": 0.0, "count": 4}, {"from": CHANGE, "count": 2}]}
    signals = [
        {"column": "qbar.dynamicPressure", "owner": "qbar", "plugin": "qbar_sf", "port": 0,
         "name": "dynamicPressure", "unit": "Pa", "meaning": "(0.5 * density * speed) * speed",
         "width": 1, "elements": None},
        {"column": "air.angleOfAttack", "owner": "air", "plugin": "airdata_sf", "port": 1,
         "name": "angleOfAttack", "unit": "rad", "meaning": "atan(w / u)", "width": 1,
         "elements": None},
        {"column": "air.sideslipAngle", "owner": "air", "plugin": "airdata_sf", "port": 2,
         "name": "sideslipAngle", "unit": "rad", "meaning": "atan(v / sqrt(u^2 + w^2))",
         "width": 1, "elements": None},
        {"column": "aero.force", "owner": "aero", "plugin": "lumped_sf", "port": 1,
         "name": "force", "unit": "N", "meaning": "whole-vehicle force", "width": 3,
         "elements": ["axial", "side", "normal"]},
        {"column": "aero.moment", "owner": "aero", "plugin": "lumped_sf", "port": 0,
         "name": "moment", "unit": "N m", "meaning": "-1.0 * (q * S * d * Cm)", "width": 1,
         "elements": None},
        {"column": "relief.mass", "owner": "relief", "plugin": None, "library": "inertiaRelief",
         "port": 0, "name": "mass", "unit": "kg", "meaning": "vehicle mass, sum(m)", "width": 1,
         "elements": None},
        {"column": "trajectory.altitude", "owner": "trajectory", "plugin": None, "port": None,
         "name": "altitude", "unit": "m", "meaning": "external signal column", "width": 1,
         "elements": None},
        {"column": "mix.stationNormalLoad", "owner": "mix", "plugin": "stationmix_a_sf",
         "port": 0, "name": "stationNormalLoad", "unit": "N",
         "meaning": "normal load per station", "width": 4,
         "elements": None, "stations": stations},
        {"column": "side.stationSideLoad", "owner": "side", "plugin": "stationmix_b_sf",
         "port": 0, "name": "stationSideLoad", "unit": "N",
         "meaning": "side load on each station, -1.0 * ((a + b + d) * c + e)", "width": 4,
         "elements": None, "stations": stations},
        {"column": "stations.sectionNormalForce1", "owner": "stations", "plugin": "airload_sf",
         "port": 0, "name": "sectionNormalForce1", "unit": "1",
         "meaning": "area-scaled coefficients",
         "width": 4, "elements": None, "stations": stations},
    ] + [{"column": f"mix.{quantity}", "owner": "mix", "plugin": None, "port": None,
          "name": quantity, "unit": unit, "meaning": f"{quantity} along the body", "width": 4,
          "elements": None, "stations": stations,
          "derived": {"quantity": quantity, "load": "mix.stationNormalLoad"}}
         for quantity, unit in (("shear", "N"), ("bending", "N m"))]
    times = [t for t in TIMES if t <= stop]
    with open(os.path.join(directory, "signals.json"), "w") as f:
        json.dump({"scenario": scenario, "description": "hand-written fixture", "start": 0.0,
                   "stop": stop, "signals": signals,
                   "events": [{"time": CHANGE, "instance": "mix",
                               "what": "configuration change"}]}, f, indent=1)
    header = (["time [s]", "row", "qbar.dynamicPressure [Pa]", "air.angleOfAttack [rad]",
               "air.sideslipAngle [rad]"] +
              [f"aero.force.{e} [N]" for e in ("axial", "side", "normal")] +
              ["aero.moment [N m]", "relief.mass [kg]", "trajectory.altitude"] +
              [f"mix.stationNormalLoad[{k}] [N]" for k in range(4)] +
              [f"side.stationSideLoad[{k}] [N]" for k in range(4)] +
              [f"stations.sectionNormalForce1[{k}] [1]" for k in range(4)] +
              [f"mix.shear[{k}] [N]" for k in range(4)] +
              [f"mix.bending[{k}] [N m]" for k in range(4)])
    with open(os.path.join(directory, "outputs.csv"), "w") as f:
        f.write(",".join(header) + "\n")
        for i, t in enumerate(times):
            marker = "before" if i + 1 < len(times) and times[i + 1] == t else (
                "after" if i > 0 and times[i - 1] == t else "step")
            row = [t, marker, dynamic_pressure(t), angle_of_attack(t), 0.0,
                   -5000.0, 10.0 * t, -200.0 * t, moment(t), 2000.0 - 100.0 * t,
                   altitude(t)] + loads(t) + side_loads(t) + [0.1 * k for k in range(4)]
            row += diagram(t)[0] + diagram(t)[1]
            f.write(",".join(x if isinstance(x, str) else repr(float(x)) for x in row) + "\n")
    with open(os.path.join(directory, "zero-crossings.csv"), "w") as f:
        f.write("time,instance,plugin,signal,direction\n" + "".join(
            f"{t!r},air,airdata_sf,{signal},{direction}\n" for t, signal, direction in CROSSINGS))
    return directory


def write_campaign(directory):
    """A campaign.h5 as sfhost campaign writes one, with the envelope of the station load (its
    group named as the campaign names a port: owner and output number) and three cases."""
    import h5py
    import numpy as np
    os.makedirs(directory, exist_ok=True)
    with h5py.File(os.path.join(directory, "campaign.h5"), "w") as f:
        f.create_dataset("cases/status", data=np.array([b"ok", b"ok", b"ok"]))
        g = f.create_group("envelopes").create_group("mix.y0")
        g.create_dataset("min", data=np.array([-20000.0, -15000.0, -10000.0, -5000.0]))
        g.create_dataset("max", data=np.array([0.0, 0.0, 0.0, 0.0]))
        g.create_dataset("stationCoordinates", data=np.array(COORDINATES))
        g.attrs["signal"] = "mix.y0"
        g.attrs["unit"] = "N"
        g = f["envelopes"].create_group("mix.bending")  # a logged bending, by its name
        g.create_dataset("min", data=np.array([0.0, -30000.0, -90000.0, -200000.0]))
        g.create_dataset("max", data=np.array([0.0, 0.0, 0.0, np.nan]))
        g.create_dataset("stationCoordinates", data=np.array(COORDINATES))
        g.attrs["signal"] = "mix.bending"
        g.attrs["unit"] = "N m"
    return directory
