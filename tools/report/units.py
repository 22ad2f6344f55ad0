"""Units an axis shows a person: forces in kN or MN, moments in kN m or MN m, pressures in kPa,
altitudes in km, angles in degrees; the values themselves stay in SI, and the report gives the SI
value on hover."""
import math

import numpy as np

# SI units that take a prefix on their first symbol (N m: kN m, Pa rad: kPa rad), and how far up.
PREFIXED = {"N": ("k", "M", "G"), "Pa": ("k", "M", "G"), "W": ("k", "M", "G"),
            "J": ("k", "M", "G"), "m": ("k",)}
RADIANS_PER_DEGREE = math.pi / 180.0


class DisplayUnit:
    """A unit to show values of `unit` in: shown = value / per (a power of 1000 is exact)."""

    def __init__(self, unit, shown, per):
        self.unit, self.shown, self.per = unit, shown, per

    def __call__(self, values):
        return np.asarray(values, dtype=float) / self.per

    def as_json(self):
        return {"unit": self.unit, "shown": self.shown, "per": self.per}


def display_unit(unit, values):
    """The unit that shows `values` (any shape, in `unit`) with at most three digits before the
    decimal point where a prefix allows; angles in degrees whatever their size."""
    unit = unit or ""
    words = unit.split(" ")
    if words[0] == "rad" or words[0].startswith("rad/"):
        return DisplayUnit(unit, "deg" + unit[3:], RADIANS_PER_DEGREE)
    prefixes = PREFIXED.get(words[0])
    if not prefixes:
        return DisplayUnit(unit, unit, 1.0)
    v = np.abs(np.asarray(values, dtype=float))
    v = v[np.isfinite(v)]
    peak = float(v.max()) if v.size else 0.0
    chosen, per = "", 1.0
    for k, prefix in enumerate(prefixes, start=1):
        if peak >= 1000.0 ** k:
            chosen, per = prefix, 1000.0 ** k
    return DisplayUnit(unit, chosen + unit, per)
