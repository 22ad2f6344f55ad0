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
    try:
        runs = [Run(d) for d in args.results]
        for run in runs:
            run.load_body_loads(args.sfhost)
        envelopes = [e for d in args.campaign for e in read_envelopes(d, runs[0])]
    except ResultsError as e:
        sys.exit(f"plot_run.py: {e}")
    for r in runs:
        for warning in r.warnings:
            print(f"plot_run.py: {warning}", file=sys.stderr)
    os.makedirs(out, exist_ok=True)
    run = runs[0]
    outside = [t for t in args.time if not run.start <= t <= run.stop]
    if outside:
        sys.exit(f"plot_run.py: --time {outside[0]:g} is outside the run "
                 f"({run.start:g} to {run.stop:g} s)")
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
    if args.no_png:
        written = [page()] if page else []
    else:
        written, report = plots.write_figures(run, shown, out, envelopes, meanwhile=page)
        written += [report] if report else []
    print(f"{run.scenario}: {len(written)} files in {out}: {', '.join(written)}")


if __name__ == "__main__":
    main()
