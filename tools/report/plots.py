"""PNG plots of one run, every title, axis and unit taken from the results."""
import os
import textwrap

import matplotlib

matplotlib.use("Agg")
import matplotlib.colors  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

from .results import display_unit  # noqa: E402

DPI = 110
CHANGE_STYLE = {"color": "0.35", "linestyle": "--", "linewidth": 0.8}


def _title(run, what):
    return f"{run.scenario}: {what}, {run.start:g} to {run.stop:g} s"


def _wrap(text, width=70):
    return "\n".join(textwrap.wrap(text, width)) if text else ""


def _mark_changes(ax, run, label=True):
    for i, t in enumerate(run.configuration_changes()):
        ax.axvline(t, label="configuration change" if label and i == 0 else None, **CHANGE_STYLE)


def _mark_crossings(ax, times, colour):
    """Located zero crossings as short ticks along the top edge: they show where the solver
    placed a step without hiding the curves."""
    if times:
        ax.plot(times, np.ones(len(times)), "|", color=colour, markersize=7, markeredgewidth=0.8,
                transform=ax.get_xaxis_transform(), clip_on=False,
                label=f"zero crossings located ({len(times)})")


def _crossing_times(run, owner):
    if not run.crossings or "instance" not in run.crossings["header"]:
        return []
    h = run.crossings["header"]
    ti, ii = h.index("time"), h.index("instance")
    return [float(r[ti]) for r in run.crossings["rows"] if r[ii] == owner]


def plot_histories(run, out):
    """One figure per instance (or external signal set): one panel per signal, one unit each."""
    written = []
    owners = []
    for s in run.signals:
        if not s.per_station and s.owner not in owners:
            owners.append(s.owner)
    for owner in owners:
        signals = [s for s in run.signals if s.owner == owner and not s.per_station]
        fig, axes = plt.subplots(len(signals), 1, figsize=(11, 1.0 + 2.1 * len(signals)),
                                 sharex=True, squeeze=False)
        crossings = _crossing_times(run, owner)
        for k, (ax, s) in enumerate(zip(axes[:, 0], signals)):
            for e in range(s.width):
                ax.plot(run.time, s.values[:, e], linewidth=1.0,
                        label=s.elements[e] if s.width > 1 else None)
            _mark_changes(ax, run, label=k == 0)
            if k == 0:
                _mark_crossings(ax, crossings, "C3")
            ax.set_ylabel(display_unit(s.unit))
            ax.set_title(f"{s.column}: {s.meaning}" if s.meaning else s.column, fontsize=9,
                         loc="left")
            ax.grid(alpha=0.3)
            if ax.get_legend_handles_labels()[0]:
                ax.legend(fontsize=7, loc="best", ncol=3)
        axes[-1, 0].set_xlim(run.start, run.stop)
        axes[-1, 0].set_xlabel("time [s]")
        plugin = signals[0].plugin
        fig.suptitle(_title(run, f"{owner} ({plugin})" if plugin else owner), fontsize=11)
        fig.tight_layout()
        name = f"history-{owner}.png"
        fig.savefig(os.path.join(out, name), dpi=DPI)
        plt.close(fig)
        written.append(name)
    return written


def _edges(centres):
    """Cell edges around station coordinates: midway between stations, half a spacing beyond."""
    c = np.asarray(centres, dtype=float)
    if len(c) == 1:
        return np.array([c[0] - 0.5, c[0] + 0.5])
    mid = 0.5 * (c[1:] + c[:-1])
    return np.concatenate([[c[0] - (mid[0] - c[0])], mid, [c[-1] + (c[-1] - mid[-1])]])


def _active_mask(run, s):
    active = np.array([s.active_at(t) for t in run.time])
    return np.arange(s.width)[None, :] >= active[:, None]


def plot_station_maps(run, out):
    """Every per-station signal over time and along the body, only where its station is active.
    The colour scale is symmetric logarithmic, linear below the median magnitude: the few stations
    near the nose that carry the largest values would otherwise wash out the rest."""
    signals = [s for s in run.signals if s.per_station]
    if not signals:
        return []
    fig, axes = plt.subplots(len(signals), 1, figsize=(11, 1.0 + 2.6 * len(signals)),
                             sharex=True, squeeze=False)
    t_edges = _edges(run.time) if len(run.time) > 1 else np.array([run.start, run.stop])
    for ax, s in zip(axes[:, 0], signals):
        values = np.ma.masked_array(s.values, mask=_active_mask(run, s) | ~np.isfinite(s.values))
        magnitude = np.abs(values.compressed())
        peak_value = float(magnitude.max(initial=0.0)) or 1.0
        nonzero = magnitude[magnitude > 0.0]
        linear = max(float(np.median(nonzero)) if nonzero.size else 1.0, peak_value * 1e-6)
        norm = matplotlib.colors.SymLogNorm(linthresh=linear, vmin=-peak_value, vmax=peak_value,
                                            base=10)
        image = ax.pcolormesh(t_edges, _edges(s.coordinates), values.T, cmap="RdBu_r", norm=norm,
                              shading="flat", rasterized=True)
        _mark_changes(ax, run, label=False)
        ax.set_ylabel("from the nose [m]")
        ax.invert_yaxis()
        peak = np.unravel_index(np.argmax(np.abs(values.filled(0.0))), values.shape)
        ax.set_title(f"{s.column}: {s.meaning}\npeak {s.values[peak]:.4g} "
                     f"{display_unit(s.unit)} at {s.coordinates[peak[1]]:.3f} m, "
                     f"t = {run.time[peak[0]]:.2f} s; colour logarithmic beyond {linear:.3g}",
                     fontsize=8, loc="left")
        fig.colorbar(image, ax=ax, pad=0.01, label=display_unit(s.unit))
    axes[-1, 0].set_xlim(run.start, run.stop)
    axes[-1, 0].set_xlabel("time [s]  (dashed: configuration changes; blank: stations not "
                           "in the active configuration)")
    fig.suptitle(_title(run, "distributions along the body"), fontsize=11)
    fig.tight_layout()
    fig.savefig(os.path.join(out, "station-maps.png"), dpi=DPI)
    plt.close(fig)
    return ["station-maps.png"]


def plot_distributions(run, instants, out, envelopes=()):
    """Each per-station load against the position along the body at the chosen instants, over
    the stations active then; and its shear force and bending moment (from the run library)."""
    loads = [s for s in run.signals if s.is_load]
    if not loads or not instants:
        return []
    written = []
    fig, axes = plt.subplots(len(loads), 1, figsize=(11, 1.0 + 3.0 * len(loads)),
                             squeeze=False)
    for ax, s in zip(axes[:, 0], loads):
        for k, (label, row) in enumerate(instants):
            n = s.active_at(run.time[row])
            ax.plot(s.coordinates[:n], s.values[row, :n], marker=".", markersize=4,
                    linewidth=1.0, color=f"C{k}", label=f"{label} ({n} stations)")
        for e in envelopes:
            if e["column"] == s.column:
                ax.fill_between(e["coordinates"], e["min"], e["max"], color="0.5", alpha=0.2,
                                label=f"envelope of {e['campaign']}" +
                                (f" ({e['cases']} cases)" if e["cases"] else ""))
        ax.axhline(0.0, color="0.6", linewidth=0.6)
        ax.set_xlabel("position from the nose [m]")
        ax.set_ylabel(display_unit(s.unit))
        ax.set_title(f"{s.column}: {_wrap(s.meaning, 110)}", fontsize=9, loc="left")
        ax.grid(alpha=0.3)
        ax.legend(fontsize=7)
    fig.suptitle(_title(run, "loads along the body"), fontsize=11)
    fig.tight_layout()
    fig.savefig(os.path.join(out, "distributions.png"), dpi=DPI)
    plt.close(fig)
    written.append("distributions.png")

    diagrams = run.body_loads["signals"] if run.body_loads else []
    if diagrams:
        fig, axes = plt.subplots(len(diagrams), 2, figsize=(12, 1.0 + 3.2 * len(diagrams)),
                                 squeeze=False)
        for (shear_ax, bending_ax), d in zip(axes, diagrams):
            x = np.array(d["coordinates"])
            for k, (label, row) in enumerate(instants):
                n = d["active"][row]
                shear_ax.plot(x[:n], d["shear"][row], color=f"C{k}", linewidth=1.0,
                              drawstyle="steps-post", label=label)
                bending_ax.plot(x[:n], d["bending"][row], color=f"C{k}", linewidth=1.0,
                                marker=".", markersize=3, label=label)
            for ax, what, unit, logged in (
                    (shear_ax, "shear force", d["shearUnit"], d.get("shearColumn")),
                    (bending_ax, "bending moment", d["bendingUnit"], d.get("bendingColumn"))):
                # A campaign's envelope of a shear or bending the runs logged.
                for e in envelopes:
                    if logged and e["column"] == logged:
                        ax.fill_between(e["coordinates"], e["min"], e["max"], color="0.5",
                                        alpha=0.2, label=f"envelope of {e['campaign']}")
                ax.axhline(0.0, color="0.6", linewidth=0.6)
                ax.set_title(f"{what} of {d['column']}" + (f"\nlogged as {logged}" if logged
                                                           else ""), fontsize=9, loc="left")
                ax.set_xlabel("position from the nose [m]")
                ax.set_ylabel(unit)
                ax.grid(alpha=0.3)
            shear_ax.legend(fontsize=7)
            if any(e["column"] == d.get("bendingColumn") for e in envelopes):
                bending_ax.legend(fontsize=7)
        fig.suptitle(_title(run, "shear and bending along the body (loads at their stations, "
                          "summed from the nose)"), fontsize=11)
        fig.tight_layout()
        fig.savefig(os.path.join(out, "shear-bending.png"), dpi=DPI)
        plt.close(fig)
        written.append("shear-bending.png")
    return written
