"""Runs with continuous states through aeroloads.run: the run library's integrator loop, shared
with sfhost run. A rigid body falls in vacuum (its weight the only force) and an airdata_sf
plug-in reads its body-axis velocity, whose axial component crosses zero where the closed form
says."""

import math

import numpy as np
import pytest

import aeroloads

G0 = 9.80665


def falling_body(method="dormandPrince"):
    # Pitched 30 degrees nose down and thrown up at 20 m/s along the launch frame's -down: the
    # weight m g0 along down, in body axes (-sin(pitch), 0, cos(pitch)) m g0.
    pitch = -math.pi / 6.0
    mass = 50.0
    return {
        "time": {"start": 0.0, "stop": 4.0},
        "solver": {"maxStep": 0.5, "method": method, "relativeTolerance": 1e-10,
                   "absoluteTolerance": 1e-10, "zeroCrossingTolerance": 1e-8},
        "instances": {
            "body": {"library": "rigidBody",
                     "parameters": {"attitude": [0.0, pitch, 0.0], "velocity": [0.0, 0.0, -20.0]},
                     "inputs": [[-math.sin(pitch) * mass * G0, 0.0, math.cos(pitch) * mass * G0],
                                [0.0, 0.0, 0.0], mass, [1.0, 2.0, 2.0], [0.0, 0.0, 0.0]]},
            "air": {"plugin": "airdata_sf",
                    "inputs": ["body.bodyVelocity.x", "body.bodyVelocity.y",
                               "body.bodyVelocity.z"]},
        },
        "log": ["body.altitude", "body.bodyVelocity", "body.loadFactor", "air.airspeed"],
        "output": {"interval": 0.1},
    }


@pytest.mark.parametrize("method", ["dormandPrince", "bdf"])
def test_a_rigid_body_falls_as_the_closed_form_says(method):
    result = aeroloads.run(falling_body(method))
    t = result.time
    np.testing.assert_allclose(result["body.altitude"], 20.0 * t - 0.5 * G0 * t * t,
                               rtol=0, atol=1e-6)
    # The weight alone: the accelerometers read nothing.
    np.testing.assert_allclose(result["body.loadFactor"], 0.0, atol=1e-12)
    speed = np.hypot(0.0, 20.0 - G0 * t)
    np.testing.assert_allclose(result["air.airspeed"], speed, rtol=0, atol=1e-6)
    assert set(np.unique(result.row_kind)) == {0, 1, 2}
    assert result.statistics.major_steps > 8


def test_the_axial_velocity_crosses_zero_where_the_closed_form_says():
    # Body x points 30 degrees below the horizon: u = -(20 - g0 t) sin(30 deg), zero at 20 / g0.
    result = aeroloads.run(falling_body())
    crossings = [e for e in result.events if e.instance == "air" and e.signal == 0]
    assert len(crossings) == 1
    assert 20.0 / G0 - 1e-9 <= crossings[0].time <= 20.0 / G0 + 1e-8
    u = result["body.bodyVelocity"][:, 0]
    assert np.all(u[result.time < 20.0 / G0 - 1e-6] < 0.0)
    assert np.all(u[result.time > 20.0 / G0 + 1e-6] > 0.0)


def test_integrator_settings_on_a_diagram_without_states_are_a_scenario_error():
    scenario = {"time": {"start": 0.0, "stop": 1.0}, "solver": {"method": "bdf"},
                "instances": {"k": {"library": "gain", "inputs": [1.0]}}}
    with pytest.raises(aeroloads.ScenarioError,
                       match="solver.method: applies to a diagram with continuous states"):
        aeroloads.run(scenario)
