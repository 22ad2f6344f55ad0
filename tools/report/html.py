"""The report as one HTML file that opens without a network: the results, the plotting library
(uPlot, installed from npm by scripts/install-deps) and the page's own code are embedded."""
import html
import json
import math
import os
import re

import numpy as np

from . import units
from .naming import readable
from .results import ResultsError, display_unit

HERE = os.path.dirname(os.path.abspath(__file__))
LIBRARY = os.path.join(HERE, "node_modules", "uplot", "dist")


def _numbers(values):
    """Numbers for JSON: shortest round-trip decimals; non-finite values as null (no point)."""
    return [float(v) if math.isfinite(v) else None for v in np.asarray(values, dtype=float)]


def _history_signals(run):
    return [{"column": s.column, "owner": s.owner, "block": s.block, "title": s.title,
             "note": s.note, "formula": s.formula,
             "display": units.display_unit(s.unit, s.values).as_json(),
             "elements": s.elements if s.width > 1 else [s.name],
             "values": [_numbers(s.values[:, e]) for e in range(s.width)]}
            for s in run.signals if not s.per_station]


def load_name(run, load):
    """A load as an instant's label names it: its instance in words, and its port where the
    instance has more than one load."""
    same = [s for s in run.signals if s.is_load and s.owner == load.owner]
    return readable(load.owner) + ("" if len(same) == 1 else " " + readable(load.name))


def _envelope_json(envelope):
    return {k: _numbers(v) for k, v in envelope.items()}


def _station_loads(run):
    """Per load: its values at the active stations of each row, which is all the page needs for
    the shear and bending (it sums them as the run library does), with the display units and the
    run's envelope of each quantity."""
    envelopes = run.run_envelopes()
    loads = []
    for d in (run.body_loads or {}).get("signals", []):
        s = d["load"]
        loads.append({
            "column": s.column, "owner": s.owner, "block": s.block, "title": s.title,
            "name": load_name(run, s), "note": s.note, "formula": s.formula,
            "shearColumn": d.get("shearColumn"), "bendingColumn": d.get("bendingColumn"),
            "display": {part: units.display_unit(unit, array).as_json() for part, unit, array in
                        (("values", s.unit, d["values"]), ("shear", d["shearUnit"],
                                                            d["shearArray"]),
                         ("bending", d["bendingUnit"], d["bendingArray"]))},
            "coordinates": _numbers(s.coordinates), "active": d["active"],
            "values": [_numbers(s.values[row, :n]) for row, n in enumerate(d["active"])],
            "envelope": {part: _envelope_json(envelopes[(s.column, part)])
                         for part in ("values", "shear", "bending")}})
    return loads


def distinct_times(times):
    """Each time with as few decimals (at least 3) as tell it from its neighbours in the list;
    equal times stay equal."""
    texts = []
    for i, t in enumerate(times):
        before = [u for u in times[:i] if u != t][-1:]
        after = [u for u in times[i + 1:] if u != t][:1]
        neighbours = before + after
        digits = 3
        while digits < 17 and any(f"{n:.{digits}f}" == f"{t:.{digits}f}" for n in neighbours):
            digits += 1
        texts.append(f"{t:.{digits}f}")
    return texts


def _crossings(run):
    if not run.crossings or "time" not in run.crossings["header"]:
        return []
    h = run.crossings["header"]
    ti = h.index("time")
    ii = h.index("instance") if "instance" in h else None
    return [{"time": float(r[ti]), "instance": r[ii] if ii is not None else ""}
            for r in run.crossings["rows"]]


def _crossing_rows(run):
    """The located crossings as a person reads them: time to the digits that tell neighbours
    apart, instance, block, the crossing signal and its direction."""
    h = run.crossings["header"]
    column = {name: h.index(name) for name in h}
    rows = run.crossings["rows"]
    times = distinct_times([float(r[column["time"]]) for r in rows]) if "time" in column else []
    blocks = {s.owner: s.block for s in run.signals}

    def cell(r, name):
        return r[column[name]] if name in column else ""
    return [(times[i] if times else "", cell(r, "instance"),
             cell(r, "plugin") or blocks.get(cell(r, "instance")) or "",
             f"crossing signal {cell(r, 'signal')}" if cell(r, "signal") != "" else "",
             cell(r, "direction")) for i, r in enumerate(rows)]


def _run_data(run, instants):
    return {"scenario": run.scenario, "directory": run.directory, "start": run.start,
            "stop": run.stop, "time": _numbers(run.time),
            "changes": run.configuration_changes(), "crossings": _crossings(run),
            "instants": [{"label": label, "row": row, "load": load}
                         for label, row, load in instants],
            "histories": _history_signals(run), "loads": _station_loads(run)}


def _table(header, rows, limit=None):
    shown = rows if limit is None else rows[:limit]
    head = "".join(f"<th>{html.escape(str(h))}</th>" for h in header)
    body = "".join("<tr>" + "".join(f"<td>{html.escape(str(c))}</td>" for c in r) + "</tr>"
                   for r in shown)
    more = (f"<p class=note>{len(rows) - len(shown)} more rows in the file.</p>"
            if len(shown) < len(rows) else "")
    return f"<table><thead><tr>{head}</tr></thead><tbody>{body}</tbody></table>{more}"


def _fmt(x):
    return "" if x is None or not math.isfinite(x) else f"{x:.6g}"


def _statistics(run):
    """One row per element of a signal; one per per-station signal, its extremes over the
    stations active at each time, with where and when. Values in the unit the plots show."""
    rows = []
    for s in run.signals:
        name = f"{s.title} ({s.column})"
        if s.per_station:
            v = run.active_values(s)
            if not np.any(np.isfinite(v)):
                continue
            shown = units.display_unit(s.unit, v)
            where = [np.unravel_index(np.nanargmin(v), v.shape),
                     np.unravel_index(np.nanargmax(v), v.shape)]
            at = [f"{run.time[r]:.6g} s, {s.coordinates[k]:.4g} m" for r, k in where]
            rows.append((name + ", all stations", display_unit(shown.shown),
                         _fmt(shown(v[where[0]])), at[0], _fmt(shown(v[where[1]])), at[1], ""))
            continue
        shown = units.display_unit(s.unit, s.values)
        for e in range(s.width):
            v = s.values[:, e]
            if not np.any(np.isfinite(v)):
                continue
            lo, hi = int(np.nanargmin(v)), int(np.nanargmax(v))
            element = f", {s.elements[e]}" if s.width > 1 else ""
            rows.append((name + element, display_unit(shown.shown), _fmt(shown(v[lo])),
                         f"{run.time[lo]:.6g} s", _fmt(shown(v[hi])), f"{run.time[hi]:.6g} s",
                         _fmt(shown(v[np.isfinite(v)][-1]))))
    return rows


def _run_envelope_tables(run):
    """Per load, a table of its envelope over the run station by station: the largest and
    smallest load, shear and bending with the time of each, in the units the plots show."""
    envelopes = run.run_envelopes()
    parts = []
    for d in (run.body_loads or {}).get("signals", []):
        s = d["load"]
        header = ["station", "from the nose [m]"]
        columns = []
        for part, what, unit, array in (("values", "load", s.unit, d["values"]),
                                        ("shear", "shear", d["shearUnit"], d["shearArray"]),
                                        ("bending", "bending", d["bendingUnit"],
                                         d["bendingArray"])):
            shown = units.display_unit(unit, array)
            e = envelopes[(s.column, part)]
            header += [f"{what} max [{shown.shown}]", "at [s]", f"{what} min [{shown.shown}]",
                       "at [s]"]
            columns.append([shown(e["max"]), e["maxTime"], shown(e["min"]), e["minTime"]])
        rows = [[k, f"{x:.4g}"] + [f(c[k]) for c4 in columns
                                   for c, f in zip(c4, (_fmt, _time, _fmt, _time))]
                for k, x in enumerate(s.coordinates)]
        parts.append(f"<details><summary>{html.escape(s.title)} ({html.escape(s.column)})"
                     f"</summary>{_table(header, rows)}</details>")
    return "".join(parts)


def _time(t):
    return "" if not math.isfinite(t) else f"{t:.3f}"


def _summary(run):
    counts = {}
    for c in _crossings(run):
        counts[c["instance"]] = counts.get(c["instance"], 0) + 1
    items = [("scenario", run.scenario), ("results", run.directory),
             ("time span", f"{run.start:g} to {run.stop:g} s"),
             ("rows logged", f"{len(run.time)}"),
             ("signals logged", f"{len(run.signals)} ({sum(s.width for s in run.signals)} "
                                "columns)"),
             ("zero crossings located", f"{sum(counts.values())} (" +
              ", ".join(f"{k}: {v}" for k, v in sorted(counts.items())) + ")"),
             ("configuration changes", ", ".join(f"{t:g} s" for t in
                                                  run.configuration_changes()) or "none")]
    rows = "".join(f"<tr><th>{html.escape(k)}</th><td>{html.escape(v)}</td></tr>"
                   for k, v in items)
    return (f"<p>{html.escape(run.description)}</p>" if run.description else "") + \
        f"<table class=summary>{rows}</table>"


def _read(path):
    if not os.path.isfile(path):
        raise ResultsError(f"{path}: not found; the report embeds uPlot from npm: run "
                           "scripts/install-deps (npm ci in tools/report)")
    with open(path, encoding="utf-8") as f:
        return f.read()


def _script(text):
    # Nothing inside may close the element early.
    return text.replace("</", "<\\/")


def write_report(runs, instants, out, envelopes=()):
    """Writes OUT/report.html for `runs` (the first in full, the others overlaid) and the
    campaign station `envelopes` (read_envelopes)."""
    run = runs[0]
    data = {"envelopes": [{"column": e["column"], "campaign": e["campaign"], "cases": e["cases"],
                           "coordinates": _numbers(e["coordinates"]), "min": _numbers(e["min"]),
                           "max": _numbers(e["max"])} for e in envelopes],
            "runs": [_run_data(r, instants if r is run else
                               [(label, r.row_at(run.time[row]), load)
                                for label, row, load in instants])
                     for r in runs]}
    sections = [f"<h2>Run summary</h2>{_summary(run)}"]
    for other in runs[1:]:
        sections.append(f"<h3>Overlaid: {html.escape(other.scenario)}</h3>{_summary(other)}")
    sections.append("<h2>Statistics</h2><p class=note>Per signal element over the run; "
                    "per-station signals over the stations of the active configuration.</p>" +
                    _table(("signal", "unit", "minimum", "at", "maximum", "at", "last"),
                           _statistics(run)))
    envelope_tables = _run_envelope_tables(run)
    if envelope_tables:
        sections.append("<h2>Envelope over the run</h2><p class=note>Per station, the largest "
                        "and smallest load, shear and bending over the run (over the times "
                        "the station is active) and the time that set each.</p>" +
                        envelope_tables)
    if run.crossings is not None:
        sections.append("<h2>Zero crossings located</h2>" +
                        _table(("time [s]", "instance", "block", "signal", "direction"),
                               _crossing_rows(run), limit=500))
    if run.extrapolation is not None:
        sections.append("<h2>Extrapolation</h2>" +
                        _table(run.extrapolation["header"], run.extrapolation["rows"],
                               limit=500))
    parts = {
        "TITLE": html.escape(f"{run.scenario}: run report"),
        "UPLOT_CSS": _read(os.path.join(LIBRARY, "uPlot.min.css")),
        "REPORT_CSS": _read(os.path.join(HERE, "page", "report.css")),
        "TABLES": "\n".join(sections),
        "DATA": _script(json.dumps(data, allow_nan=False, separators=(",", ":"))),
        "UPLOT_JS": _script(_read(os.path.join(LIBRARY, "uPlot.iife.min.js"))),
        "REPORT_JS": _script(_read(os.path.join(HERE, "page", "report.js"))),
    }
    # One pass over the template: nothing inserted is scanned again.
    page = re.sub(r"@([A-Z_]+)@", lambda m: parts[m.group(1)],
                  _read(os.path.join(HERE, "page", "report.html")))
    with open(os.path.join(out, "report.html"), "w", encoding="utf-8") as f:
        f.write(page)
    return "report.html"
