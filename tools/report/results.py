"""A run's results directory read back as the report needs it."""
import csv
import json
import math
import os
import subprocess

import numpy as np

from .naming import readable, titles


class ResultsError(Exception):
    """A results directory that cannot be reported: the message says what is missing or wrong."""


def display_unit(unit):
    """A unit as an axis shows it; an external signal column may come without one."""
    return unit if unit else "unit not given"


class Signal:
    """One logged signal as signals.json describes it, with its values (rows x width)."""

    def __init__(self, description, values):
        self.column = description["column"]
        self.owner = description.get("owner") or self.column.split(".")[0]
        self.plugin = description.get("plugin")
        # The block behind the signal: its plug-in, or the host's library block.
        self.block = self.plugin or description.get("library")
        self.port = description.get("port")
        self.name = description.get("name") or self.column.split(".", 1)[-1]
        self.unit = description.get("unit") or ""
        self.meaning = description.get("meaning") or ""
        self.width = int(description["width"])
        self.elements = description.get("elements") or [f"[{k}]" for k in range(self.width)]
        stations = description.get("stations")
        self.coordinates = np.array(stations["coordinates"], dtype=float) if stations else None
        self.active_counts = [(float(a["from"]), int(a["count"]))
                              for a in (stations or {}).get("activeCounts", [])]
        # A shear or bending the run logged itself: {"quantity": ..., "load": COLUMN}.
        self.derived = description.get("derived")
        self.values = values
        self.title, self.note, self.formula = readable(self.name), "", ""

    @property
    def per_station(self):
        return self.coordinates is not None

    @property
    def is_load(self):
        """A per-station force: one with a shear and a bending moment (not itself a shear)."""
        return self.per_station and self.unit == "N" and not self.derived

    def active_at(self, t):
        """How many leading stations the configuration active at time t has."""
        count = self.width
        for start, n in self.active_counts:
            if start <= t:
                count = n
        return count

    def label(self):
        return f"{self.column} [{display_unit(self.unit)}]"

    def layout_at(self, t):
        """Which entry of activeCounts holds at time t (-1 before the first: every station)."""
        return sum(1 for start, _ in self.active_counts if start <= t) - 1


def _first_column(header, column):
    for i, h in enumerate(header):
        if h.startswith(column) and (len(h) == len(column) or h[len(column)] in " [."):
            return i
    return -1


def _number(text):
    try:
        return float(text)
    except ValueError:
        return math.nan


class Run:
    """The results of one run: its description, signals, rows, crossings and events."""

    def __init__(self, directory):
        self.directory = directory
        signals_file = os.path.join(directory, "signals.json")
        outputs_file = os.path.join(directory, "outputs.csv")
        if not os.path.isfile(outputs_file):
            raise ResultsError(f"{outputs_file}: not found (a results directory of sfhost run "
                               "holds outputs.csv and signals.json)")
        with open(outputs_file, newline="") as f:
            reader = csv.reader(f)
            header = next(reader, None)
            if header is None:
                raise ResultsError(f"{outputs_file}: empty")
            text = [row for row in reader if row]
        self.warnings = []
        if os.path.isfile(signals_file):
            try:
                with open(signals_file) as f:
                    description = json.load(f)
            except json.JSONDecodeError as e:
                raise ResultsError(f"{signals_file}: not JSON: {e}") from e
        else:
            # Results written before runs described their signals: the header alone, without
            # units, meanings or station coordinates.
            description = _describe_from_header(header, text)
            self.warnings.append(f"{signals_file}: not found; signals taken from the header of "
                                 "outputs.csv, without station coordinates (rerun the scenario "
                                 "with this sfhost for the plots along the body)")
        self.scenario = description.get("scenario") or os.path.basename(directory)
        self.description = description.get("description") or ""
        self.events = description.get("events") or []

        if any(len(row) != len(header) for row in text):
            raise ResultsError(f"{outputs_file}: a row whose field count is not the header's")
        self.header = header
        data, text_columns = _numbers(text, len(header))
        self.time = data[:, 0]
        if len(self.time) == 0:
            raise ResultsError(f"{outputs_file}: no rows")
        self.start = float(description.get("start", self.time[0]))
        self.stop = float(description.get("stop", self.time[-1]))
        self.signals = []
        for d in description.get("signals", []):
            first = _first_column(header, d["column"])
            width = int(d["width"])
            if first < 1 or first + width > len(header):
                raise ResultsError(f"{outputs_file}: no {width} columns of {d['column']}, "
                                   "which signals.json describes")
            self.signals.append(Signal(d, data[:, first:first + width]))
        for s, (title, note, formula) in zip(self.signals, titles(self.signals)):
            s.title, s.note, s.formula = title, note, formula
        # Columns of text (a row marker, say), as they are written.
        self.text_columns = {header[i]: [row[i] for row in text] for i in text_columns}
        self.crossings = _read_csv(os.path.join(directory, "zero-crossings.csv"))
        self.extrapolation = _read_csv(os.path.join(directory, "extrapolation.csv"))
        self.body_loads = None
        self._run_envelopes = None

    def signal(self, column):
        return next((s for s in self.signals if s.column == column), None)

    def configuration_changes(self):
        """Times at which the active stations change: from the events, else the station layout."""
        times = sorted({float(e["time"]) for e in self.events
                        if "configuration" in str(e.get("what", "")) and
                        self.start < float(e["time"]) <= self.stop})
        if not times:
            for s in self.signals:
                if s.per_station:
                    times = sorted({t for t, _ in s.active_counts
                                    if self.start < t <= self.stop})
                    break
        return times

    def find(self, *keywords, unit=None):
        """The first width-1 signal whose name or meaning holds every keyword (any case)."""
        for s in self.signals:
            text = (s.name + " " + s.meaning).lower()
            if s.width == 1 and all(k in text for k in keywords) and (unit is None or
                                                                      s.unit == unit):
                return s
        return None

    def key_instants(self):
        """The instants a loads engineer looks at first, found from the results: maximum dynamic
        pressure, and maximum dynamic pressure times total angle of attack (from the angle of
        attack a and sideslip b: arccos(cos a cos b)). Each as (label, row)."""
        instants = []
        q = self.find("dynamic", "pressure", unit="Pa")
        if q is None or not np.any(np.isfinite(q.values[:, 0])):
            return instants
        qv = q.values[:, 0]
        instants.append(("maximum dynamic pressure", int(np.nanargmax(qv))))
        total = self.find("total", "angle")
        if total is not None:
            angle = np.abs(total.values[:, 0])
        else:
            alpha = self.find("angle", "attack", unit="rad")
            beta = self.find("sideslip", unit="rad")
            if alpha is None or beta is None:
                return instants
            angle = np.arccos(np.clip(np.cos(alpha.values[:, 0]) * np.cos(beta.values[:, 0]),
                                      -1.0, 1.0))
        product = qv * angle
        if np.any(np.isfinite(product)):
            instants.append(("maximum dynamic pressure x total angle of attack",
                             int(np.nanargmax(product))))
        return instants

    def logged_diagram(self, load):
        """The shear and bending of `load` that the run logged (scenario key bodyLoads), in the
        form of sfhost body-loads, or None."""
        parts = {}
        for s in self.signals:
            if s.derived and s.derived.get("load") == load.column:
                parts.setdefault(s.derived.get("quantity"), s)
        if "shear" not in parts or "bending" not in parts:
            return None
        active = [load.active_at(t) for t in self.time]
        return {"column": load.column, "meaning": load.meaning,
                "shearUnit": parts["shear"].unit, "bendingUnit": parts["bending"].unit,
                "shearColumn": parts["shear"].column, "bendingColumn": parts["bending"].column,
                "coordinates": load.coordinates.tolist(), "active": active,
                "shear": [parts["shear"].values[row, :n] for row, n in enumerate(active)],
                "bending": [parts["bending"].values[row, :n] for row, n in enumerate(active)]}

    def load_body_loads(self, sfhost):
        """Shear and bending of every per-station load: those the run logged, the others from
        the run library through sfhost body-loads (the same sums)."""
        loads = [s for s in self.signals if s.is_load]
        logged = {s.column: self.logged_diagram(s) for s in loads}
        wanted = [s.column for s in loads if logged[s.column] is None]
        computed = {}
        if wanted:
            command = [sfhost, "body-loads", self.directory]
            for column in wanted:
                command += ["--signal", column]
            try:
                done = subprocess.run(command, capture_output=True, text=True, check=False)
            except OSError as e:
                raise ResultsError(f"cannot run {sfhost}: {e}") from e
            if done.returncode != 0:
                raise ResultsError(f"{sfhost} body-loads {self.directory}: "
                                   f"{done.stderr.strip()}")
            for s in json.loads(done.stdout)["signals"]:
                # Non-finite values come as the strings "nan", "inf", "-inf", which numpy reads.
                s["shear"] = [np.array(r, dtype=float) for r in s["shear"]]
                s["bending"] = [np.array(r, dtype=float) for r in s["bending"]]
                computed[s["column"]] = s
        self.body_loads = {"signals": [logged[s.column] or computed[s.column] for s in loads]}
        for s, d in zip(loads, self.body_loads["signals"]):
            d["load"] = s
            d["values"] = self.active_values(s)
            for part in ("shear", "bending"):
                d[part + "Array"] = _padded(d[part], s.width)

    def active_values(self, s):
        """The values of per-station signal s, NaN at the stations not active at each row."""
        active = np.array([s.active_at(t) for t in self.time])
        return np.where(np.arange(s.width)[None, :] < active[:, None], s.values, np.nan)

    def configurations(self, s):
        """The configurations of per-station signal s over the run, as (number, first row,
        last row + 1, active stations), from its activeCounts."""
        layouts = [s.layout_at(t) for t in self.time]
        result = []
        for row, layout in enumerate(layouts):
            if row == 0 or layout != layouts[row - 1]:
                result.append([len(result) + 1, row, row + 1, s.active_at(self.time[row])])
            else:
                result[-1][2] = row + 1
        return [tuple(c) for c in result]

    def run_envelopes(self):
        """Per load and quantity (values, shear, bending): per station its largest and smallest
        value over the run and the time of each (NaN where the station is never active)."""
        if self._run_envelopes is not None:
            return self._run_envelopes
        result = self._run_envelopes = {}
        for d in (self.body_loads or {}).get("signals", []):
            for part, array in (("values", d["values"]), ("shear", d["shearArray"]),
                                ("bending", d["bendingArray"])):
                result[(d["column"], part)] = _envelope(array, self.time)
        return result

    def worst_instants(self):
        """Per load and configuration, the rows of its largest bending and of its largest shear in
        magnitude over the active stations (the shear of a load of one sign is largest at the
        last station: its net load), as dicts: load, what, configuration, row, station, value."""
        instants = []
        for d in (self.body_loads or {}).get("signals", []):
            load = d["load"]
            for number, first, last, count in self.configurations(load):
                for what in ("bending", "shear"):
                    magnitude = np.abs(d[what + "Array"][first:last])
                    if not np.any(np.isfinite(magnitude)):
                        continue
                    row, station = np.unravel_index(np.nanargmax(magnitude), magnitude.shape)
                    instants.append({"load": load, "what": what, "configuration": number,
                                     "stations": count, "row": first + int(row),
                                     "station": int(station),
                                     "value": float(d[what + "Array"][first + row, station])})
        return instants

    def row_at(self, t):
        """The last row at or before time t (the first row before the start)."""
        return max(0, int(np.searchsorted(self.time, t, side="right")) - 1)


def _numbers(rows, width):
    """The rows of text as numbers (rows x width), NaN where a field is no number, a column at a
    time; and the columns that hold text (a field that is neither a number nor "nan")."""
    if not rows:
        return np.zeros((0, width)), []
    text = np.array(rows, dtype=str)
    data = np.empty(text.shape)
    text_columns = []
    for i in range(width):
        try:
            data[:, i] = text[:, i].astype(float)
        except ValueError:
            data[:, i] = [_number(x) for x in text[:, i]]
            text_columns.append(i)
    return data, text_columns


def _padded(rows, width):
    """Rows of different lengths as one array, NaN after each row's end."""
    array = np.full((len(rows), width), np.nan)
    for i, r in enumerate(rows):
        array[i, :len(r)] = r
    return array


def _envelope(array, time):
    """max, time of max, min, time of min per column of `array` (rows x stations), NaN where a
    column holds no finite value; the first row that reaches an extreme sets its time."""
    finite = np.isfinite(array)
    some = finite.any(axis=0)
    high = np.where(finite, array, -np.inf)
    low = np.where(finite, array, np.inf)
    at_high, at_low = high.argmax(axis=0), low.argmin(axis=0)
    columns = np.arange(array.shape[1])
    nan = np.full(array.shape[1], np.nan)
    return {"max": np.where(some, high[at_high, columns], nan),
            "maxTime": np.where(some, time[at_high], nan),
            "min": np.where(some, low[at_low, columns], nan),
            "minTime": np.where(some, time[at_low], nan)}


def _describe_from_header(header, rows):
    """Signals as the CSV header names them: "A.B[k] [U]" and "A.B.E [U]" are elements of A.B,
    "A.B [U]" a signal of its own. Left out: the row kind, columns of text, and signals of more
    than a dozen elements (per-station ones, which mean little without their coordinates)."""
    signals = {}
    for i, h in enumerate(header[1:], start=1):
        if h == "row" or (rows and all(math.isnan(_number(r[i])) and
                                       r[i].strip().lower() != "nan" for r in rows)):
            continue
        name, unit = h, ""
        if h.endswith("]") and " [" in h:
            name, unit = h[:h.rindex(" [")], h[h.rindex(" [") + 2:-1]
        if name.endswith("]") and "[" in name:
            column, element = name[:name.rindex("[")], name[name.rindex("["):]
        elif name.count(".") >= 2:
            column, element = name.rsplit(".", 1)
        else:
            column, element = name, None
        s = signals.setdefault(column, {"column": column, "unit": unit, "width": 0,
                                        "elements": []})
        s["width"] += 1
        s["elements"].append(element or column.split(".")[-1])
    return {"signals": [s for s in signals.values() if s["width"] <= 12]}


def _read_csv(path):
    if not os.path.exists(path):
        return None
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    return {"header": rows[0] if rows else [], "rows": rows[1:]}


def read_envelopes(directory, run):
    """The station envelopes of a campaign (DIRECTORY/campaign.h5: per station the smallest and
    largest value over every case and time), each matched to the per-station signal of `run`
    it envelopes, as dicts: column, unit, coordinates, min, max, cases."""
    path = os.path.join(directory, "campaign.h5")
    if not os.path.isfile(path):
        raise ResultsError(f"{path}: not found (sfhost campaign writes it)")
    try:
        import h5py
    except ImportError as e:
        raise ResultsError("reading campaign.h5 needs python3-h5py (scripts/install-deps)") from e
    text = lambda v: v.decode() if isinstance(v, bytes) else str(v)  # noqa: E731
    envelopes = []
    with h5py.File(path, "r") as f:
        cases = (int(np.count_nonzero(f["cases/status"].asstr()[()] == "ok"))
                 if "cases/status" in f else None)
        for name, g in (f["envelopes"].items() if "envelopes" in f else []):
            owner = name.split(".")[0]
            signal = next((s for s in run.signals if s.per_station and s.owner == owner and
                           (name in (s.column, f"{s.owner}.y{s.port}") or
                            text(g.attrs.get("name", "")) == s.name)), None)
            if signal is None or g["min"].shape != (signal.width,):
                continue
            envelopes.append({"column": signal.column, "unit": text(g.attrs.get("unit", "")),
                              "coordinates": signal.coordinates, "min": g["min"][()],
                              "max": g["max"][()], "cases": cases,
                              "campaign": os.path.basename(os.path.normpath(directory))})
    return envelopes
