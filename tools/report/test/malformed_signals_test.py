#!/usr/bin/python3
"""tools/plot_run.py on results whose signals.json is malformed, through the real script and the
real sfhost: each form ends in one message naming the file, where in it and what is wrong, with
exit status 2, and never in a traceback.

Usage: malformed_signals_test.py SFHOST"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PLOT_RUN = os.path.join(HERE, "..", "..", "plot_run.py")
sys.path.insert(0, HERE)
import fixture  # noqa: E402

SFHOST = None


def load(signals):
    return next(s for s in signals["signals"] if s["column"] == "mix.stationNormalLoad")


def setter(edit):
    """A case's change to the fixture's signals.json, given as a function of the parsed file."""
    def change(signals):
        edit(signals)
        return signals
    return change


def station_load(key, value):
    return setter(lambda j: load(j).__setitem__(key, value))


def stations(key, value):
    return setter(lambda j: load(j).update(stations={**load(j)["stations"], key: value}))


def top(key, value):
    return setter(lambda j: j.__setitem__(key, value))


def without(key):
    return setter(lambda j: load(j).pop(key))


# (what, the change or the file's text, the message that must appear after the file's name)
CASES = [
    ("not JSON", "{\"signals\": [", "not JSON"),
    ("empty", "", "not JSON"),
    ("an array at the top", "[]", "top level: expected an object"),
    ("a number at the top", "3", "top level: expected an object"),
    ("signals not an array", top("signals", {"a": 1}), "signals: expected an array"),
    ("a signal not an object", top("signals", [7]), "signals[0]: expected an object"),
    ("start not a number", top("start", "zero"), "start: expected a number"),
    ("stop a boolean", top("stop", True), "stop: expected a number"),
    ("scenario a number", top("scenario", 5), "scenario: expected a string"),
    ("events not an array", top("events", "none"), "events: expected an array"),
    ("an event not an object", top("events", [1.0]), "events[0]: expected an object"),
    ("an event's time a string", top("events", [{"time": "2", "instance": "mix", "what": "x"}]),
     "events[0].time: expected a number"),
    ("an event's what a list", top("events", [{"time": 2.0, "instance": "mix", "what": []}]),
     "events[0].what: expected a string"),
    ("no column", without("column"), "signals[7].column: missing"),
    ("column a number", station_load("column", 3), "signals[7].column: expected a string"),
    ("no width", without("width"), "signals[7].width: missing"),
    ("width a string", station_load("width", "4"), "signals[7].width: expected a whole number"),
    ("width zero", station_load("width", 0), "signals[7].width: expected a whole number"),
    ("width a fraction", station_load("width", 2.5), "signals[7].width: expected a whole number"),
    ("unit a number", station_load("unit", 1), "signals[7].unit: expected a string"),
    ("meaning an object", station_load("meaning", {}), "signals[7].meaning: expected a string"),
    ("elements too few", station_load("elements", ["a"]), "signals[7].elements: expected 4"),
    ("elements not text", station_load("elements", [1, 2, 3, 4]),
     "signals[7].elements[0]: expected a string"),
    ("units not a list", station_load("units", "N"), "signals[7].units: expected 4"),
    ("stations a list", station_load("stations", [0.5]),
     "signals[7].stations: expected an object"),
    ("no coordinates", stations("coordinates", None),
     "signals[7].stations.coordinates: expected 4"),
    ("coordinates too few", stations("coordinates", [0.5, 1.5]),
     "signals[7].stations.coordinates: expected 4"),
    ("a coordinate a string", stations("coordinates", [0.5, "1.5", 3.0, 5.0]),
     "signals[7].stations.coordinates[1]: expected a number"),
    ("coordinates out of order", stations("coordinates", [0.5, 3.0, 1.5, 5.0]),
     "signals[7].stations.coordinates[2]: the station coordinates must increase strictly"),
    ("two stations at one place", stations("coordinates", [0.5, 1.5, 1.5, 5.0]),
     "signals[7].stations.coordinates[2]: the station coordinates must increase strictly"),
    ("activeCounts an object", stations("activeCounts", {"from": 0}),
     "signals[7].stations.activeCounts: expected an array"),
    ("an active count without from", stations("activeCounts", [{"count": 2}]),
     "signals[7].stations.activeCounts[0].from: missing"),
    ("an active count beyond the stations", stations("activeCounts", [{"from": 0.0, "count": 9}]),
     "signals[7].stations.activeCounts[0].count: expected a whole number from 0 to 4"),
    ("derived a string", station_load("derived", "shear"),
     "signals[7].derived: expected an object"),
    ("derived of no quantity", station_load("derived", {"quantity": "torque", "load": "x"}),
     "signals[7].derived.quantity: expected \"shear\" or \"bending\""),
]


class MalformedSignalsJson(unittest.TestCase):
    def test_each_form_is_one_message_with_exit_status_two(self):
        with tempfile.TemporaryDirectory() as tmp:
            for what, change, message in CASES:
                with self.subTest(what):
                    results = fixture.write(os.path.join(tmp, "results"))
                    path = os.path.join(results, "signals.json")
                    if isinstance(change, str):
                        text = change
                    else:
                        with open(path, encoding="utf-8") as f:
                            text = json.dumps(change(json.load(f)))
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(text)
                    done = subprocess.run(
                        ["/usr/bin/python3", PLOT_RUN, results, "--output",
                         os.path.join(tmp, "out"), "--sfhost", SFHOST, "--no-png"],
                        capture_output=True, text=True, check=False)
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assertNotIn("Traceback", done.stderr)
                    self.assertEqual(done.stderr.count("\n"), 1, done.stderr)
                    self.assertIn(f"plot_run.py: {path}: {message}", done.stderr)


if __name__ == "__main__":
    SFHOST = sys.argv.pop(1)
    unittest.main()
