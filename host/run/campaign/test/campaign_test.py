#!/usr/bin/python3
"""sfhost campaign through the real program: the same bits on one worker and on several, a case
run alone, a campaign killed and started again, slices merged, failed cases recorded, bad
campaign files refused.

The campaigns fly the first 40 s of the nominal flight (cases of some 400 major steps) so that
the suite stays quick; the full-length figures are the benchmark's.
"""
import json
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import h5py
import numpy as np

SFHOST = os.environ["AEROLOADS_SFHOST"]
SOURCE = pathlib.Path(os.environ["AEROLOADS_SOURCE_DIR"])
SCENARIOS = SOURCE / "scenarios"
PLUGINS = pathlib.Path(os.environ["AEROLOADS_PLUGIN_DIR"])


def sfhost(*args, check=True):
    r = subprocess.run([SFHOST, *map(str, args)], capture_output=True, text=True)
    if check and r.returncode != 0:
        raise AssertionError(f"sfhost {' '.join(map(str, args))}: exit {r.returncode}\n{r.stderr}")
    return r


def datasets(path):
    """Every dataset of an HDF5 file as name -> (dtype, raw bytes or list of strings)."""
    out = {}
    with h5py.File(path, "r") as f:
        def visit(name, obj):
            if isinstance(obj, h5py.Dataset):
                x = obj[()]
                out[name] = list(x) if x.dtype.kind == "O" else (x.dtype.str, x.tobytes())
        f.visititems(visit)
    return out


class CampaignFiles:
    """A temporary directory with a short base flight and a campaign over it."""

    def __init__(self, cases=24, stop=40.0, scenario_changes=None, **changes):
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="aeroloads-campaign-"))
        scenario = json.loads((SCENARIOS / "nominal-flight.json").read_text())
        scenario.update(scenario_changes or {})
        scenario["time"]["stop"] = stop
        scenario["solver"]["hitTimes"] = [t for t in scenario["solver"]["hitTimes"] if t < stop]
        scenario["signals"]["trajectory"]["file"] = str(SCENARIOS / "nominal-flight-trajectory.csv")
        (self.dir / "short-flight.json").write_text(json.dumps(scenario))
        campaign = json.loads((SCENARIOS / "nominal-flight-campaign.json").read_text())
        campaign["scenario"] = "short-flight.json"
        campaign["cases"] = cases
        campaign["histories"] = ["qbar.y0", "aero.y1"]
        campaign.update(changes)
        self.campaign = self.dir / "campaign.json"
        self.campaign.write_text(json.dumps(campaign))

    def run(self, out, *args, check=True):
        return sfhost("campaign", self.campaign, "--output", self.dir / out, "--quiet", *args,
                      check=check)

    def h5(self, out):
        return self.dir / out / "campaign.h5"


def without_wall_times(d):
    return {k: v for k, v in d.items() if k != "cases/wallTime"}


class SameBitsEverywhere(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.files = CampaignFiles()
        cls.files.run("one", "-j", "1")
        cls.files.run("four", "-j", "4")
        cls.one = datasets(cls.files.h5("one"))

    def test_one_worker_and_four_store_the_same_bits(self):
        four = datasets(self.files.h5("four"))
        self.assertEqual(sorted(self.one), sorted(four))
        for name in without_wall_times(self.one):
            self.assertEqual(self.one[name], four[name], name)

    def test_the_store_holds_what_sizing_needs(self):
        with h5py.File(self.files.h5("one"), "r") as f:
            self.assertEqual(list(f["cases/case"][()]), list(range(24)))
            self.assertEqual(set(f["cases/status"].asstr()[()]), {"ok"})
            self.assertEqual(sorted(f["cases/parameters"]),
                             ["angleOfAttack", "density", "ignitionDelay", "mach", "thrust"])
            q = f["peaks/maxDynamicPressure"]
            self.assertTrue(np.all(q["value"][()] > 0.0))
            self.assertTrue(np.all((q["time"][()] >= 0.0) & (q["time"][()] <= 40.0)))
            self.assertAlmostEqual(q.attrs["mean"], np.mean(q["value"][()]), delta=1e-9 * q.attrs["mean"])
            self.assertEqual(q.attrs["casesNeeded"], 852)
            self.assertTrue(np.isnan(q.attrs["bound"]))  # 24 cases give no 99.73/90 bound
            self.assertIn("aero.y1[2].max", f["peaks"])
            env = f["envelopes/normalLoad.y0"]
            self.assertEqual(env["max"].shape, (79,))
            self.assertEqual(env.attrs["unit"], "N")
            self.assertEqual(env["stationCoordinates"][0], 0.1093625)
            self.assertEqual(env["stationCoordinates"].shape, (79,))
            self.assertTrue(np.all(env["min"][()] <= env["max"][()]))
            self.assertTrue(np.all((env["maxCase"][()] >= 0) & (env["maxCase"][()] < 24)))
            # A case's history is the run itself: its largest dynamic pressure is the peak.
            history = f["histories/case_000005/qbar.y0"][()]
            self.assertEqual(history.max(), q["value"][5])
            self.assertEqual(f["histories/case_000005/time"][()][np.argmax(history)], q["time"][5])
            self.assertEqual(f["histories/nominal/aero.y1"].shape[1], 3)

    def test_a_case_run_alone_gives_its_stored_values(self):
        self.files.run("alone", "--cases", "13:14", "-j", "1")
        alone = datasets(self.files.h5("alone"))
        with h5py.File(self.files.h5("alone"), "r") as a, h5py.File(self.files.h5("one"), "r") as f:
            self.assertEqual(list(a["cases/case"][()]), [13])
            for name in f["cases/parameters"]:
                self.assertEqual(a["cases/parameters"][name][0].tobytes(),
                                 f["cases/parameters"][name][13].tobytes(), name)
            for name in f["peaks"]:
                for what in ("value", "time"):
                    self.assertEqual(a["peaks"][name][what][0].tobytes(),
                                     f["peaks"][name][what][13].tobytes(), name)
        for name in ("histories/case_000013/time", "histories/case_000013/aero.y1"):
            self.assertEqual(alone[name], self.one[name], name)

    def test_the_plots_are_drawn_from_the_file(self):
        out = self.files.dir / "plots"
        r = subprocess.run(["/usr/bin/python3", SOURCE / "tools" / "plot_campaign.py",
                            self.files.dir / "one", out], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        for name in ("envelope_normalLoad.y0.png", "envelope_sideLoad.y0.png", "peaks.png"):
            self.assertEqual((out / name).read_bytes()[:8], b"\x89PNG\r\n\x1a\n", name)

    def test_slices_merged_equal_the_whole(self):
        self.files.run("slice-a", "--cases", "0:10", "-j", "2")
        self.files.run("slice-b", "--cases", "10:24", "-j", "3")
        r = sfhost("campaign", self.files.campaign, "--merge", self.files.dir / "slice-a",
                   self.files.dir / "slice-b", "--output", self.files.dir / "merged")
        self.assertIn("24 cases merged", r.stdout)
        merged = datasets(self.files.h5("merged"))
        for name in without_wall_times(self.one):
            self.assertEqual(self.one[name], merged[name], name)


class KilledAndStartedAgain(unittest.TestCase):
    def test_a_killed_campaign_completes_with_the_uninterrupted_results(self):
        files = CampaignFiles(cases=40)
        files.run("whole", "-j", "2")
        journal = files.dir / "killed" / "cases.journal"
        p = subprocess.Popen([SFHOST, "campaign", files.campaign, "--output", files.dir / "killed",
                              "-j", "2", "--quiet"], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        # Kill it once a few cases are stored, while others are in flight.
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if journal.exists() and journal.stat().st_size > 200_000:
                break
            time.sleep(0.01)
        p.send_signal(signal.SIGKILL)
        p.wait()
        self.assertFalse(files.h5("killed").exists())
        r = files.run("killed", "-j", "3")
        stored_before = int(r.stdout.split(" stored before")[0].split()[-1])
        self.assertGreater(stored_before, 0, r.stdout)
        self.assertLess(stored_before, 40, r.stdout)
        whole = datasets(files.h5("whole"))
        again = datasets(files.h5("killed"))
        for name in without_wall_times(whole):
            self.assertEqual(whole[name], again[name], name)

    def test_sigterm_stops_handing_out_cases_and_keeps_those_running(self):
        files = CampaignFiles(cases=60)
        journal = files.dir / "stopped" / "cases.journal"
        p = subprocess.Popen([SFHOST, "campaign", files.campaign, "--output", files.dir / "stopped",
                              "-j", "2", "--quiet"], stdout=subprocess.PIPE, text=True,
                             start_new_session=True)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and not (journal.exists() and
                                                    journal.stat().st_size > 100_000):
            time.sleep(0.01)
        os.killpg(p.pid, signal.SIGTERM)  # as a batch scheduler signals the job's processes
        out, _ = p.communicate()
        self.assertEqual(p.returncode, 143, out)
        self.assertIn("interrupted: the finished cases are stored", out)
        self.assertIn("(0 failed)", out)  # no worker was taken down with its case
        r = files.run("stopped", "-j", "2")
        self.assertIn("(0 failed)", r.stdout)
        with h5py.File(files.h5("stopped"), "r") as f:
            self.assertEqual(list(f["cases/case"][()]), list(range(60)))

    def test_a_torn_last_record_is_dropped_and_run_again(self):
        files = CampaignFiles(cases=6)
        files.run("whole", "-j", "2")
        journal = files.dir / "whole" / "cases.journal"
        size = journal.stat().st_size
        with open(journal, "r+b") as f:
            f.truncate(size - 100)  # the last case cut short, as a kill mid-write leaves it
        r = files.run("whole", "-j", "1")
        self.assertIn("1 cases run", r.stdout)
        self.assertEqual(journal.stat().st_size, size)


class FailedCases(unittest.TestCase):
    def test_a_chattering_case_is_recorded_and_the_others_run(self):
        d = pathlib.Path(tempfile.mkdtemp(prefix="aeroloads-campaign-"))
        # u = +1 and -1 by turns every 2 microseconds from 1 s, in steps as short: its crossings
        # pile up, more of them than the limit, unless the gust's scale is 0.
        rows = "".join(f"{repr(1.0 + 2e-6 * k)},{1 if k % 2 == 0 else -1}\n" for k in range(40))
        (d / "wind.csv").write_text("time,u\n0,1\n" + rows + "2,1\n")
        (d / "s.json").write_text(json.dumps({
            "time": {"start": 0.99998, "stop": 1.0001},
            "solver": {"maxStep": 2e-6, "maxConsecutiveZeroCrossings": 4},
            "signals": {"wind": {"file": "wind.csv"}},
            "instances": {
                "air": {"plugin": "airdata_sf", "inputs": ["wind.u", 0.0, 0.5]},
                "qbar": {"plugin": "qbar_sf", "inputs": [1.2, "air.y0", 0.5, "air.y1", "air.y2",
                                                         0.0, 0.0, 0.0]}}}))
        (d / "c.json").write_text(json.dumps({
            "scenario": "s.json", "cases": 4, "seed": 1,
            "parameters": {"gust": {"list": [1.0, 0.0], "scale": "wind.u"}},
            "peaks": {"dynamicPressure": "qbar.y0",
                      "totalAngleOfAttack": {"angleOfAttack": "air.y1", "sideslip": "air.y2"}}}))
        r = sfhost("campaign", d / "c.json", "--output", d / "out", "-j", "2", "--quiet")
        self.assertIn("4 cases stored, 2 failed", r.stdout)
        with h5py.File(d / "out" / "campaign.h5", "r") as f:
            self.assertEqual(list(f["cases/status"].asstr()[()]), ["failed", "ok", "failed", "ok"])
            message = f["cases/message"].asstr()[0]
            self.assertIn("air (airdata_sf) zero-crossing signal", message)
            self.assertIn(" chatters: 5 zero crossings", message)
            self.assertEqual(f["cases/message"].asstr()[1], "")
            self.assertEqual(list(f["cases/parameters/gust"][()]), [1.0, 0.0, 1.0, 0.0])
            value = f["peaks/maxDynamicPressure/value"][()]
            self.assertTrue(np.isnan(value[0]) and not np.isnan(value[1]))
            self.assertEqual(f["peaks/maxDynamicPressure"].attrs["count"], 2)


class LibraryBlocks(unittest.TestCase):
    def test_peaks_of_library_blocks_beside_a_plug_in(self):
        d = pathlib.Path(tempfile.mkdtemp(prefix="aeroloads-campaign-"))
        self.addCleanup(shutil.rmtree, d, ignore_errors=True)
        (d / "t.csv").write_text("time,speed,alpha\n0,100,0.01\n2,300,0.02\n")
        (d / "s.json").write_text(json.dumps({
            "time": {"start": 0, "stop": 2}, "solver": {"maxStep": 0.5},
            "signals": {"traj": {"file": "t.csv"}},
            "instances": {
                "g": {"library": "gain", "parameters": {"gain": 2, "unit": "Pa", "inputUnit": "Pa"},
                      "inputs": ["q.dynamicPressure"]},
                "f": {"library": "product",
                      "parameters": {"width": 3, "inputWidths": [1, 3], "unit": "N"},
                      "inputs": ["g.y", [1, 2, 3]]},
                "q": {"plugin": "qbar_sf",
                      "inputs": [1.2, "traj.speed", "traj.alpha", 0, 0, 0, 0, 0]}}}))
        (d / "c.json").write_text(json.dumps({
            "scenario": "s.json", "cases": 4, "seed": 1,
            "parameters": {"speed": {"uniform": {"low": 0.9, "high": 1.1}, "scale": "traj.speed"}},
            "peaks": {"dynamicPressure": "g.y",
                      "totalAngleOfAttack": {"angleOfAttack": "q.y2", "sideslip": "q.y4"},
                      "forces": ["f.y"]}}))
        r = sfhost("campaign", d / "c.json", "--output", d / "out", "-j", "2", "--quiet")
        self.assertIn("4 cases stored, 0 failed", r.stdout)
        with h5py.File(d / "out" / "campaign.h5", "r") as f:
            scale = f["cases/parameters/speed"][()]
            # The largest speed is the last, 300 m/s scaled; qbar_sf's (0.5 rho V) V, then gain 2.
            speed = 300.0 * scale
            q = 2.0 * ((0.5 * 1.2 * speed) * speed)
            np.testing.assert_array_equal(f["peaks/maxDynamicPressure/value"][()], q)
            np.testing.assert_array_equal(f["peaks/f.y[2].max/value"][()], q * 3.0)


class LoggedShearAndBending(unittest.TestCase):
    def test_an_envelope_of_bending_is_that_of_the_runs_own_bending(self):
        # The base flight logs shear and bending (scenario key bodyLoads) and runs past the first
        # configuration change; the campaign envelopes the normal bending alone.
        files = CampaignFiles(cases=3, stop=80.0,
                              scenario_changes={"bodyLoads": ["normalLoad.y0", "sideLoad.y0"]},
                              envelopes=["normalLoad.y0", "normalLoad.bending"])
        self.addCleanup(shutil.rmtree, files.dir, ignore_errors=True)
        files.run("out", "-j", "1")
        sfhost("run", files.dir / "short-flight.json", "--output", files.dir / "run", "--quiet")
        with open(files.dir / "run" / "outputs.csv") as f:
            header = f.readline().rstrip("\n").split(",")
            rows = np.array([[float(x) for x in line.split(",")] for line in f])
        first = header.index("normalLoad.bending[0] [N m]")
        major = rows[rows[:, -1] == 0]  # the campaign observes major steps
        with h5py.File(files.h5("out"), "r") as f:
            self.assertEqual(sorted(f["envelopes"]), ["normalLoad.bending", "normalLoad.y0"])
            env = f["envelopes/normalLoad.bending"]
            self.assertEqual(env.attrs["unit"], "N m")
            self.assertIn("bending moment along the body", env.attrs["meaning"])
            np.testing.assert_array_equal(env["stationCoordinates"][()],
                                          f["envelopes/normalLoad.y0/stationCoordinates"][()])
            # The stations off the body after the change are NaN there, and no envelope value.
            np.testing.assert_array_equal(env["nominalMax"][()],
                                          np.nanmax(major[:, first:first + 79], axis=0))
            self.assertEqual(set(f["cases/status"].asstr()[()]), {"ok"})


class BadCampaigns(unittest.TestCase):
    CASES = [
        ({"cases": 0}, "cases: expected a whole number of cases from 1 to 2^40"),
        ({"seed": -1}, "seed: expected a whole number from 0 to 2^64 - 1"),
        ({"parameters": {"m": {"normal": {"mean": 1, "standardDeviation": 1}}}},
         "parameters.m: missing way to apply the value (one of scale, offset, shift, constant, "
         "signalFile, parameter)"),
        ({"parameters": {"m": {"scale": "trajectory.mach"}}},
         "parameters.m: missing distribution (one of normal, uniform, choice, list)"),
        ({"parameters": {"m": {"uniform": {"low": 2, "high": 1}, "scale": "trajectory.mach"}}},
         "parameters.m.uniform: expected low <= high"),
        ({"parameters": {"m": {"list": [1], "scale": "trajectory.nothing"}}},
         "parameters.m.scale: \"trajectory.nothing\": expected an external signal column"),
        ({"parameters": {"m": {"list": [1], "constant": "qbar.inputs[0]"}}},
         "parameters.m.constant: \"qbar.inputs[0]\": expected a constant input of the scenario"),
        ({"parameters": {"m": {"list": [1], "constant": "nobody.inputs[0]"}}},
         "parameters.m.constant: \"nobody.inputs[0]\": no instance nobody"),
        ({"parameters": {"m": {"normal": {"mean": 0, "standardDeviation": 1},
                               "signalFile": "trajectory"}}},
         "parameters.m.normal: a signal file is picked by \"choice\" or \"list\" of file names"),
        ({"parameters": {"m": {"list": ["missing.csv"], "signalFile": "trajectory"}}},
         "parameters.m.list[0]: "),
        ({"peaks": {"dynamicPressure": "aero.y1",
                    "totalAngleOfAttack": {"angleOfAttack": "air.y1", "sideslip": "air.y2"}}},
         "peaks.dynamicPressure: \"aero.y1\" has 3 elements: name one with [K] or by its name"),
        ({"peaks": {"dynamicPressure": "aero.y1.lift",
                    "totalAngleOfAttack": {"angleOfAttack": "air.y1", "sideslip": "air.y2"}}},
         "peaks.dynamicPressure: \"aero.y1.lift\": the port has no element \"lift\" (expected "
         "one of axial, side, normal)"),
        ({"envelopes": ["loads.y9"]}, "envelopes[0]: \"loads.y9\": loads (lumpload_sf) has no output \"y9\""),
        ({"envelopes": ["loads.y0[99999999999]"]},
         "envelopes[0]: \"loads.y0[99999999999]\" is not a reference (expected OWNER.PORT, "
         "OWNER.PORT[K] or OWNER.PORT.ELEMENT): element index beyond 999999"),
        ({"envelopes": ["x" * 30000 + ".y0"]}, "envelopes[0]: \"xxxx"),
        ({"parameters": {"m": {"list": [1], "constant": "qbar.inputs[99999999999]"}}},
         "parameters.m.constant: \"qbar.inputs[99999999999]\": expected INSTANCE.inputs[P] or "
         "INSTANCE.inputs[P][E]"),
        ({"parameters": {"m" * 300: {"list": [1], "scale": "trajectory.mach"}}},
         "characters): expected a name of letters, digits and underscores"),
        ({"unknown": 1}, "unknown: unknown key"),
    ]

    # Campaign texts that are not a campaign's JSON at all: read as strictly as scenarios are.
    TEXTS = [
        (lambda text: text[:-1] + ', "seed": 5}', "not valid JSON: duplicate key \"seed\""),
        (lambda text: text.replace('"cases": ', '"cases": 1e400, "x": ', 1),
         "not valid JSON: number overflow parsing '1e400' (beyond the range of a double)"),
        (lambda text: text[: len(text) // 2], "not valid JSON: "),
    ]

    def test_malformed_campaign_texts_are_refused(self):
        for change, message in self.TEXTS:
            with self.subTest(message=message):
                files = CampaignFiles()
                files.campaign.write_text(change(files.campaign.read_text()))
                r = files.run("out", check=False)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(message, r.stderr)

    def test_a_campaign_file_that_is_a_directory_is_refused_with_the_reason(self):
        files = CampaignFiles()
        r = sfhost("campaign", files.dir, "--output", files.dir / "out", check=False)
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn(f"cannot read campaign file {files.dir}: ", r.stderr)

    def test_bad_campaign_files_are_refused_naming_the_key(self):
        for change, message in self.CASES:
            with self.subTest(change=change):
                files = CampaignFiles(**change)
                r = files.run("out", check=False)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(message, r.stderr)
                self.assertFalse((files.dir / "out").exists())

    def test_bad_case_ranges_are_refused(self):
        files = CampaignFiles(cases=5)
        for cases in ("5:6", "3:3", "0:6", "x"):
            with self.subTest(cases=cases):
                r = files.run("out", "--cases", cases, check=False)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn("--cases" if cases == "x" else "expected A:B", r.stderr)

    def test_a_changed_campaign_does_not_mix_with_stored_cases(self):
        files = CampaignFiles(cases=2)
        files.run("out", "-j", "1")
        text = json.loads(files.campaign.read_text())
        text["seed"] = 7
        files.campaign.write_text(json.dumps(text))
        r = files.run("out", check=False)
        self.assertEqual(r.returncode, 2)
        self.assertIn("holds the cases of another campaign", r.stderr)

    def test_a_rebuilt_plug_in_does_not_mix_with_stored_cases(self):
        files = CampaignFiles(cases=2)
        self.addCleanup(shutil.rmtree, files.dir, ignore_errors=True)
        plugins = files.dir / "plugins"
        shutil.copytree(PLUGINS, plugins)
        files.run("out", "-j", "1", "--plugin-dir", plugins)
        files.run("out", "--plugin-dir", plugins)  # the same blocks: nothing left to run
        with open(plugins / "qbar_sf.so", "ab") as f:
            f.write(b"\0")  # another build of the block
        r = files.run("out", "--plugin-dir", plugins, check=False)
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("holds the cases of another campaign", r.stderr)
        self.assertIn("a plug-in has changed", r.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
