"""The host's library blocks from Python: what the registry declares, and a run that places them
beside a plug-in."""

import numpy as np
import pytest

import aeroloads
from conftest import bits


def test_library_blocks_name_their_parameters_and_defaults():
    blocks = {b.name: b for b in aeroloads.library_blocks()}
    assert {"gain", "product", "sum"} <= set(blocks)
    gain = {p.name: p for p in blocks["gain"].parameters}
    assert list(gain) == ["width", "gain", "inputUnit", "unit", "name", "meaning"]
    assert (gain["width"].default, gain["width"].required) == (1, False)
    assert gain["unit"].default == "1"
    product = {p.name: p for p in blocks["product"].parameters}
    assert product["inputWidths"].default is None
    assert product["inputUnits"].default == ["1", "1"]
    assert blocks["sum"].summary.startswith("y = s0 u0 + s1 u1")


def scenario(**parameters):
    return {
        "time": {"start": 0.0, "stop": 1.0},
        "solver": {"maxStep": 0.25},
        "signals": {"flow": {"data": {"time": [0.0, 1.0], "speed": [100.0, 200.0]}}},
        "instances": {
            "strip": {"library": "product",
                      "parameters": {"width": 2, "inputWidths": [1, 2], "unit": "N",
                                     "inputUnits": ["Pa", "m^2"], **parameters},
                      "inputs": ["q.dynamicPressure", [0.5, 0.3]]},
            "q": {"plugin": "qbar_sf", "inputs": [1.2, "flow.speed", 0, 0, 0, 0, 0, 0]},
        },
        "log": ["q.dynamicPressure", "strip.y"],
    }


def test_a_run_logs_library_blocks_beside_plugins():
    result = aeroloads.run(scenario())
    q = result["q.dynamicPressure"]
    expected = np.stack([q * 0.5, q * 0.3], axis=1)
    np.testing.assert_array_equal(bits(result["strip.y"]), bits(expected))
    np.testing.assert_array_equal(bits(result["strip.y0"]), bits(expected))  # by number too
    info = result.info["strip.y"]
    assert (info.plugin, info.library, info.port, info.unit, info.width) == (
        None, "product", "y0", "N", 2)
    assert result.info["q.dynamicPressure"].library is None


def test_bad_parameters_are_a_scenario_error_with_their_key():
    with pytest.raises(aeroloads.ScenarioError,
                       match=r"instances.strip.parameters.widht: unknown parameter of product; "
                             r"did you mean \"width\"\?"):
        aeroloads.run(scenario(widht=3))
