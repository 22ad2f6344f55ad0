"""PNG plots of one run, every title, axis and unit taken from the results."""
import functools
import math
import multiprocessing
import os
import textwrap

import matplotlib

matplotlib.use("Agg")
import matplotlib.colors  # noqa: E402
import matplotlib.ticker  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

from . import units  # noqa: E402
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


def _save(name, make, out):
    fig = make()
    fig.savefig(os.path.join(out, name), dpi=DPI)
    plt.close(fig)
    return name


def _plain(ax):
    """Tick labels as numbers, without an offset or a power of ten above the axis (the display
    unit carries the scale)."""
    for axis in (ax.xaxis, ax.yaxis):
        if isinstance(axis.get_major_formatter(), matplotlib.ticker.ScalarFormatter):
            axis.get_major_formatter().set_useOffset(False)
            axis.get_major_formatter().set_scientific(False)


def _history_owners(run):
    owners = []
    for s in run.signals:
        if not s.per_station and s.owner not in owners:
            owners.append(s.owner)
    return owners


def history_figure(run, owner):
    """The history of one instance (or external signal set): one panel per signal, one unit
    each."""
    signals = [s for s in run.signals if s.owner == owner and not s.per_station]
    fig, axes = plt.subplots(len(signals), 1, figsize=(11, 1.0 + 2.1 * len(signals)),
                             sharex=True, squeeze=False, layout="constrained")
    crossings = _crossing_times(run, owner)
    for k, (ax, s) in enumerate(zip(axes[:, 0], signals)):
        shown = units.display_unit(s.unit, s.values)
        for e in range(s.width):
            ax.plot(run.time, shown(s.values[:, e]), linewidth=1.0,
                    label=s.elements[e] if s.width > 1 else None)
        _mark_changes(ax, run, label=k == 0)
        if k == 0:
            _mark_crossings(ax, crossings, "C3")
        ax.set_ylabel(display_unit(shown.shown))
        ax.set_title(_wrap(f"{s.title} ({s.column})" + (f": {s.note}" if s.note else ""),
                           120), fontsize=9, loc="left")
        ax.grid(alpha=0.3)
        _plain(ax)
        if ax.get_legend_handles_labels()[0]:
            ax.legend(fontsize=7, loc="best", ncol=3)
    axes[-1, 0].set_xlim(run.start, run.stop)
    axes[-1, 0].set_xlabel("time [s]")
    block = signals[0].block
    fig.suptitle(_title(run, f"{owner} ({block})" if block else owner), fontsize=11)
    return fig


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


def _symlog_ticks(linear, peak):
    """Colour-bar ticks of a symmetric logarithmic scale: 0 and whole decades from the linear
    limit up, at most three a side, so that no two labels meet."""
    first, last = math.ceil(math.log10(linear)), math.floor(math.log10(peak))
    if last < first:
        return [-peak, 0.0, peak]
    step = max(1, math.ceil((last - first + 1) / 3))
    decades = [10.0 ** k for k in range(last, first - 1, -step)]
    return sorted([-d for d in decades] + [0.0] + decades)


def station_maps_figure(run):
    """Every per-station signal over time and along the body, only where its station is active.
    The colour scale is symmetric logarithmic, linear below the median magnitude: the few stations
    near the nose that carry the largest values would otherwise wash out the rest."""
    signals = [s for s in run.signals if s.per_station]
    fig, axes = plt.subplots(len(signals), 1, figsize=(11, 1.4 + 2.7 * len(signals)),
                             sharex=True, squeeze=False, layout="constrained")
    t_edges = _edges(run.time) if len(run.time) > 1 else np.array([run.start, run.stop])
    for ax, s in zip(axes[:, 0], signals):
        values = np.ma.masked_array(s.values, mask=_active_mask(run, s) | ~np.isfinite(s.values))
        shown = units.display_unit(s.unit, values.compressed())
        values = values / shown.per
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
        unit = display_unit(shown.shown)
        ax.set_title(f"{s.title} ({s.column})\npeak {values[peak]:.4g} {unit} at "
                     f"{s.coordinates[peak[1]]:.3f} m, t = {run.time[peak[0]]:.2f} s; colour "
                     f"logarithmic beyond {linear:.3g} {unit}", fontsize=8, loc="left")
        bar = fig.colorbar(image, ax=ax, pad=0.01, label=unit)
        bar.set_ticks(_symlog_ticks(linear, peak_value))
        bar.ax.yaxis.set_major_formatter(matplotlib.ticker.FuncFormatter(
            lambda v, _: "0" if v == 0 else f"{v:.3g}"))
        bar.ax.yaxis.set_minor_locator(matplotlib.ticker.NullLocator())
    axes[-1, 0].set_xlim(run.start, run.stop)
    axes[-1, 0].set_xlabel("time [s]  (dashed: configuration changes; blank: stations not "
                           "in the active configuration)")
    fig.suptitle(_title(run, "distributions along the body"), fontsize=11)
    return fig


def _instants_of(instants, load):
    """The instants of the whole vehicle and the worst bending of `load`, one per row."""
    rows, chosen = set(), []
    for label, row, owner in instants:
        if (owner is None or (owner == load and " bending," in label)) and row not in rows:
            rows.add(row)
            chosen.append((label, row))
    return chosen


def _run_envelope(ax, envelope, x, shown, steps=False):
    """The run's largest and smallest value at each station, dashed."""
    style = {"color": "0.45", "linestyle": "--", "linewidth": 0.8}
    if steps:
        style["drawstyle"] = "steps-post"
    ax.plot(x, shown(envelope["max"]), label="largest and smallest over the run", **style)
    ax.plot(x, shown(envelope["min"]), **style)


def distributions_figure(run, instants, envelopes=()):
    """Each per-station load against the position along the body at the chosen instants, over
    the stations active then, with its envelope over the run."""
    diagrams = run.body_loads["signals"]
    run_envelopes = run.run_envelopes()
    fig, axes = plt.subplots(len(diagrams), 1, figsize=(11, 1.2 + 3.4 * len(diagrams)),
                             squeeze=False, layout="constrained")
    for ax, d in zip(axes[:, 0], diagrams):
        s = d["load"]
        shown = units.display_unit(s.unit, d["values"])
        for k, (label, row) in enumerate(_instants_of(instants, s.column)):
            n = s.active_at(run.time[row])
            ax.plot(s.coordinates[:n], shown(s.values[row, :n]), marker=".", markersize=4,
                    linewidth=1.0, color=f"C{k}", label=f"{label} ({n} stations)")
        _run_envelope(ax, run_envelopes[(s.column, "values")], s.coordinates, shown)
        for e in envelopes:
            if e["column"] == s.column:
                ax.fill_between(e["coordinates"], shown(e["min"]), shown(e["max"]), color="0.5",
                                alpha=0.2, label=f"envelope of {e['campaign']}" +
                                (f" ({e['cases']} cases)" if e["cases"] else ""))
        ax.axhline(0.0, color="0.6", linewidth=0.6)
        ax.set_xlabel("position from the nose [m]")
        ax.set_ylabel(display_unit(shown.shown))
        ax.set_title(f"{s.title} ({s.column})", fontsize=9, loc="left")
        ax.grid(alpha=0.3)
        _plain(ax)
        ax.legend(fontsize=7)
    fig.suptitle(_title(run, "loads along the body"), fontsize=11)
    return fig


def shear_bending_figure(run, instants, envelopes=()):
    """The shear force and bending moment of each per-station load at the chosen instants, with
    their envelopes over the run."""
    diagrams = run.body_loads["signals"]
    run_envelopes = run.run_envelopes()
    fig, axes = plt.subplots(len(diagrams), 2, figsize=(12, 1.2 + 3.4 * len(diagrams)),
                             squeeze=False, layout="constrained")
    for (shear_ax, bending_ax), d in zip(axes, diagrams):
        s = d["load"]
        x = np.array(d["coordinates"])
        shown = {part: units.display_unit(d[part + "Unit"], d[part + "Array"])
                 for part in ("shear", "bending")}
        for k, (label, row) in enumerate(_instants_of(instants, s.column)):
            n = d["active"][row]
            shear_ax.plot(x[:n], shown["shear"](d["shear"][row]), color=f"C{k}",
                          linewidth=1.0, drawstyle="steps-post", label=label)
            bending_ax.plot(x[:n], shown["bending"](d["bending"][row]), color=f"C{k}",
                            linewidth=1.0, marker=".", markersize=3, label=label)
        for ax, part, what, logged in (
                (shear_ax, "shear", "shear force", d.get("shearColumn")),
                (bending_ax, "bending", "bending moment", d.get("bendingColumn"))):
            _run_envelope(ax, run_envelopes[(s.column, part)], x, shown[part],
                          steps=part == "shear")
            # A campaign's envelope of a shear or bending the runs logged.
            for e in envelopes:
                if logged and e["column"] == logged:
                    ax.fill_between(e["coordinates"], shown[part](e["min"]),
                                    shown[part](e["max"]), color="0.5", alpha=0.2,
                                    label=f"envelope of {e['campaign']}")
            ax.axhline(0.0, color="0.6", linewidth=0.6)
            ax.set_title(f"{what} of {s.title}" + (f"\nlogged as {logged}" if logged else
                                                  f"\n({s.column})"), fontsize=9, loc="left")
            ax.set_xlabel("position from the nose [m]")
            ax.set_ylabel(display_unit(shown[part].shown))
            ax.grid(alpha=0.3)
            _plain(ax)
        shear_ax.legend(fontsize=7)
    fig.suptitle(_title(run, "shear and bending along the body (loads at their stations, "
                      "summed from the nose)"), fontsize=11)
    return fig


def figure_makers(run, instants, envelopes=()):
    """Every figure the report makes, as (file name, function that draws it)."""
    makers = [(f"history-{owner}.png", functools.partial(history_figure, run, owner))
              for owner in _history_owners(run)]
    if any(s.per_station for s in run.signals):
        makers.append(("station-maps.png", functools.partial(station_maps_figure, run)))
    if run.body_loads and run.body_loads["signals"] and instants:
        for name, make in (("distributions.png", distributions_figure),
                           ("shear-bending.png", shear_bending_figure)):
            makers.append((name, functools.partial(make, run, instants, envelopes)))
    return makers


def report_figures(run, instants, envelopes=()):
    """Every figure the report makes, drawn, as (file name, figure)."""
    for name, make in figure_makers(run, instants, envelopes):
        yield name, make()


_MAKERS = []  # the figures a forked process draws: inherited, not sent


def _draw(k, out):
    return _save(*_MAKERS[k], out)


def write_figures(run, instants, out, envelopes=(), meanwhile=None, processes=None):
    """Draws every figure into OUT, several at once in processes of their own (a figure takes a
    tenth to half a second to lay out and render), and calls `meanwhile` while they draw; returns
    the file names in order and what `meanwhile` returned."""
    run.run_envelopes()  # worked out once, before the processes start
    _MAKERS[:] = figure_makers(run, instants, envelopes)
    processes = min(len(_MAKERS), processes or os.cpu_count() or 1)
    meanwhile = meanwhile or (lambda: None)
    if processes <= 1 or "fork" not in multiprocessing.get_all_start_methods():
        return [_draw(k, out) for k in range(len(_MAKERS))], meanwhile()
    with multiprocessing.get_context("fork").Pool(processes) as pool:
        drawing = pool.starmap_async(_draw, [(k, out) for k in range(len(_MAKERS))])
        other = meanwhile()
        return drawing.get(), other
