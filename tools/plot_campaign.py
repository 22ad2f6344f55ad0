#!/usr/bin/python3
"""Plots the results of an `sfhost campaign` (campaign.h5 of a results directory) as PNGs:

- envelope_SIGNAL.png, one per station envelope: the smallest and largest value each body station
  saw over every case and time (station coordinate in metres across), shaded between, with the
  nominal flight's own smallest and largest values;
- peaks.png: a histogram per peak of the case values, with the mean, the nominal flight and the
  order-statistic bound (where the campaign has enough cases for one).

Usage: plot_campaign.py RESULTS_DIR [OUT_DIR]   (OUT_DIR defaults to RESULTS_DIR)
Names, units and station coordinates come from the file; nothing is known here in advance.
"""
import math
import os
import sys

import h5py
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402


def text(value):
    return value.decode() if isinstance(value, bytes) else str(value)


def plot_envelope(name, group, out_dir, cases):
    coordinates = group["stationCoordinates"][()]
    lo, hi = group["min"][()], group["max"][()]
    if coordinates.shape != lo.shape:  # a block that gives no coordinates: station numbers
        coordinates, where = np.arange(lo.size), "station number"
    else:
        where = "station coordinate from the nose [m]"
    unit = text(group.attrs.get("unit", ""))
    fig, ax = plt.subplots(figsize=(10, 5))
    ax.fill_between(coordinates, lo, hi, color="tab:blue", alpha=0.25,
                    label=f"envelope of {cases} cases")
    ax.plot(coordinates, hi, color="tab:blue", lw=1.2)
    ax.plot(coordinates, lo, color="tab:blue", lw=1.2)
    if group["nominalMax"].shape == lo.shape:
        ax.plot(coordinates, group["nominalMax"][()], "k--", lw=1.0, label="nominal flight")
        ax.plot(coordinates, group["nominalMin"][()], "k--", lw=1.0)
    ax.set_xlabel(where)
    ax.set_ylabel(f"{text(group.attrs.get('name', name))} [{unit}]")
    ax.set_title(f"{name}: smallest and largest over every case and time")
    ax.grid(alpha=0.3)
    ax.legend()
    fig.tight_layout()
    path = os.path.join(out_dir, f"envelope_{name}.png")
    fig.savefig(path, dpi=110)
    plt.close(fig)
    return path


def plot_peaks(peaks, out_dir, coverage, confidence):
    # Dynamic pressure and its product with the angle first, then the forces and moments.
    names = sorted(peaks, key=lambda n: (not n.startswith("maxDynamicPressure"), n))
    columns = 4
    rows = math.ceil(len(names) / columns)
    fig, axes = plt.subplots(rows, columns, figsize=(4 * columns, 3 * rows), squeeze=False)
    for ax in axes.flat[len(names):]:
        ax.axis("off")
    for ax, name in zip(axes.flat, names):
        g = peaks[name]
        values = g["value"][()]
        values = values[~np.isnan(values)]
        ax.hist(values, bins=max(5, min(50, values.size // 4 or 1)), color="tab:gray")
        ax.axvline(g.attrs["mean"], color="tab:blue", lw=1.2, label="mean")
        if not math.isnan(g.attrs["nominal"]):
            ax.axvline(g.attrs["nominal"], color="k", ls="--", lw=1.0, label="nominal")
        if not math.isnan(g.attrs["bound"]):
            ax.axvline(g.attrs["bound"], color="tab:red", lw=1.2,
                       label=f"{100 * coverage:g}% / {100 * confidence:g}% bound")
        unit = text(g.attrs.get("unit", ""))
        ax.set_title(name, fontsize=8)
        ax.set_xlabel(f"[{unit}]" if unit else "", fontsize=8)
        ax.tick_params(labelsize=7)
    axes.flat[0].legend(fontsize=7)
    fig.suptitle(f"Peaks over {values.size} cases" if names else "No peaks")
    fig.tight_layout()
    path = os.path.join(out_dir, "peaks.png")
    fig.savefig(path, dpi=100)
    plt.close(fig)
    return path


def main(argv):
    if len(argv) not in (2, 3) or argv[1] in ("-h", "--help"):
        print(__doc__)
        return 0 if len(argv) == 2 else 2
    results = argv[1]
    out_dir = argv[2] if len(argv) == 3 else results
    path = os.path.join(results, "campaign.h5")
    if not os.path.isfile(path):
        print(f"plot_campaign.py: {path}: no campaign results there", file=sys.stderr)
        return 2
    os.makedirs(out_dir, exist_ok=True)
    with h5py.File(path, "r") as f:
        cases = int(np.count_nonzero(f["cases/status"].asstr()[()] == "ok"))
        written = [plot_envelope(name, f["envelopes"][name], out_dir, cases)
                   for name in f["envelopes"]]
        written.append(plot_peaks(f["peaks"], out_dir, f.attrs["coverage"],
                                  f.attrs["confidence"]))
    for p in written:
        print(p)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
