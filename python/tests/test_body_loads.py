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
    ],
)
def test_bad_input_raises_a_clear_error(positions, loads, active, error):
    with pytest.raises(error):
        aeroloads.body_loads(positions, loads, active)
