#!/usr/bin/python3
"""tools/plot_run.py on a small hand-written results directory, through the real sfhost: the
files it writes, the instants it finds, the stations it shows at each time, shear and bending
exactly as the run library gives them, a page that needs no network, runs and a campaign's
envelopes overlaid, and the messages for results it cannot report.

Usage: report_test.py SFHOST OUTPUT_DIR   (the report stays in OUTPUT_DIR/fixture for the
browser test)."""
import json
import math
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
import figure_layout  # noqa: E402
import fixture  # noqa: E402

sys.path.insert(0, os.path.join(HERE, "..", ".."))
import plot_run as plot_run_tool  # noqa: E402
from report import plots, units  # noqa: E402
from report.naming import words_and_formula  # noqa: E402
from report.results import Run  # noqa: E402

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
                                   "history-qbar.png", "history-relief.png",
                                   "history-trajectory.png", "report.html", "shear-bending.png",
                                   "station-maps.png"])

    def test_instants_are_the_times_asked_and_those_found_in_the_results(self):
        rows = {i["label"]: fixture.TIMES[i["row"]] for i in self.first["instants"]
                if i["load"] is None}
        self.assertEqual(rows, {
            "t = 1.00 s": 1.0,
            "maximum dynamic pressure, t = 2.00 s": 2.0,
            "maximum dynamic pressure x total angle of attack, t = 2.50 s": 2.5})

    def test_worst_bending_and_shear_of_each_load_in_each_configuration(self):
        # Worked out here from the fixture's loads: per configuration (before and after the
        # change), the time whose bending (shear) is largest in magnitude at any active station.
        expected = {}
        for column, name, load in (("mix.stationNormalLoad", "mix", fixture.loads),
                                   ("side.stationSideLoad", "side", fixture.side_loads)):
            for configuration, times in ((1, [t for t in fixture.TIMES if t < fixture.CHANGE]),
                                         (2, [t for t in fixture.TIMES if t >= fixture.CHANGE])):
                for what, part in (("bending", 1), ("shear", 0)):
                    worst = max(times, key=lambda t: max(
                        abs(v) for v in fixture.diagram(t, load(t))[part] if v == v))
                    expected[f"worst {name} {what}, configuration {configuration}, "
                             f"{worst:.2f} s"] = (worst, column)
        found = {i["label"]: (fixture.TIMES[i["row"]], i["load"]) for i in self.first["instants"]
                 if i["load"] is not None}
        self.assertEqual(found, expected)
        # The side load's bending peaks where its sine does, and after the change at 3.0 s.
        self.assertIn("worst side bending, configuration 1, 1.00 s", found)
        self.assertIn("worst side bending, configuration 2, 3.00 s", found)

    def test_time_span_and_configuration_changes_come_from_the_results(self):
        self.assertEqual((self.first["start"], self.first["stop"]), (0.0, 4.0))
        self.assertEqual(self.first["changes"], [fixture.CHANGE])
        self.assertEqual(self.first["crossings"], [{"time": t, "instance": "air"}
                                                   for t, _, _ in fixture.CROSSINGS])
        self.assertEqual(self.first["time"], fixture.TIMES, "both rows at the crossing are kept")

    def test_loads_only_over_the_active_stations_without_their_shear_and_bending(self):
        # The page sums shear and bending itself (the browser test checks them against the run
        # library); the data carries the loads at the active stations alone.
        self.assertEqual([l["column"] for l in self.first["loads"]],
                         ["mix.stationNormalLoad", "side.stationSideLoad"])  # m2 have no shear
        for load, values in zip(self.first["loads"], (fixture.loads, fixture.side_loads)):
            self.assertEqual(load["active"],
                             [4 if t < fixture.CHANGE else 2 for t in fixture.TIMES])
            self.assertEqual(load["coordinates"], fixture.COORDINATES)
            for row, t in enumerate(fixture.TIMES):
                self.assertEqual(load["values"][row], values(t)[:load["active"][row]])
            self.assertNotIn("shear", load)
            self.assertNotIn("bending", load)

    def test_envelope_over_the_run_per_station_with_the_time_that_set_it(self):
        for load, values in zip(self.first["loads"], (fixture.loads, fixture.side_loads)):
            for part, pick in (("values", lambda t: values(t)),
                               ("shear", lambda t: fixture.diagram(t, values(t))[0]),
                               ("bending", lambda t: fixture.diagram(t, values(t))[1])):
                envelope = load["envelope"][part]
                for k in range(4):
                    samples = [(pick(t)[k], t) for t in fixture.TIMES
                               if k < (4 if t < fixture.CHANGE else 2)]
                    high = max(v for v, _ in samples)
                    low = min(v for v, _ in samples)
                    with self.subTest(load=load["column"], part=part, station=k):
                        self.assertEqual(envelope["max"][k], high)
                        self.assertEqual(envelope["min"][k], low)
                        self.assertEqual(envelope["maxTime"][k],
                                         next(t for v, t in samples if v == high))
                        self.assertEqual(envelope["minTime"][k],
                                         next(t for v, t in samples if v == low))
        # Stations 2 and 3 are active only before the change: their times are before 2.0 s.
        side = self.first["loads"][1]["envelope"]["bending"]
        self.assertTrue(all(t < fixture.CHANGE for t in side["maxTime"][2:] + side["minTime"][2:]))
        self.assertIn("<h2>Envelope over the run</h2>", self.page)

    def test_display_units_chosen_for_a_person(self):
        display = {h["column"]: (h["display"]["shown"], h["display"]["per"])
                   for h in self.first["histories"]}
        self.assertEqual(display, {
            "qbar.dynamicPressure": ("kPa", 1000.0),     # 5 kPa at most
            "air.angleOfAttack": ("deg", math.pi / 180.0),
            "air.sideslipAngle": ("deg", math.pi / 180.0),
            "aero.force": ("kN", 1000.0),                # 5000 N axial
            "aero.moment": ("MN m", 1.0e6),              # -40,000,000 N m at the end
            "relief.mass": ("kg", 1.0),
            "trajectory.altitude": ("km", 1000.0),       # 30,000 m
        })
        [load, side] = self.first["loads"]
        self.assertEqual({part: d["shown"] for part, d in load["display"].items()},
                         {"values": "kN", "shear": "kN", "bending": "kN m"})
        self.assertEqual({part: d["shown"] for part, d in side["display"].items()},
                         {"values": "N", "shear": "kN", "bending": "kN m"})

    def test_titles_are_meanings_or_names_the_formula_aside(self):
        titles = {h["column"]: (h["title"], h["note"], h["formula"], h["block"])
                  for h in self.first["histories"]}
        self.assertEqual(titles["qbar.dynamicPressure"],
                         ("dynamic pressure", "", "(0.5 * density * speed) * speed", "qbar_sf"))
        self.assertEqual(titles["air.sideslipAngle"],
                         ("sideslip angle", "", "atan(v / sqrt(u^2 + w^2))", "airdata_sf"))
        self.assertEqual(titles["aero.force"], ("whole-vehicle force", "", "", "lumped_sf"))
        self.assertEqual(titles["relief.mass"],
                         ("vehicle mass", "", "sum(m)", "inertiaRelief"))
        self.assertEqual(titles["trajectory.altitude"][:2], ("altitude", "external signal column"))
        side = self.first["loads"][1]
        self.assertEqual((side["title"], side["formula"], side["name"]),
                         ("side load on each station", "-1.0 * ((a + b + d) * c + e)", "side"))
        for h in self.first["histories"]:
            self.assertNotRegex(h["title"], r"[*/^(]", h["column"])

    def test_crossings_by_name_with_times_that_tell_neighbours_apart(self):
        table = self.page[self.page.index("<h2>Zero crossings located</h2>"):]
        table = table[:table.index("</table>")]
        head = re.findall(r"<th>(.*?)</th>", table)
        rows = [re.findall(r"<td>(.*?)</td>", r) for r in re.findall(r"<tr>(.*?)</tr>", table)]
        self.assertEqual(head, ["time [s]", "instance", "block", "signal", "direction"])
        self.assertEqual([r for r in rows if r], [
            ["1.2500000", "air", "airdata_sf", "crossing signal 1", "rising"],
            ["1.2500004", "air", "airdata_sf", "crossing signal 0", "falling"],
            ["1.2500004", "air", "airdata_sf", "crossing signal 2", "falling"],
            ["3.500", "air", "airdata_sf", "crossing signal 1", "falling"]])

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

    def test_logged_shear_and_bending_go_with_their_load_shown_once(self):
        [load, side] = self.first["loads"]
        self.assertEqual((load["shearColumn"], load["bendingColumn"]), ("mix.shear", "mix.bending"))
        self.assertEqual((side["shearColumn"], side["bendingColumn"]), (None, None))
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
            self.assertEqual([(h["display"]["unit"], h["elements"]) for h in forces],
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


def assert_figures_readable(test, results, times=()):
    """Every figure the report makes of `results`, drawn: no title, axis label or tick label
    overprints another."""
    run = Run(results)
    run.load_body_loads(SFHOST)
    names = []
    for name, fig in plots.report_figures(run, plot_run_tool.instants(run, list(times))):
        names.append(name)
        with test.subTest(figure=name):
            test.assertEqual(figure_layout.overlaps(fig), [])
        plots.plt.close(fig)
    return names


class Figures(unittest.TestCase):
    def test_no_text_of_a_figure_overprints_another(self):
        with tempfile.TemporaryDirectory() as tmp:
            results = fixture.write(os.path.join(tmp, "results"))
            names = assert_figures_readable(self, results, [1.0])
        self.assertEqual(sorted(names), ["distributions.png", "history-aero.png",
                                         "history-air.png", "history-qbar.png",
                                         "history-relief.png", "history-trajectory.png",
                                         "shear-bending.png", "station-maps.png"])


class Units(unittest.TestCase):
    def test_display_units(self):
        cases = [  # unit, largest magnitude, shown unit, SI per shown unit
            ("N m", -4.0e7, "MN m", 1.0e6), ("N m", 999.0, "N m", 1.0), ("N", 1000.0, "kN", 1e3),
            ("N", 3.5e9, "GN", 1.0e9), ("Pa", 35000.0, "kPa", 1e3), ("Pa rad", 2e4, "kPa rad", 1e3),
            ("m", 30000.0, "km", 1e3), ("m", 5.0e9, "km", 1e3), ("m", 17.0, "m", 1.0),
            ("rad", 0.01, "deg", math.pi / 180.0), ("rad/s", 2.0, "deg/s", math.pi / 180.0),
            ("m/s", 5000.0, "m/s", 1.0), ("m2", 1.0e4, "m2", 1.0), ("", 1.0e6, "", 1.0),
            ("kg", 1.0e5, "kg", 1.0)]
        for unit, peak, shown, per in cases:
            with self.subTest(unit=unit, peak=peak):
                d = units.display_unit(unit, [0.0, peak, float("nan")])
                self.assertEqual((d.shown, d.per), (shown, per))
        self.assertEqual(units.display_unit("N m", [-4.0e7])([-4.0e7]).tolist(), [-40.0])

    def test_meanings_split_into_words_and_formula(self):
        cases = [
            ("(0.5 * density * speed) * speed", ("", "(0.5 * density * speed) * speed")),
            ("engine force along body z, base force z + T * q1",
             ("engine force along body z", "base force z + T * q1")),
            ("engine force along body x, T", ("engine force along body x", "T")),
            ("aerodynamic force in body axes (x, y, z)",
             ("aerodynamic force in body axes (x, y, z)", "")),
            ("-1.0 times the moment of input 1", ("", "-1.0 times the moment of input 1")),
            ("atan(w / u), or 0.0 while abs(u) < 1e-5 m/s",
             ("", "atan(w / u), or 0.0 while abs(u) < 1e-5 m/s")),
            ("", ("", ""))]
        for meaning, expected in cases:
            with self.subTest(meaning=meaning):
                self.assertEqual(words_and_formula(meaning), expected)


if __name__ == "__main__":
    SFHOST, OUTPUT = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
