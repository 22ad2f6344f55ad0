"""aeroloads.body_loads: shear and bending by the run library's sums, the same bits as
`sfhost body-loads` gives for a run's results."""

import json

import numpy as np
import pytest

import aeroloads
from conftest import NOMINAL_FLIGHT, bits


def test_the_nominal_flight_gives_the_bits_of_sfhost_body_loads(sfhost, tmp_path):
    done = sfhost("run", NOMINAL_FLIGHT, "--output", tmp_path, "--quiet")
    assert done.returncode == 0, done.stderr
    done = sfhost("body-loads", tmp_path, "--output", tmp_path / "body-loads.json")
    assert done.returncode == 0, done.stderr
    with open(tmp_path / "body-loads.json") as f:
        expected = json.load(f)

    result = aeroloads.run(NOMINAL_FLIGHT)
    stations = aeroloads.Block("lumpload_sf").input_ports[0].stations
    assert stations is not None and len(stations) == 79
    for signal in expected["signals"]:
        assert bits(signal["coordinates"]).tolist() == bits(stations).tolist()
        active = np.array(signal["active"])
        got = aeroloads.body_loads(stations, result[signal["column"]], active)
        assert got.shear.shape == (result.time.size, 79)
        for row in (0, 1000, len(active) - 1):  # one row in each configuration
            n = active[row]
            np.testing.assert_array_equal(bits(got.shear[row, :n]), bits(signal["shear"][row]))
            np.testing.assert_array_equal(bits(got.bending[row, :n]), bits(signal["bending"][row]))
            assert np.isnan(got.shear[row, n:]).all() and np.isnan(got.bending[row, n:]).all()


def test_one_distribution_sums_from_the_nose():
    # Loads of 1, 2 and 3 N at 0, 1 and 3 m: shear 1, 3, 6 N; bending about each station of the
    # loads forward of it: 0, 1 * 1, 1 * 3 + 2 * 2 = 7 N m.
    got = aeroloads.body_loads([0.0, 1.0, 3.0], [1.0, 2.0, 3.0])
    np.testing.assert_array_equal(got.shear, [1.0, 3.0, 6.0])
    np.testing.assert_array_equal(got.bending, [0.0, 1.0, 7.0])


@pytest.mark.parametrize(
    "positions, loads, active, error",
    [
        ([0.0, 1.0], [1.0, 2.0, 3.0], None, ValueError),  # stations and positions differ
        ([0.0, 1.0], [[1.0, 2.0]], [1, 2], ValueError),  # a count per row, but two for one row
        ([0.0, 1.0], [1.0, 2.0], 3, ValueError),  # more stations active than there are
        ([0.0, 1.0], [1.0, 2.0], 1.5, TypeError),  # a count that is not whole
        ([0.0, 1.0], ["a", "b"], None, TypeError),  # loads that are not numbers
        ([[0.0, 1.0]], [1.0, 2.0], None, ValueError),  # positions that are not one per station
        ([1.0, 0.0], [1.0, 2.0], None, ValueError),  # stations out of order
        ([1.0, 1.0], [1.0, 2.0], None, ValueError),  # two stations at one place
        ([0.0, float("nan")], [1.0, 2.0], None, ValueError),  # a station at no place
        ([0.0, float("inf")], [1.0, 2.0], None, ValueError),  # a station at no finite place
    ],
)
def test_bad_input_raises_a_clear_error(positions, loads, active, error):
    with pytest.raises(error, match="^(positions|loads|active)"):
        aeroloads.body_loads(positions, loads, active)


def test_a_scenario_logs_shear_and_bending_with_the_bits_of_body_loads(sfhost, tmp_path):
    with open(NOMINAL_FLIGHT) as f:
        scenario = json.load(f)
    scenario["bodyLoads"] = ["normalLoad.stationNormalLoad"]
    result = aeroloads.run(scenario, base=NOMINAL_FLIGHT.parent, output=tmp_path)

    info = result.info["normalLoad.bending"]
    assert (info.unit, info.width, info.plugin, info.port) == ("N m", 79, None, None)
    assert info.derived_from == "normalLoad.stationNormalLoad"
    assert info.stations == result.info["normalLoad.stationNormalLoad"].stations
    assert result.units["normalLoad.shear"] == "N"
    stations = aeroloads.Block("lumpload_sf").input_ports[0].stations
    with open(tmp_path / "signals.json") as f:
        described = {s["column"]: s for s in json.load(f)["signals"]}
    layout = described["normalLoad.shear"]["stations"]
    active = np.full(result.time.size, 79)
    for change in layout["activeCounts"]:
        active[result.time >= change["from"]] = change["count"]
    assert set(active) == {79, 35, 13}
    expected = aeroloads.body_loads(stations, result["normalLoad.stationNormalLoad"], active)
    # NaN beyond the active stations in both, with the same bits.
    np.testing.assert_array_equal(bits(result["normalLoad.shear"]), bits(expected.shear))
    np.testing.assert_array_equal(bits(result["normalLoad.bending"]), bits(expected.bending))
    frame = result.to_pandas()
    assert frame.attrs["units"]["normalLoad.bending[78]"] == "N m"

    done = sfhost("body-loads", tmp_path)
    assert done.returncode == 0, done.stderr
    assert [s["column"] for s in json.loads(done.stdout)["signals"]] == \
        ["normalLoad.stationNormalLoad", "sideLoad.stationSideLoad",
         "normalNetLoad.stationNormalLoad", "sideNetLoad.stationSideLoad"]
