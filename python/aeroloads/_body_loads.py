"""Shear force and bending moment along the body from per-station loads, by the run library's own
running sums: the numbers `sfhost body-loads` and the run report give."""

from typing import NamedTuple

import numpy as np

from . import _core


class BodyLoads(NamedTuple):
    """Shear and bending at each station, in the shape of the loads they came from."""

    shear: np.ndarray  # the loads' unit (N): the loads from the nose to each station, added in order
    bending: np.ndarray  # N m: the moment about each station of the loads forward of it


def body_loads(positions, loads, active=None) -> BodyLoads:
    """Shear and bending of point loads acting at the station positions (metres from the nose).

    loads is one distribution (stations,) or one per row (rows, stations). active is the number
    of leading stations on the body: one count for every row or one per row (default: all);
    the stations beyond it are NaN in the result.
    """
    positions = _numbers(positions, "positions")
    values = _numbers(loads, "loads")
    if positions.ndim != 1:
        raise ValueError("positions: expected one coordinate per station")
    # The sums run from the nose aft: stations out of order, or at no finite place, are no body.
    if not np.all(np.isfinite(positions)):
        raise ValueError("positions: expected finite coordinates in metres")
    if np.any(np.diff(positions) <= 0.0):
        raise ValueError("positions: the station coordinates must increase strictly from the nose "
                         "aft")
    if values.ndim not in (1, 2):
        raise ValueError("loads: expected (stations,) or (rows, stations)")
    rows = np.ascontiguousarray(np.atleast_2d(values))
    counts = np.asarray(positions.size if active is None else active)
    if counts.dtype.kind not in "iu":
        raise TypeError("active: expected whole station counts")
    if counts.ndim > 1 or (counts.ndim == 1 and counts.size != rows.shape[0]):
        raise ValueError("active: expected one count, or one per row of loads")
    counts = np.ascontiguousarray(np.broadcast_to(counts, (rows.shape[0],)), dtype=np.int64)
    shear, bending = _core.body_loads(positions, rows, counts)
    if values.ndim == 1:
        return BodyLoads(shear[0], bending[0])
    return BodyLoads(shear, bending)


def _numbers(value, what: str) -> np.ndarray:
    array = np.asarray(value)
    if array.dtype.kind not in "biuf":
        raise TypeError(f"{what}: expected numbers, got an array of {array.dtype}")
    return np.ascontiguousarray(array, dtype=np.float64)
