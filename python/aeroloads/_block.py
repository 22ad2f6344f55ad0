"""One block called by the host's call sequence, one call or many at once."""

from __future__ import annotations

import os
from collections.abc import Mapping
from typing import NamedTuple

import numpy as np

from . import _core


class Port(NamedTuple):
    """One port of a block: its index, name, element count and shape, unit and meaning."""

    index: int
    name: str
    width: int
    rows: int
    columns: int
    unit: str
    meaning: str
    feedthrough: bool | None  # inputs: read by the outputs of the same call; outputs: None
    elements: tuple[str, ...] | None  # one name per element, where the elements differ
    # a port of one element per body station: each station's coordinate, metres from the nose
    stations: tuple[float, ...] | None = None
    # one unit per element where the elements differ in unit (``unit`` then lists them)
    element_units: tuple[str, ...] | None = None

    def unit_of(self, element: int) -> str:
        """The unit of one element: its own where the elements differ in unit, else ``unit``."""
        return self.element_units[element] if self.element_units else self.unit


def _ports(core: _core.Block, input: bool) -> tuple[Port, ...]:
    prefix = "u" if input else "y"
    return tuple(
        Port(
            index=p["index"],
            name=p.get("name", f"{prefix}{p['index']}"),
            width=p["width"],
            rows=p["rows"],
            columns=p["columns"],
            unit=p.get("unit", ""),
            meaning=p.get("meaning", ""),
            feedthrough=p.get("feedthrough"),
            elements=tuple(p["elements"]) if "elements" in p else None,
            stations=tuple(p["stations"]) if "stations" in p else None,
            element_units=tuple(p["element_units"]) if "element_units" in p else None,
        )
        for p in core.ports(input)
    )


def _numbers(value, what: str) -> np.ndarray:
    """value as float64, or TypeError naming what it was meant for. Booleans are refused: a
    port's value of True would otherwise be taken as 1.0 without a word."""
    array = np.asarray(value)
    if array.dtype.kind == "b":
        raise TypeError(f"{what}: expected numbers, got booleans (give 1.0 and 0.0 if meant)")
    if array.dtype.kind not in "iuf":
        raise TypeError(f"{what}: expected numbers, got an array of {array.dtype}")
    return array.astype(np.float64, copy=False)


class Outputs(list):
    """The outputs of a call, one array per output port in port order (a list, so that
    ``moment, force = block.outputs(...)`` works), that also answer by port name:
    ``outputs["force"]``; ``keys()`` and ``items()`` give the names with the arrays."""

    def __init__(self, values, ports):
        super().__init__(values)
        self._index = {port.name: port.index for port in ports}

    def __getitem__(self, key):
        if isinstance(key, str):
            if key not in self._index:
                raise KeyError(f"no output port {key!r} (its outputs: {', '.join(self._index)})")
            key = self._index[key]
        return super().__getitem__(key)

    def keys(self):
        return list(self._index)

    def items(self):
        return [(name, super(Outputs, self).__getitem__(i)) for name, i in self._index.items()]

    def to_dict(self) -> dict:
        """The outputs as a dictionary from port name to array."""
        return dict(self.items())


def _is_frame(value) -> bool:
    return hasattr(value, "columns") and hasattr(value, "index") and hasattr(value, "to_numpy")


class Block:
    """A plug-in loaded, bound and started as ``sfhost trace`` starts it.

    Calls are a sequence in time, like the lines given to ``sfhost trace``: each call sets the
    time and the step type, copies the inputs, runs mdlOutputs, mdlZeroCrossings (where the block
    has zero-crossing signals) and, in a major step, mdlUpdate; the block's state carries over
    from one call to the next, and from one ``outputs()`` to the next. The outputs are the same
    bits that ``sfhost trace`` writes for the same calls.

    ``name`` is a block name (``"airload_sf"``) or a plug-in file; a name is looked up in
    ``plugin_dir``, then in AEROLOADS_PLUGIN_PATH, then among the plug-ins installed with this
    package. ``fixed_step=True`` starts the block under a fixed-step solver.
    """

    def __init__(self, name: str | os.PathLike, *, plugin_dir=None, fixed_step: bool = False):
        self._core = _core.Block(os.fspath(name), os.fspath(plugin_dir or ""), fixed_step)
        self.input_ports = _ports(self._core, True)
        self.output_ports = _ports(self._core, False)

    @property
    def name(self) -> str:
        """The S-function name: the plug-in's file name without extension."""
        return self._core.name

    @property
    def file(self):
        """The plug-in file."""
        return self._core.file

    @property
    def zero_crossing_count(self) -> int:
        return self._core.zero_crossing_count

    def __repr__(self) -> str:
        return (f"Block({self.name!r}: {len(self.input_ports)} inputs, "
                f"{len(self.output_ports)} outputs)")

    def outputs(self, t, inputs=None, *, major=True, zero_crossings: bool = False):
        """The outputs of one call, or of N calls at once.

        One call: ``t`` a number, each input port's values an array of its width (a number for
        a width-1 port); returns one array of width values per output port.

        N calls: ``t`` an array of N times, each input port's values an N x width array (N
        values for a width-1 port); returns one N x width array per output port.

        ``inputs`` holds one entry per input port, in order, or a mapping from port names (or
        indices) to values, or a pandas DataFrame with one column per width-1 port named as the
        port (PORT[k] or PORT.ELEMENT per element of a wider one); a port given None, or left
        out, keeps its previous values (0.0 before the first call). Booleans are refused.

        Returns an ``Outputs``: a list of one array per output port, in order, that also
        answers by port name (``outputs["force"]``). ``major`` is True, False or N booleans. With
        ``zero_crossings=True`` returns ``(outputs, zc)``, zc holding the zero-crossing signals
        (count values, or N x count).
        """
        times = _numbers(t, "t")
        single = times.ndim == 0
        if times.ndim > 1:
            raise ValueError(f"t: expected a number or a 1-D array of times, got shape "
                             f"{times.shape}")
        times = np.ascontiguousarray(times.reshape(-1))
        n = times.size
        majors = np.asarray(major)
        if majors.dtype.kind != "b" or majors.ndim > 1 or (majors.ndim == 1 and majors.size != n):
            raise ValueError(f"major: expected True, False or {n} booleans")
        majors = np.ascontiguousarray(np.broadcast_to(majors, (n,)))

        values = self._inputs(inputs, n, single)
        outputs, zc = self._core.call(times, majors, values)
        if single:
            outputs = [o.reshape(-1) for o in outputs]
            zc = zc.reshape(-1)
        outputs = Outputs(outputs, self.output_ports)
        return (outputs, zc) if zero_crossings else outputs

    def _inputs(self, inputs, n: int, single: bool) -> list:
        ports = self.input_ports
        if inputs is None:
            return [None] * len(ports)
        if _is_frame(inputs):
            inputs = self._frame_inputs(inputs)
        if isinstance(inputs, Mapping):
            given = [None] * len(ports)
            names = {port.name: port.index for port in ports}
            for key, value in inputs.items():
                if isinstance(key, (int, np.integer)) and 0 <= key < len(ports):
                    given[int(key)] = value
                elif key in names:
                    given[names[key]] = value
                else:
                    raise KeyError(f"{self.name} has no input port {key!r} (its inputs: "
                                   f"{', '.join(names)})")
        else:
            given = list(inputs)
            if len(given) != len(ports):
                raise ValueError(f"inputs: {self.name} has {len(ports)} input ports, got "
                                 f"{len(given)} entries")
        return [None if value is None else self._port_values(port, value, n, single)
                for port, value in zip(ports, given)]

    def _frame_inputs(self, frame) -> dict:
        """A DataFrame of inputs as port name -> N x width values: a column per width-1 port
        named as the port, and per element of a wider port one named PORT[k] or PORT.ELEMENT
        (the columns of ``Result.to_pandas``), every element of a port given."""
        given, columns = {}, [str(c) for c in frame.columns]
        taken = set()
        for port in self.input_ports:
            if port.width == 1 and port.name in columns:
                given[port.name] = frame[port.name].to_numpy()
                taken.add(port.name)
                continue
            names = [[f"{port.name}[{k}]"] + ([f"{port.name}.{port.elements[k]}"]
                                              if port.elements else [])
                     for k in range(port.width)]
            found = [next((c for c in options if c in columns), None) for options in names]
            if all(c is None for c in found):
                continue
            if any(c is None for c in found):
                missing = [options[0] for options, c in zip(names, found) if c is None]
                raise KeyError(f"{self.name}: input port {port.name!r} has {port.width} "
                               f"elements; the frame lacks {', '.join(missing)}")
            given[port.name] = np.column_stack([frame[c].to_numpy() for c in found])
            taken.update(found)
        unknown = [c for c in columns if c not in taken]
        if unknown:
            raise KeyError(f"{self.name} has no input port for the column(s) "
                           f"{', '.join(map(repr, unknown))} (columns are named as its ports: "
                           f"{', '.join(p.name for p in self.input_ports)}, PORT[k] or "
                           "PORT.ELEMENT for one element of a wider port)")
        return given

    def _port_values(self, port: Port, value, n: int, single: bool) -> np.ndarray:
        what = f"inputs of port {port.index} ({port.name})"
        array = _numbers(value, what)
        expected = (port.width,) if single else (n, port.width)
        shape = array.shape
        if port.width == 1 and shape == expected[:-1]:
            shape = expected
        if shape != expected:
            want = "x".join(str(d) for d in expected)
            raise ValueError(f"{what}: expected shape {want}, got {array.shape}")
        return np.ascontiguousarray(array.reshape(expected))

    def close(self) -> None:
        """Ends the block (mdlTerminate); it takes no further calls."""
        self._core.close()

    def __enter__(self) -> Block:
        return self

    def __exit__(self, *exc) -> None:
        self.close()
