#!/usr/bin/python3
"""Plots the results of an `sfhost run` (outputs.csv and zero-crossings.csv of a results
directory) as the PNGs a loads engineer looks at first:

- station_distributions.png: the station coefficient distributions over time (time across, body
  station up), and the per-station normal and side loads;
- forces_moments.png: the aerodynamic moment and force, the integrated station loads and the
  engine and weight forces over time, with the configuration changes and the located zero
  crossings marked;
- air_data.png: airspeed, Mach number, angle of attack and sideslip, dynamic pressure, altitude.

Usage: plot_run.py RESULTS_DIR [OUT_DIR]   (OUT_DIR defaults to RESULTS_DIR)
Panels whose signals the run did not log are left out.
"""
import csv
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

CONFIGURATION_CHANGES = (69.22, 133.78)  # seconds: configuration 1 -> 2 -> 3
DEG = 180.0 / np.pi


def read_outputs(path):
    with open(path) as f:
        header = f.readline().strip().split(",")
    data = np.loadtxt(path, delimiter=",", skiprows=1, ndmin=2)
    return {name: data[:, i] for i, name in enumerate(header)}


def read_events(path):
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [row for row in csv.DictReader(f)]


def port(columns, name):
    """The columns NAME[0], NAME[1], ... of one logged port as a (time, element) array."""
    elements = []
    while f"{name}[{len(elements)}]" in columns:
        elements.append(columns[f"{name}[{len(elements)}]"])
    return np.column_stack(elements) if elements else None


def mark_events(ax, events):
    for i, t in enumerate(CONFIGURATION_CHANGES):
        ax.axvline(t, color="0.3", linestyle="--", linewidth=0.8,
                   label="configuration change" if i == 0 else None)
    shown = set()
    colours = {}
    for e in events:
        name = e["instance"]
        colour = colours.setdefault(name, f"C{len(colours) + 3}")
        ax.axvline(float(e["time"]), color=colour, linewidth=0.4, alpha=0.5,
                   label=f"zero crossing ({name})" if name not in shown else None)
        shown.add(name)


def plot_stations(columns, t, out):
    panels = [("stations.y0", "signed-angle station coefficient, first flow angle"),
              ("stations.y1", "signed-angle station coefficient, second flow angle"),
              ("normalLoad.y0", "normal load per station (N/m2 of reference area)"),
              ("sideLoad.y0", "side load per station (N/m2 of reference area)")]
    panels = [(port(columns, n), title) for n, title in panels if port(columns, n) is not None]
    if not panels:
        return
    fig, axes = plt.subplots(len(panels), 1, figsize=(11, 3.2 * len(panels)), sharex=True,
                             squeeze=False)
    for ax, (values, title) in zip(axes[:, 0], panels):
        limit = np.nanmax(np.abs(values)) or 1.0
        image = ax.imshow(values.T, aspect="auto", origin="lower", cmap="RdBu_r",
                          vmin=-limit, vmax=limit,
                          extent=[t[0], t[-1], -0.5, values.shape[1] - 0.5],
                          interpolation="nearest")
        for c in CONFIGURATION_CHANGES:
            ax.axvline(c, color="k", linestyle="--", linewidth=0.8)
        ax.set_ylabel("station")
        ax.set_title(title, fontsize=10)
        fig.colorbar(image, ax=ax, pad=0.01)
    axes[-1, 0].set_xlabel("time (s)  -  dashed: configuration changes (79 -> 35 -> 13 stations)")
    fig.suptitle("Station distributions over the flight (illustrative trajectory)")
    fig.tight_layout()
    fig.savefig(os.path.join(out, "station_distributions.png"), dpi=110)
    plt.close(fig)


def plot_forces(columns, t, events, out):
    panels = []
    names = ("roll", "pitch", "yaw")
    if port(columns, "aero.y0") is not None:
        panels.append(("aerodynamic moment (N m)", [(port(columns, "aero.y0")[:, i], names[i])
                                                   for i in range(3)]))
    if port(columns, "aero.y1") is not None:
        f = port(columns, "aero.y1")
        panels.append(("aerodynamic force (N)", [(f[:, 0], "axial"), (f[:, 1], "side"),
                                                 (f[:, 2], "normal")]))
    loads = {k: port(columns, f"loads.y{k}") for k in range(6)}
    if all(v is not None for v in loads.values()):
        panels.append(("integrated station loads", [
            (loads[2][:, 0], "normal total"), (loads[1][:, 0], "side total"),
            (loads[4][:, 0], "moment of normal load"), (loads[5][:, 0], "moment of side load"),
            (loads[0][:, 0], "axial force -(q S CA)")]))
    engine = [port(columns, f"engine.y{k}") for k in range(3)]
    gravity = [port(columns, f"gravity.y{k}") for k in range(3)]
    if all(v is not None for v in engine + gravity):
        panels.append(("engine and weight force, body axes (N)", [
            (engine[0][:, 0], "engine x"), (engine[1][:, 0], "engine y"),
            (engine[2][:, 0], "engine z"), (gravity[0][:, 0], "weight x"),
            (gravity[2][:, 0], "weight z")]))
    if not panels:
        return
    fig, axes = plt.subplots(len(panels), 1, figsize=(11, 3.0 * len(panels)), sharex=True,
                             squeeze=False)
    for k, (ax, (title, lines)) in enumerate(zip(axes[:, 0], panels)):
        for values, label in lines:
            ax.plot(t, values, linewidth=1.0, label=label)
        mark_events(ax, events if k == 0 else [])
        if k > 0:
            for c in CONFIGURATION_CHANGES:
                ax.axvline(c, color="0.3", linestyle="--", linewidth=0.8)
        ax.set_title(title, fontsize=10)
        ax.grid(alpha=0.3)
        ax.legend(fontsize=7, loc="upper right", ncol=2)
    axes[-1, 0].set_xlabel("time (s)")
    fig.suptitle(f"Forces and moments ({len(events)} zero crossings located; "
                 "illustrative trajectory)")
    fig.tight_layout()
    fig.savefig(os.path.join(out, "forces_moments.png"), dpi=110)
    plt.close(fig)


def plot_air_data(columns, t, events, out):
    panels = []
    if "air.y0[0]" in columns:
        panels.append(("airspeed (m/s)", [(columns["air.y0[0]"], "airspeed")]))
    if "qbar.y6[0]" in columns:
        panels.append(("Mach number", [(columns["qbar.y6[0]"], "Mach")]))
    if "air.y1[0]" in columns and "air.y2[0]" in columns:
        panels.append(("flow angles (deg)", [(DEG * columns["air.y1[0]"], "angle of attack"),
                                             (DEG * columns["air.y2[0]"], "sideslip")]))
    if "qbar.y0[0]" in columns:
        panels.append(("dynamic pressure (kPa)", [(columns["qbar.y0[0]"] / 1000.0, "qbar")]))
    if "trajectory.altitude" in columns:
        panels.append(("altitude (km)", [(columns["trajectory.altitude"] / 1000.0, "altitude")]))
    if not panels:
        return
    fig, axes = plt.subplots(len(panels), 1, figsize=(11, 2.3 * len(panels)), sharex=True,
                             squeeze=False)
    for ax, (title, lines) in zip(axes[:, 0], panels):
        for values, label in lines:
            ax.plot(t, values, linewidth=1.0, label=label)
        for c in CONFIGURATION_CHANGES:
            ax.axvline(c, color="0.3", linestyle="--", linewidth=0.8)
        if title.startswith("flow angles"):
            crossings = sorted({float(e["time"]) for e in events if e["instance"] != "air"})
            ax.plot(crossings, np.zeros(len(crossings)), "k|", markersize=8,
                    label="located zero crossings")
            ax.legend(fontsize=7, loc="upper right")
        ax.set_ylabel(title, fontsize=8)
        ax.grid(alpha=0.3)
    axes[-1, 0].set_xlabel("time (s)  -  dashed: configuration changes")
    fig.suptitle("Air data (illustrative trajectory)")
    fig.tight_layout()
    fig.savefig(os.path.join(out, "air_data.png"), dpi=110)
    plt.close(fig)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    results = sys.argv[1]
    out = sys.argv[2] if len(sys.argv) > 2 else results
    os.makedirs(out, exist_ok=True)
    columns = read_outputs(os.path.join(results, "outputs.csv"))
    events = read_events(os.path.join(results, "zero-crossings.csv"))
    t = columns["time"]
    plot_stations(columns, t, out)
    plot_forces(columns, t, events, out)
    plot_air_data(columns, t, events, out)
    print(f"plots in {out}: " + ", ".join(sorted(f for f in os.listdir(out) if f.endswith(".png"))))


if __name__ == "__main__":
    main()
