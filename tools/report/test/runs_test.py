#!/usr/bin/python3
"""The report of real runs, the plot code unchanged between them: the nominal flight (187.49 s,
both configuration changes) and the 30 s constant-Mach run (one configuration). Each run's time
span, configuration changes and active stations come from its own results; along the nominal
flight the shear at the last active station equals the load-integration block's logged total
bit for bit at every row, and no text of its figures overprints another.

Usage: runs_test.py SFHOST SOURCE_DIR OUTPUT_DIR   (reports stay in OUTPUT_DIR/SCENARIO for the
browser test)."""
import json
import os
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import report_test  # noqa: E402
from report_test import Run, assert_figures_readable, report_data  # noqa: E402

SFHOST = SOURCE = OUTPUT = None


def run_and_report(scenario, file=None):
    results = os.path.join(OUTPUT, scenario + "-results")
    out = os.path.join(OUTPUT, scenario)
    shutil.rmtree(out, ignore_errors=True)
    subprocess.run([SFHOST, "run", file or os.path.join(SOURCE, "scenarios", scenario + ".json"),
                    "--output", results, "--quiet"], check=True, capture_output=True)
    done = subprocess.run(["/usr/bin/python3", os.path.join(SOURCE, "tools", "plot_run.py"),
                           results, "--output", out, "--sfhost", SFHOST],
                          capture_output=True, text=True, check=False)
    return results, out, done


class Runs(unittest.TestCase):
    def check_report(self, scenario, stop, changes, counts, file=None):
        """counts: the active stations from the start and after each configuration change."""
        results, out, done = run_and_report(scenario, file)
        self.assertEqual(done.returncode, 0, done.stderr)
        for png in ("station-maps.png", "distributions.png", "shear-bending.png"):
            self.assertTrue(os.path.isfile(os.path.join(out, png)), png)
        _, data = report_data(os.path.join(out, "report.html"))
        run = data["runs"][0]
        self.assertEqual((run["scenario"], run["start"], run["stop"]), (scenario, 0.0, stop))
        # The blocks change configuration at their schedule's times as doubles (133.78 is
        # 133.77999999999997 there); a millisecond tells the changes apart.
        self.assertEqual(len(run["changes"]), len(changes))
        for found, expected in zip(run["changes"], changes):
            self.assertAlmostEqual(found, expected, delta=1e-3)
        self.assertEqual([i["label"].split(",")[0] for i in run["instants"] if i["load"] is None],
                         ["maximum dynamic pressure",
                          "maximum dynamic pressure x total angle of attack"])
        self.assertTrue(run["loads"], "per-station loads reported")
        # Per load, its worst bending and shear in each configuration the run went through.
        for load in run["loads"]:
            worst = sorted(i["label"].split(",")[1].strip() for i in run["instants"]
                           if i["load"] == load["column"] and " bending," in i["label"])
            self.assertEqual(worst, [f"configuration {n}" for n in range(1, len(changes) + 2)])
        for load in run["loads"]:
            for row, t in enumerate(run["time"]):
                expected = counts[sum(1 for c in run["changes"] if c <= t)]
                self.assertEqual(load["active"][row], expected, f"{load['column']} at {t} s")
                self.assertEqual(len(load["values"][row]), expected)
        return results, run

    def test_nominal_flight(self):
        results, run = self.check_report("nominal-flight", 187.49, [69.22, 133.78],
                                         [79, 35, 13])
        with open(os.path.join(results, "signals.json")) as f:
            signals = json.load(f)["signals"]
        totals = {s["name"]: s["column"] for s in signals}
        history = {h["column"]: h["values"][0] for h in run["histories"]}
        # The shear the report draws its figures and envelopes from (the page sums its own; the
        # browser test checks those against the run library).
        diagrams = Run(results)
        diagrams.load_body_loads(SFHOST)
        for load, total in (("normalLoad.stationNormalLoad", "normalLoadTotal"),
                            ("sideLoad.stationSideLoad", "sideLoadTotal")):
            d = next(d for d in diagrams.body_loads["signals"] if d["column"] == load)
            logged = history[totals[total]]
            for row, shear in enumerate(d["shear"]):
                self.assertEqual(shear[-1], logged[row], f"{load} row {row}")
        assert_figures_readable(self, results)

    def test_nominal_flight_logging_its_shear_and_bending(self):
        # The same flight with its shear and bending logged (scenario key bodyLoads): the report
        # takes those, which are the numbers of sfhost body-loads, and shows each load once.
        scenarios = os.path.join(SOURCE, "scenarios")
        with open(os.path.join(scenarios, "nominal-flight.json")) as f:
            scenario = json.load(f)
        scenario["bodyLoads"] = ["normalLoad.y0", "sideLoad.y0", "normalNetLoad.y0",
                                 "sideNetLoad.y0"]
        scenario["signals"]["trajectory"]["file"] = os.path.join(
            scenarios, "nominal-flight-trajectory.csv")
        os.makedirs(OUTPUT, exist_ok=True)
        file = os.path.join(OUTPUT, "nominal-flight-logging-loads.json")
        with open(file, "w") as f:
            json.dump(scenario, f)
        results, run = self.check_report("nominal-flight-logging-loads", 187.49, [69.22, 133.78],
                                         [79, 35, 13], file)
        logged = [l for l in run["loads"] if l["shearColumn"]]
        self.assertEqual([(l["column"], l["shearColumn"], l["bendingColumn"]) for l in logged],
                         [("normalLoad.stationNormalLoad", "normalLoad.shear",
                           "normalLoad.bending"),
                          ("sideLoad.stationSideLoad", "sideLoad.shear", "sideLoad.bending"),
                          ("normalNetLoad.stationNormalLoad", "normalNetLoad.shear",
                           "normalNetLoad.bending"),
                          ("sideNetLoad.stationSideLoad", "sideNetLoad.shear",
                           "sideNetLoad.bending")])
        diagrams = Run(results)
        diagrams.load_body_loads(SFHOST)
        done = subprocess.run([SFHOST, "body-loads", results], capture_output=True, text=True,
                              check=True)
        expected = {s["column"]: s for s in json.loads(done.stdout)["signals"]}
        for d in diagrams.body_loads["signals"]:
            if not d.get("shearColumn"):
                continue
            self.assertEqual([list(r) for r in d["shear"]], expected[d["column"]]["shear"])
            self.assertEqual([list(r) for r in d["bending"]], expected[d["column"]]["bending"])

    def test_constant_mach(self):
        self.check_report("constant-mach", 30.0, [], [79])


if __name__ == "__main__":
    SFHOST, SOURCE, OUTPUT = sys.argv[1:4]
    report_test.SFHOST = SFHOST
    unittest.main(argv=sys.argv[:1], verbosity=2)
