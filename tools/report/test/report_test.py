#!/usr/bin/python3
"""tools/plot_run.py on a small hand-written results directory, through the real sfhost: the
files it writes, the instants it finds, the stations it shows at each time, shear and bending
exactly as the run library gives them, a page that needs no network, runs and a campaign's
envelopes overlaid, and the messages for results it cannot report.

Usage: report_test.py SFHOST OUTPUT_DIR   (the report stays in OUTPUT_DIR/fixture for the
browser test)."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PLOT_RUN = os.path.join(HERE, "..", "..", "plot_run.py")
sys.path.insert(0, HERE)
import fixture  # noqa: E402

SFHOST = OUTPUT = None


def plot_run(*args):
    return subprocess.run(["/usr/bin/python3", PLOT_RUN, *args, "--sfhost", SFHOST],
                          capture_output=True, text=True, check=False)


def report_data(path):
    with open(path, encoding="utf-8") as f:
        page = f.read()
    data = re.search(r'<script id="report-data" type="application/json">(.*?)</script>', page,
                     re.S).group(1)
    return page, json.loads(data.replace("<\\/", "</"))


class Report(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = os.path.join(OUTPUT, "fixture")
        for stale in ("fixture", "fixture-results", "fixture-campaign"):
            shutil.rmtree(os.path.join(OUTPUT, stale), ignore_errors=True)
        cls.results = fixture.write(os.path.join(OUTPUT, "fixture-results"))
        campaign = fixture.write_campaign(os.path.join(OUTPUT, "fixture-campaign"))
        cls.done = plot_run(cls.results, "--output", cls.out, "--time", "1.0", "--campaign",
                            campaign)
        cls.page, cls.data = report_data(os.path.join(cls.out, "report.html"))
        cls.first = cls.data["runs"][0]

    def test_writes_every_plot_and_the_report(self):
        self.assertEqual(self.done.returncode, 0, self.done.stderr)
        written = sorted(os.listdir(self.out))
        self.assertEqual(written, ["distributions.png", "history-aero.png", "history-air.png",
                                   "history-qbar.png", "report.html", "shear-bending.png",
                                   "station-maps.png"])

    def test_instants_are_the_times_asked_and_those_found_in_the_results(self):
        rows = {i["label"]: fixture.TIMES[i["row"]] for i in self.first["instants"]}
        self.assertEqual(rows, {
            "t = 1.00 s": 1.0,
            "maximum dynamic pressure, t = 2.00 s": 2.0,
            "maximum dynamic pressure x total angle of attack, t = 2.50 s": 2.5})

    def test_time_span_and_configuration_changes_come_from_the_results(self):
        self.assertEqual((self.first["start"], self.first["stop"]), (0.0, 4.0))
        self.assertEqual(self.first["changes"], [fixture.CHANGE])
        self.assertEqual(self.first["crossings"], [{"time": 1.25, "instance": "air"}])
        self.assertEqual(self.first["time"], fixture.TIMES, "both rows at the crossing are kept")

    def test_loads_only_over_the_active_stations_with_the_run_library_shear_and_bending(self):
        [load] = self.first["loads"]  # the coefficients have no shear
        self.assertEqual(load["column"], "mix.stationNormalLoad")
        self.assertEqual((load["shearUnit"], load["bendingUnit"]), ("N", "N m"))
        self.assertEqual(load["active"], [4 if t < fixture.CHANGE else 2 for t in fixture.TIMES])
        for row, t in enumerate(fixture.TIMES):
            self.assertEqual(load["values"][row], fixture.loads(t)[:load["active"][row]])
        library = json.loads(subprocess.run([SFHOST, "body-loads", self.results],
                                            capture_output=True, text=True,
                                            check=True).stdout)["signals"][0]
        self.assertEqual(load["shear"], library["shear"])
        self.assertEqual(load["bending"], library["bending"])

    def test_page_needs_no_network(self):
        self.assertIsNone(re.search(r"<(script|link|img)[^>]*(src|href)=", self.page))
        self.assertIn("uPlot", self.page)
        for section in ("Run summary", "Statistics", "Zero crossings located"):
            self.assertIn(f"<h2>{section}</h2>", self.page)

    def test_several_runs_overlaid(self):
        with tempfile.TemporaryDirectory() as tmp:
            shorter = fixture.write(os.path.join(tmp, "short"), scenario="shorter", stop=3.0)
            done = plot_run(self.results, shorter, "--output", os.path.join(tmp, "out"),
                            "--no-png")
            self.assertEqual(done.returncode, 0, done.stderr)
            _, data = report_data(os.path.join(tmp, "out", "report.html"))
            self.assertEqual([r["scenario"] for r in data["runs"]], ["fixture", "shorter"])
            self.assertEqual(data["runs"][1]["stop"], 3.0)

    def test_campaign_envelopes_drawn_with_the_loads(self):
        envelopes = {e["column"]: e for e in self.data["envelopes"]}
        self.assertEqual(sorted(envelopes), ["mix.bending", "mix.stationNormalLoad"])
        envelope, bending = envelopes["mix.stationNormalLoad"], envelopes["mix.bending"]
        self.assertEqual((envelope["column"], envelope["cases"]), ("mix.stationNormalLoad", 3))
        self.assertEqual(envelope["min"], [-20000.0, -15000.0, -10000.0, -5000.0])
        # The envelope of a logged bending goes with the bending of its load.
        self.assertEqual(bending["column"], self.first["loads"][0]["bendingColumn"])
        self.assertEqual(bending["max"], [0.0, 0.0, 0.0, None])

    def test_logged_shear_and_bending_are_those_of_their_load_shown_once(self):
        [load] = self.first["loads"]
        self.assertEqual((load["shearColumn"], load["bendingColumn"]), ("mix.shear", "mix.bending"))
        for row, t in enumerate(fixture.TIMES):
            shear, bending = fixture.diagram(t)
            n = load["active"][row]
            self.assertEqual((load["shear"][row], load["bending"][row]), (shear[:n], bending[:n]))
        self.assertNotIn("mix.shear", [h["column"] for h in self.first["histories"]])

    def test_results_without_signals_json_are_read_from_the_csv_header(self):
        with tempfile.TemporaryDirectory() as tmp:
            old = fixture.write(os.path.join(tmp, "old"))
            os.remove(os.path.join(old, "signals.json"))
            done = plot_run(old, "--output", os.path.join(tmp, "out"))
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertIn("signals.json: not found; signals taken from the header", done.stderr)
            _, data = report_data(os.path.join(tmp, "out", "report.html"))
            forces = [h for h in data["runs"][0]["histories"] if h["column"] == "aero.force"]
            self.assertEqual([(h["unit"], h["elements"]) for h in forces],
                             [("N", ["axial", "side", "normal"])])

    def test_results_it_cannot_report_are_named(self):
        with tempfile.TemporaryDirectory() as tmp:
            cases = [
                ([tmp], "outputs.csv: not found"),
                ([self.results, "--time", "9"], "--time 9 is outside the run (0 to 4 s)"),
            ]
            for args, message in cases:
                with self.subTest(message=message):
                    done = plot_run(*args, "--output", os.path.join(tmp, "out"))
                    self.assertNotEqual(done.returncode, 0)
                    self.assertIn(message, done.stderr)


if __name__ == "__main__":
    SFHOST, OUTPUT = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
