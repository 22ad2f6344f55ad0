"""A campaign's results file (campaign.h5) read back: strings as str, numbers as numpy."""

from __future__ import annotations

import os
from pathlib import Path
from typing import NamedTuple

import numpy as np


class CampaignPeak(NamedTuple):
    """One peak over the stored cases: per case its value and time (NaN for a failed case),
    and what the file says of it (signal, sense, unit, meaning, nominal, nominalTime, count,
    mean, standardDeviation, bound, boundRank, casesNeeded)."""

    value: np.ndarray
    time: np.ndarray
    attrs: dict


class CampaignEnvelope(NamedTuple):
    """One station envelope: per station the smallest and largest value over every major step
    of every successful case, the case and time of each, the nominal flight's own, the
    stations' coordinates (metres from the nose), and what the file says of it (signal, name,
    unit, meaning)."""

    min: np.ndarray
    min_case: np.ndarray
    min_time: np.ndarray
    max: np.ndarray
    max_case: np.ndarray
    max_time: np.ndarray
    nominal_min: np.ndarray
    nominal_max: np.ndarray
    station_coordinates: np.ndarray
    attrs: dict


_ENVELOPE_DATASETS = ("min", "minCase", "minTime", "max", "maxCase", "maxTime", "nominalMin",
                      "nominalMax", "stationCoordinates")


def _plain(value):
    """An HDF5 attribute or string as Python: bytes decoded, numpy scalars as Python numbers."""
    if isinstance(value, bytes):
        return value.decode()
    if isinstance(value, np.ndarray) and value.dtype.kind in "OS":
        return [_plain(v) for v in value.tolist()]
    if isinstance(value, np.generic):
        return value.item()
    return value


def _attrs(obj) -> dict:
    return {k: _plain(v) for k, v in obj.attrs.items()}


def _strings(dataset) -> list[str]:
    return [_plain(v) for v in dataset[()].tolist()]


class CampaignResults:
    """campaign.h5 of a results directory, read whole (histories aside: ``history(case)``).

    ``attrs`` the file's own (campaign, description, scenario, seed, cases, fingerprint,
    coverage, confidence); ``case``, ``status`` ("ok" or "failed"), ``message``,
    ``wall_time``, ``major_steps`` one entry per stored case in case order; ``parameters``
    name -> drawn values, with ``parameter_attrs``; ``peaks`` name -> CampaignPeak;
    ``envelopes`` signal -> CampaignEnvelope. Strings are str, never bytes.
    """

    def __init__(self, path):
        import h5py  # python3-h5py

        path = Path(os.fspath(path))
        self.file = path / "campaign.h5" if path.is_dir() else path
        if not self.file.is_file():
            raise FileNotFoundError(f"{self.file}: no campaign results file (sfhost campaign "
                                    "and aeroloads.campaign write it)")
        with h5py.File(self.file, "r") as f:
            self.attrs = _attrs(f)
            cases = f["cases"]
            self.case = cases["case"][()]
            self.status = _strings(cases["status"])
            self.message = _strings(cases["message"])
            self.wall_time = cases["wallTime"][()]
            self.major_steps = cases["majorSteps"][()]
            self.parameters = {n: d[()] for n, d in cases["parameters"].items()}
            self.parameter_attrs = {n: _attrs(d) for n, d in cases["parameters"].items()}
            self.peaks = {n: CampaignPeak(g["value"][()], g["time"][()], _attrs(g))
                          for n, g in f["peaks"].items()} if "peaks" in f else {}
            self.envelopes = {
                n: CampaignEnvelope(*(g[k][()] for k in _ENVELOPE_DATASETS), _attrs(g))
                for n, g in f["envelopes"].items()} if "envelopes" in f else {}
            self.histories = sorted(f["histories"]) if "histories" in f else []

    def history(self, case) -> dict:
        """The histories kept of one case (a number, or "nominal"): time and per signal a
        steps x width array."""
        import h5py

        name = case if case == "nominal" else f"case_{int(case):06d}"
        with h5py.File(self.file, "r") as f:
            if name not in f.get("histories", {}):
                raise KeyError(f"{self.file}: no histories of {case!r} (kept: "
                               f"{', '.join(self.histories) or 'none'})")
            return {k: d[()] for k, d in f["histories"][name].items()}

    def to_pandas(self):
        """One row per stored case (indexed by case number): status, message, wallTime,
        majorSteps, each parameter and each peak's value; ``attrs["units"]`` maps the peaks'
        columns to their units."""
        import pandas as pd

        columns = {"status": self.status, "message": self.message, "wallTime": self.wall_time,
                   "majorSteps": self.major_steps, **self.parameters}
        columns.update({n: p.value for n, p in self.peaks.items()})
        frame = pd.DataFrame(columns, index=pd.Index(self.case, name="case"))
        frame.attrs["units"] = {n: p.attrs.get("unit", "") for n, p in self.peaks.items()}
        return frame

    def __repr__(self) -> str:
        failed = sum(1 for s in self.status if s != "ok")
        return (f"CampaignResults({self.attrs.get('campaign')!r}: {len(self.case)} cases "
                f"stored, {failed} failed, {len(self.peaks)} peaks, {len(self.envelopes)} "
                "envelopes)")


def read_campaign(path) -> CampaignResults:
    """Reads a campaign's results: a results directory (its campaign.h5) or the file itself."""
    return CampaignResults(path)
