"""aeroloads.Block: the host's call sequence from numpy, the same bits as sfhost trace."""

import json
import os

import numpy as np
import pytest

import aeroloads
from conftest import bits


def hex_word(x: float) -> str:
    return "0x%016x" % np.float64(x).view(np.uint64)


def random_calls(block: aeroloads.Block, n: int, seed: int):
    """n calls over the whole schedule span (both configuration changes), inputs of every size
    from 1e-2 to 1e3 with either sign, some zeros, negative zeros and non-finite values, and
    minor steps among the major ones."""
    rng = np.random.default_rng(seed)
    t = np.sort(rng.uniform(0.0, 190.0, n))
    major = rng.random(n) < 0.7
    inputs = []
    for port in block.input_ports:
        shape = (n, port.width)
        values = rng.uniform(-2.0, 2.0, shape) * 10.0 ** rng.integers(-2, 4, shape)
        special = rng.random(shape)
        values[special < 0.01] = 0.0
        values[(special >= 0.01) & (special < 0.015)] = -0.0
        values[(special >= 0.015) & (special < 0.017)] = np.nan
        values[(special >= 0.017) & (special < 0.018)] = np.inf
        inputs.append(values)
    return t, major, inputs


def trace_hex(sfhost, tmp_path, name, t, major, inputs):
    """sfhost trace --hex of the calls: outputs (one N x width array per port) and zc."""
    calls = tmp_path / "calls.jsonl"
    with open(calls, "w") as f:
        for k in range(t.size):
            f.write(json.dumps({"t": hex_word(t[k]), "major": bool(major[k]),
                                "inputs": [[hex_word(x) for x in port[k]] for port in inputs]}))
            f.write("\n")
    done = sfhost("trace", name, "--hex", "--calls", calls)
    assert done.returncode == 0, done.stderr
    lines = [json.loads(line) for line in done.stdout.splitlines()]
    assert len(lines) == t.size
    to_bits = np.vectorize(lambda h: int(h, 16), otypes=[np.uint64])
    outputs = [to_bits(np.array([line["outputs"][p] for line in lines]))
               for p in range(len(lines[0]["outputs"]))]
    zc = to_bits(np.array([line.get("zc", []) for line in lines]))
    return outputs, zc


@pytest.mark.parametrize("name", ["airload_sf", "lumped_sf", "airdata_sf", "lumpload_sf"])
def test_vectorised_calls_give_the_bits_of_sfhost_trace(sfhost, tmp_path, name):
    block = aeroloads.Block(name)
    t, major, inputs = random_calls(block, 10_000, seed=len(name))
    outputs, zc = block.outputs(t, inputs, major=major, zero_crossings=True)
    expected, expected_zc = trace_hex(sfhost, tmp_path, name, t, major, inputs)
    assert len(outputs) == len(block.output_ports)
    for port, got, want in zip(block.output_ports, outputs, expected):
        assert got.shape == (t.size, port.width)
        np.testing.assert_array_equal(bits(got), want, err_msg=f"{name} output {port.index}")
    if block.zero_crossing_count:
        np.testing.assert_array_equal(bits(zc), expected_zc)


def test_state_carries_from_call_to_call_as_in_one_sequence():
    """Calls split over several outputs() are the same sequence as one outputs() of all."""
    whole = aeroloads.Block("lumpload_sf")
    t, major, inputs = random_calls(whole, 400, seed=7)
    expected = whole.outputs(t, inputs, major=major)
    split = aeroloads.Block("lumpload_sf")
    parts = [split.outputs(t[:150], [x[:150] for x in inputs], major=major[:150])]
    parts += [[o.reshape(1, -1) for o in
               split.outputs(t[150], [x[150] for x in inputs], major=bool(major[150]))]]
    parts += [split.outputs(t[151:], [x[151:] for x in inputs], major=major[151:])]
    for p, want in enumerate(expected):
        np.testing.assert_array_equal(bits(np.vstack([part[p] for part in parts])), bits(want))


def test_ports_have_names_widths_and_shapes():
    block = aeroloads.Block("airload_sf")
    assert block.name == "airload_sf"
    assert [p.width for p in block.output_ports][:4] == [79, 79, 79, 79]
    assert all(p.rows * p.columns == p.width for p in block.output_ports + block.input_ports)
    assert len({p.name for p in block.input_ports}) == len(block.input_ports)
    assert all(isinstance(p.feedthrough, bool) for p in block.input_ports)
    assert all(p.unit and p.meaning for p in block.output_ports + block.input_ports)
    force = aeroloads.Block("lumped_sf").output_ports[1]
    assert (force.name, force.unit, force.elements) == ("force", "N", ("axial", "side", "normal"))


def test_a_port_whose_elements_differ_in_unit_gives_each_its_own():
    """The engine block's deflection pairs: thrust times the first element adds to a moment (a
    length), thrust times the second is a lateral force (an angle)."""
    ports = aeroloads.Block("gimbal_sf").input_ports
    for pair in ports[7:]:
        assert (pair.unit, pair.element_units) == ("m, rad", ("m", "rad"))
        assert (pair.unit_of(0), pair.unit_of(1)) == ("m", "rad")
    assert all(p.element_units is None and p.unit_of(0) == p.unit for p in ports[:7])


def test_inputs_by_name_keep_the_other_ports():
    """Ports left out keep their values: 0.0 before the first call, as in sfhost trace."""
    block = aeroloads.Block("qbar_sf")
    names = [p.name for p in block.input_ports]
    out = block.outputs(0.0, {names[0]: 1.25, names[1]: 100.0})
    assert out[0].tolist() == [0.5 * 1.25 * 100.0 * 100.0]
    again = block.outputs([1.0, 2.0], {1: [10.0, 20.0]}, major=[True, False])
    assert again[0][:, 0].tolist() == [0.5 * 1.25 * 10.0 * 10.0, 0.5 * 1.25 * 20.0 * 20.0]


@pytest.mark.parametrize("call, error, message", [
    (lambda b: b.outputs(0.0, [1.0] * 7), ValueError, "8 input ports, got 7"),
    (lambda b: b.outputs(0.0, [[1.0, 2.0]] + [1.0] * 7), ValueError, "expected shape 1"),
    (lambda b: b.outputs([0.0, 1.0], [np.zeros(3)] * 8), ValueError, "expected shape 2x1"),
    (lambda b: b.outputs(0.0, ["fast"] + [1.0] * 7), TypeError, "expected numbers"),
    (lambda b: b.outputs(0.0, {"nosuch": 1.0}), KeyError, "no input port 'nosuch'"),
    (lambda b: b.outputs(0.0, {99: 1.0}), KeyError, "no input port 99"),
    (lambda b: b.outputs([[0.0]]), ValueError, "1-D array of times"),
    (lambda b: b.outputs("now"), TypeError, "t: expected numbers"),
    (lambda b: b.outputs([0.0, 1.0], major=[True]), ValueError, "2 booleans"),
    (lambda b: b.outputs(0.0, major=1), ValueError, "True, False"),
])
def test_bad_calls_raise_clear_errors_and_leave_the_block_usable(call, error, message):
    block = aeroloads.Block("qbar_sf")
    with pytest.raises(error, match=message):
        call(block)
    assert block.outputs(0.0, [1.0] * 8)[0].tolist() == [0.5]


def test_unknown_block_is_a_scenario_error_naming_the_places_searched(tmp_path):
    with pytest.raises(aeroloads.ScenarioError, match="no plug-in named nosuch_sf in"):
        aeroloads.Block("nosuch_sf", plugin_dir=tmp_path)
    with pytest.raises(aeroloads.ScenarioError, match='did you mean "tiltvec_sf"'):
        aeroloads.Block("tiltvex_sf", plugin_dir=tmp_path)
    assert issubclass(aeroloads.ScenarioError, ValueError)


def test_a_closed_block_takes_no_calls():
    with aeroloads.Block("qbar_sf") as block:
        block.outputs(0.0)
    with pytest.raises(aeroloads.BlockError, match="qbar_sf is closed"):
        block.outputs(1.0)
    assert issubclass(aeroloads.BlockError, RuntimeError)


@pytest.mark.parametrize("block, missing", [
    ("nomethods_sf", "registered no mdlInitializeSampleTimes, mdlStart, mdlGetTimeOfNextVarHit, "
                     "mdlOutputs, mdlUpdate, mdlZeroCrossings, mdlTerminate"),
    ("somemethods_sf", "registered no mdlOutputs, mdlTerminate")])
def test_a_plugin_that_registers_no_methods_is_a_block_error(block, missing):
    # Built by the tests (host/engine/test): their binding calls leave method pointers unset.
    path = os.path.join(os.environ["AEROLOADS_TEST_PLUGIN_DIR"], block + ".so")
    with pytest.raises(aeroloads.BlockError,
                       match=f"is no block this host can call: its binding call {missing}$"):
        aeroloads.Block(path)
