#!/usr/bin/python3
"""Plots and a report of any run's results (the results directory that `sfhost run` writes),
everything taken from the results themselves: names, units and meanings of the signals, station
coordinates and active configurations (signals.json), values (outputs.csv), located zero
crossings (zero-crossings.csv), extrapolation (extrapolation.csv) and shear and bending along the
body (as the run logged them where its scenario has bodyLoads, else from the run library through
`sfhost body-loads`: the same sums).

Writes into OUT (default: the first results directory):
  history-OWNER.png   every logged signal of one instance or signal set over time
  station-maps.png    every per-station signal over time and along the body
  distributions.png   per-station loads along the body at the chosen instants
  shear-bending.png   their shear force and bending moment along the body
  report.html         one self-contained page: summary, statistics, crossing and extrapolation
                      tables, histories with zoom, and a time slider for the distributions,
                      shear and bending; further results directories overlaid, and the station
                      envelopes of campaigns given with --campaign

The instants are those given with --time and, found from the results, those of maximum dynamic
pressure, of maximum dynamic pressure times total angle of attack, and per per-station load and
configuration those of its worst (largest in magnitude) bending and shear.
"""
import argparse
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from report import html, plots  # noqa: E402
from report.results import ResultsError, Run, read_envelopes  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def arguments():
    p = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        epilog="Example: tools/plot_run.py build/results/nominal-flight --time 30 --time 100",
        formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("results", nargs="+", metavar="DIR",
                   help="results directory of a run; the first is plotted, all are overlaid "
                        "in the report")
    p.add_argument("--output", "-o", metavar="OUT", help="where the plots and report.html go "
                   "(default: the first DIR)")
    p.add_argument("--time", "-t", type=float, action="append", default=[], metavar="T",
                   help="a time [s] at which to show the distributions (repeatable)")
    p.add_argument("--campaign", metavar="CAMPAIGN_DIR", action="append", default=[],
                   help="results of sfhost campaign: its station envelopes are drawn with the "
                        "loads along the body (repeatable)")
    p.add_argument("--sfhost", default=os.path.join(SOURCE, "build", "bin", "sfhost"),
                   help="the sfhost that computes shear and bending (default: %(default)s)")
    p.add_argument("--no-html", action="store_true", help="PNG plots only")
    p.add_argument("--no-png", action="store_true", help="report.html only")
    return p.parse_args()


def fail(message):
    """A result or request this tool cannot report on: one line, exit status 2."""
    print(f"plot_run.py: {message}", file=sys.stderr)
    sys.exit(2)


class Malformed(Exception):
    """What is wrong in signals.json and where: "signals[3].width: expected ..."."""


def _kind(value, path, kind, optional=True):
    """value, checked to be of `kind` ("string", "number", "whole number", "object", "array")
    or None where `optional`; a boolean is no number."""
    if value is None and optional:
        return value
    ok = {"string": lambda v: isinstance(v, str),
          "number": lambda v: isinstance(v, (int, float)) and not isinstance(v, bool),
          "whole number": lambda v: isinstance(v, int) and not isinstance(v, bool),
          "object": lambda v: isinstance(v, dict),
          "array": lambda v: isinstance(v, list)}[kind](value)
    if not ok:
        raise Malformed(f"{path}: expected {'an' if kind[0] in 'ao' else 'a'} {kind}")
    return value


def _texts(value, path, width):
    if value is None:
        return
    if not isinstance(value, list) or len(value) != width:
        raise Malformed(f"{path}: expected {width} strings, one per element")
    for k, v in enumerate(value):
        _kind(v, f"{path}[{k}]", "string", optional=False)


def _check_signal(s, path):
    _kind(s, path, "object", optional=False)
    if "column" not in s:
        raise Malformed(f"{path}.column: missing")
    _kind(s["column"], f"{path}.column", "string", optional=False)
    for key in ("owner", "plugin", "library", "name", "unit", "meaning"):
        _kind(s.get(key), f"{path}.{key}", "string")
    _kind(s.get("port"), f"{path}.port", "whole number")
    if "width" not in s:
        raise Malformed(f"{path}.width: missing")
    width = s["width"]
    if isinstance(width, bool) or not isinstance(width, int) or width < 1:
        raise Malformed(f"{path}.width: expected a whole number of at least 1")
    _texts(s.get("elements"), f"{path}.elements", width)
    _texts(s.get("units"), f"{path}.units", width)
    stations = _kind(s.get("stations"), f"{path}.stations", "object")
    if stations is not None:
        at = f"{path}.stations.coordinates"
        coordinates = stations.get("coordinates")
        if not isinstance(coordinates, list) or len(coordinates) != width:
            raise Malformed(f"{at}: expected {width} numbers, one per station")
        for k, x in enumerate(coordinates):
            _kind(x, f"{at}[{k}]", "number", optional=False)
            if not math.isfinite(x):
                raise Malformed(f"{at}[{k}]: expected a finite coordinate in metres")
            if k > 0 and not x > coordinates[k - 1]:
                raise Malformed(f"{at}[{k}]: the station coordinates must increase strictly "
                                f"from the nose aft ({x:g} after {coordinates[k - 1]:g})")
        counts = _kind(stations.get("activeCounts"), f"{path}.stations.activeCounts", "array")
        for k, a in enumerate(counts or []):
            at = f"{path}.stations.activeCounts[{k}]"
            _kind(a, at, "object", optional=False)
            for key in ("from", "count"):
                if key not in a:
                    raise Malformed(f"{at}.{key}: missing")
            _kind(a["from"], f"{at}.from", "number", optional=False)
            count = a["count"]
            if isinstance(count, bool) or not isinstance(count, int) or not 0 <= count <= width:
                raise Malformed(f"{at}.count: expected a whole number from 0 to {width}")
    derived = _kind(s.get("derived"), f"{path}.derived", "object")
    if derived is not None:
        if derived.get("quantity") not in ("shear", "bending"):
            raise Malformed(f"{path}.derived.quantity: expected \"shear\" or \"bending\"")
        _kind(derived.get("load"), f"{path}.derived.load", "string", optional=False)


def check_complete(directory):
    """Refuses a directory that holds no complete marker (sfhost run renames it into place after
    every result file) but a .partial file: a run is writing there, or was killed before its
    files were all in place. Without either, the files are whole (an older sfhost's)."""
    if os.path.exists(os.path.join(directory, "complete")):
        return
    try:
        partial = sorted(n for n in os.listdir(directory) if n.endswith(".partial"))
    except OSError:
        return  # said by the reader, with the file it cannot find
    if partial:
        fail(f"{directory}: not the whole results of a run: no complete marker, and {partial[0]} "
             "beside the files (a run is writing them, or was killed before they were all in "
             "place; run the scenario again)")


def check_signals_json(directory):
    """Refuses a signals.json that does not describe a run as sfhost run writes one, naming the
    file, the key and what is wrong, before anything is read from it (a results directory
    without one is read from its CSV header)."""
    path = os.path.join(directory, "signals.json")
    if not os.path.isfile(path):
        return
    try:
        with open(path, encoding="utf-8") as f:
            j = json.load(f)
    except (OSError, UnicodeDecodeError, ValueError) as e:
        fail(f"{path}: not JSON: {e}")
    try:
        _kind(j, "top level", "object", optional=False)
        for key in ("scenario", "description"):
            _kind(j.get(key), key, "string")
        for key in ("start", "stop"):
            _kind(j.get(key), key, "number")
        for k, s in enumerate(_kind(j.get("signals"), "signals", "array") or []):
            _check_signal(s, f"signals[{k}]")
        for k, e in enumerate(_kind(j.get("events"), "events", "array") or []):
            _kind(e, f"events[{k}]", "object", optional=False)
            _kind(e.get("time"), f"events[{k}].time", "number", optional=False)
            for key in ("instance", "what"):
                _kind(e.get(key), f"events[{k}].{key}", "string")
    except Malformed as e:
        fail(f"{path}: {e}")


def instants(run, times):
    """(label, row, load) of the chosen times and of the key instants, in time order; load is
    the column of the per-station load an instant belongs to (its worst bending or shear in one
    configuration), None for one that belongs to the whole vehicle."""
    chosen = [(f"t = {run.time[run.row_at(t)]:.2f} s", run.row_at(t), None) for t in times]
    for label, row in run.key_instants():
        chosen.append((f"{label}, t = {run.time[row]:.2f} s", row, None))
    for w in run.worst_instants():
        chosen.append((f"worst {html.load_name(run, w['load'])} {w['what']}, configuration "
                       f"{w['configuration']}, {run.time[w['row']]:.2f} s", w["row"],
                       w["load"].column))
    return sorted(chosen, key=lambda c: (c[2] is not None, c[1]))


def main():
    args = arguments()
    out = args.output or args.results[0]
    for d in args.results:
        check_complete(d)
        check_signals_json(d)
    try:
        runs = [Run(d) for d in args.results]
        for run in runs:
            run.load_body_loads(args.sfhost)
        envelopes = [e for d in args.campaign for e in read_envelopes(d, runs[0])]
    except ResultsError as e:
        fail(e)
    except (KeyError, IndexError, TypeError, ValueError, AttributeError) as e:
        # What the checks above do not foresee still ends in one line naming the results.
        fail(f"{' '.join(args.results)}: results that cannot be read: "
             f"{type(e).__name__}: {e}")
    for r in runs:
        for warning in r.warnings:
            print(f"plot_run.py: {warning}", file=sys.stderr)
    os.makedirs(out, exist_ok=True)
    run = runs[0]
    outside = [t for t in args.time if not run.start <= t <= run.stop]
    if outside:
        fail(f"--time {outside[0]:g} is outside the run ({run.start:g} to {run.stop:g} s)")
    shown = instants(run, args.time)
    # What the run did not log is said, not left out silently.
    found = {label.split(",")[0] for label, _, _ in shown}
    for instant, needs in (("maximum dynamic pressure", "dynamic pressure (Pa)"),
                           ("maximum dynamic pressure x total angle of attack",
                            "dynamic pressure, angle of attack and sideslip (rad)")):
        if instant not in found:
            print(f"plot_run.py: no {instant}: the run logged no {needs}", file=sys.stderr)
    if not any(s.is_load for s in run.signals):
        print("plot_run.py: the run logged no per-station load in N: no loads, shear or bending "
              "along the body", file=sys.stderr)
    page = None if args.no_html else lambda: html.write_report(runs, shown, out, envelopes)
    try:
        if args.no_png:
            written = [page()] if page else []
        else:
            written, report = plots.write_figures(run, shown, out, envelopes, meanwhile=page)
            written += [report] if report else []
    except ResultsError as e:  # the page's plotting library not installed, say
        fail(e)
    print(f"{run.scenario}: {len(written)} files in {out}: {', '.join(written)}")


if __name__ == "__main__":
    main()
