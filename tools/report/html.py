"""The report as one HTML file that opens without a network: the results, the plotting library
(uPlot, installed from npm by scripts/install-deps) and the page's own code are embedded."""
import html
import json
import math
import os
import re

import numpy as np

from .results import ResultsError, display_unit

HERE = os.path.dirname(os.path.abspath(__file__))
LIBRARY = os.path.join(HERE, "node_modules", "uplot", "dist")


def _numbers(values):
    """Numbers for JSON: shortest round-trip decimals; non-finite values as null (no point)."""
    return [float(v) if math.isfinite(v) else None for v in np.asarray(values, dtype=float)]


def _history_signals(run):
    return [{"column": s.column, "owner": s.owner, "unit": display_unit(s.unit),
             "meaning": s.meaning, "elements": s.elements if s.width > 1 else [s.name],
             "values": [_numbers(s.values[:, e]) for e in range(s.width)]}
            for s in run.signals if not s.per_station]


def _station_loads(run):
    diagrams = {d["column"]: d for d in (run.body_loads or {}).get("signals", [])}
    loads = []
    for s in run.signals:
        d = diagrams.get(s.column)
        if not s.is_load or d is None:
            continue
        loads.append({
            "column": s.column, "unit": display_unit(s.unit), "meaning": s.meaning,
            "shearUnit": d["shearUnit"], "bendingUnit": d["bendingUnit"],
            "shearColumn": d.get("shearColumn"), "bendingColumn": d.get("bendingColumn"),
            "coordinates": _numbers(s.coordinates), "active": d["active"],
            "values": [_numbers(s.values[row, :n]) for row, n in enumerate(d["active"])],
            "shear": [_numbers(v) for v in d["shear"]],
            "bending": [_numbers(v) for v in d["bending"]]})
    return loads


def _crossings(run):
    if not run.crossings or "time" not in run.crossings["header"]:
        return []
    h = run.crossings["header"]
    ti = h.index("time")
    ii = h.index("instance") if "instance" in h else None
    return [{"time": float(r[ti]), "instance": r[ii] if ii is not None else ""}
            for r in run.crossings["rows"]]


def _run_data(run, instants):
    return {"scenario": run.scenario, "directory": run.directory, "start": run.start,
            "stop": run.stop, "time": _numbers(run.time),
            "changes": run.configuration_changes(), "crossings": _crossings(run),
            "instants": [{"label": label, "row": row} for label, row in instants],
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
    stations active at each time, with where and when."""
    rows = []
    for s in run.signals:
        if s.per_station:
            v = np.where(np.array([s.active_at(t) for t in run.time])[:, None] >
                         np.arange(s.width)[None, :], s.values, np.nan)
            if not np.any(np.isfinite(v)):
                continue
            where = [np.unravel_index(np.nanargmin(v), v.shape),
                     np.unravel_index(np.nanargmax(v), v.shape)]
            at = [f"{run.time[r]:.6g} s, {s.coordinates[k]:.4g} m" for r, k in where]
            rows.append((s.column + " (all stations)", display_unit(s.unit), _fmt(v[where[0]]),
                         at[0], _fmt(v[where[1]]), at[1], ""))
            continue
        for e in range(s.width):
            v = s.values[:, e]
            if not np.any(np.isfinite(v)):
                continue
            lo, hi = int(np.nanargmin(v)), int(np.nanargmax(v))
            element = f".{s.elements[e]}" if s.width > 1 else ""
            rows.append((s.column + element, display_unit(s.unit), _fmt(v[lo]),
                         f"{run.time[lo]:.6g} s", _fmt(v[hi]), f"{run.time[hi]:.6g} s",
                         _fmt(v[np.isfinite(v)][-1])))
    return rows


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
                               [(label, r.row_at(run.time[row])) for label, row in instants])
                     for r in runs]}
    sections = [f"<h2>Run summary</h2>{_summary(run)}"]
    for other in runs[1:]:
        sections.append(f"<h3>Overlaid: {html.escape(other.scenario)}</h3>{_summary(other)}")
    sections.append("<h2>Statistics</h2><p class=note>Per signal element over the run; "
                    "per-station signals over the stations of the active configuration.</p>" +
                    _table(("signal", "unit", "minimum", "at", "maximum", "at", "last"),
                           _statistics(run)))
    if run.crossings is not None:
        sections.append("<h2>Zero crossings located</h2>" +
                        _table(run.crossings["header"], run.crossings["rows"], limit=500))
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
