#!/usr/bin/env python3
"""Writes the schedule data set that every playback instance of the blocks uses.

    tools/schedule/generate_schedule.py [OUTPUT_DIR]     (default: common/data)

Two data files, each a `time,value` table of 518 rows over the same times:
  configurationByTime.csv   the vehicle configuration (1.0, 2.0, 3.0), played back by hold
  referencePointByTime.csv  the moment reference point in metres from the nose, played back
                            linearly

Deterministic, standard library only. Every value is chosen as follows.

Times. The 500 points of an even division of 0.0 .. 187.48999999999998 s into 499 steps, point k
formed as (k * end) / 499 in 8-byte arithmetic (the product first, so that point 499 is the end
itself), merged in ascending order with 18 event times: the offsets 0.54, 8.54, 24.43, 53.71,
60.0 and 64.55 s after each configuration start (0.0, 69.22, 133.77999999999997), as far as they
fall before the end (133.77999999999997 + 53.71 is the end itself and adds nothing), the two later
starts, and 69.21, the instant 0.01 s before the second start. Each event must land at its listed
index; the generator stops otherwise.

Configuration. 1.0 before 69.22 s, 2.0 before 133.77999999999997 s, 3.0 from there on.

Reference point. The reference point is the centre of mass of the vehicle in its current
configuration, and it moves as propellant burns. Each burn phase p is described by the point x_a
where the phase starts, the point x_b where it ends and the share rho of the mass present at the
phase start that the phase burns. The propellant of the phase then sits at
    x_p = (x_a - (1 - rho) * x_b) / rho,
and once a fraction s of it is burnt the centre of mass is the mass balance
    x(s) = (x_a - rho * s * x_p) / (1 - rho * s).
The burnt fraction s(t) rises from 0 to 1 over the phase; it is the monotone cubic Hermite curve
(Fritsch-Carlson) through the fractions that the fixed rows of the phase give, with slope 0 where
the flow of a phase starts from rest or hands over to the next phase, so that the reference point
moves smoothly and never turns back within a phase.

  configuration 1: held at 9.852 until the motor has come up to pressure at 0.54 s, then one
                   phase burning 60 % of the mass, to 7.344 at 69.21 s.
  configuration 2: held at 5.6715 until 69.76 s (0.54 s after the start), then three phases: the
                   aft tank (30 %) moves the point forward to 5.27 at 79.655 s (grid point 212,
                   the minimum); the forward tank (30 %) moves it aft to 5.605 at 93.65 s (the
                   maximum); the aft tank again (30 %) moves it forward to 5.2345 at 133.77 s.
  configuration 3: one phase from its start at 133.78 s (this stage has no ignition delay),
                   burning 30 % of its mass, to 1.6044 at the end.

The fixed rows (listed values) are stored as their literals; the model meets them to within
rounding (checked to 1e-12 m). The generator checks the shape: never rising over configurations
1 and 3, and over configuration 2 falling to the minimum, rising to the maximum and falling to
the end.
"""

import os
import sys

END = 187.48999999999998
GRID_STEPS = 499
STARTS = [0.0, 69.22, 133.77999999999997]
OFFSETS = [0.54, 8.54, 24.43, 53.71, 60.0, 64.55]
EVENT_INDICES = [2, 24, 68, 146, 164, 177, 191, 192, 194, 216, 260, 339, 356, 370, 371, 373,
                 395, 439]

# Rows of the reference-point schedule that are fixed: index -> value in metres.
FIXED_ROWS = {
    0: 9.852, 1: 9.852, 2: 9.852,
    3: 9.851830798728328,
    4: 9.850723707683212,
    100: 8.942870970937937,
    191: 7.344,
    192: 5.6715, 193: 5.6715, 194: 5.6715,
    259: 5.60496509279034,
    370: 5.2345,
    371: 1.6791,
    372: 1.678450559622017,
    517: 1.6044,
}
# Turning points of configuration 2 that the model is given: index -> value.
CONFIG2_MINIMUM = (222, 5.27)   # grid point 212, 79.655 s
CONFIG2_MAXIMUM = (260, 5.605)  # the event 93.65 s


def fail(message):
    sys.exit("generate_schedule: " + message)


def schedule_times():
    grid = [(k * END) / GRID_STEPS for k in range(GRID_STEPS + 1)]
    events = [start + offset for start in STARTS for offset in OFFSETS if start + offset < END]
    events += STARTS[1:] + [STARTS[1] - 0.01]
    times = sorted(grid + events)
    if len(times) != 518:
        fail("scheduleTimes has %d points, not 518" % len(times))
    for i in range(1, len(times)):
        if not times[i - 1] < times[i]:
            fail("scheduleTimes does not increase at index %d" % i)
    for event, index in zip(sorted(events), EVENT_INDICES):
        if times[index] != event:
            fail("event time %r is not at index %d" % (event, index))
    return times


def configuration(t):
    if t < STARTS[1]:
        return 1.0
    if t < STARTS[2]:
        return 2.0
    return 3.0


def monotone_hermite(knots_t, knots_s, end_slopes):
    """Fritsch-Carlson monotone cubic through the knots; end_slopes (first, last) are given
    slopes or None for the one-sided secant."""
    n = len(knots_t)
    h = [knots_t[i + 1] - knots_t[i] for i in range(n - 1)]
    d = [(knots_s[i + 1] - knots_s[i]) / h[i] for i in range(n - 1)]
    m = [0.0] * n
    for i in range(1, n - 1):
        # Weighted harmonic mean of the neighbouring secants (zero at a flat stretch).
        if d[i - 1] * d[i] <= 0.0:
            m[i] = 0.0
        else:
            w1 = 2.0 * h[i] + h[i - 1]
            w2 = h[i] + 2.0 * h[i - 1]
            m[i] = (w1 + w2) / (w1 / d[i - 1] + w2 / d[i])
    m[0] = d[0] if end_slopes[0] is None else end_slopes[0]
    m[-1] = d[-1] if end_slopes[1] is None else end_slopes[1]
    for i in (0, n - 1):  # keep the end slopes inside the monotone range
        secant = d[0] if i == 0 else d[-1]
        m[i] = min(max(m[i], 0.0), 3.0 * secant)

    def s_of(t):
        i = 0
        while i < n - 2 and t >= knots_t[i + 1]:
            i += 1
        u = (t - knots_t[i]) / h[i]
        h00 = (1.0 + 2.0 * u) * (1.0 - u) * (1.0 - u)
        h10 = u * (1.0 - u) * (1.0 - u)
        h01 = u * u * (3.0 - 2.0 * u)
        h11 = u * u * (u - 1.0)
        return (h00 * knots_s[i] + h10 * h[i] * m[i] + h01 * knots_s[i + 1] +
                h11 * h[i] * m[i + 1])
    return s_of


class BurnPhase:
    """One burn phase: the mass balance of the class comment, with s(t) through the rows."""

    def __init__(self, rows, rho, slope_at_start, slope_at_end):
        (t_a, x_a), (t_b, x_b) = rows[0], rows[-1]
        self.x_a, self.rho = x_a, rho
        self.x_p = (x_a - (1.0 - rho) * x_b) / rho
        fractions = [(x_a - x) / (rho * (self.x_p - x)) for _, x in rows]
        fractions[0], fractions[-1] = 0.0, 1.0
        self.t_a, self.t_b = t_a, t_b
        self.s_of = monotone_hermite([t for t, _ in rows], fractions, (slope_at_start, slope_at_end))

    def covers(self, t):
        return self.t_a <= t <= self.t_b

    def __call__(self, t):
        s = self.s_of(t)
        return (self.x_a - self.rho * s * self.x_p) / (1.0 - self.rho * s)


def reference_points(times):
    def row(index):
        if index == CONFIG2_MINIMUM[0]:
            return times[index], CONFIG2_MINIMUM[1]
        if index == CONFIG2_MAXIMUM[0]:
            return times[index], CONFIG2_MAXIMUM[1]
        return times[index], FIXED_ROWS[index]

    phases = [
        # configuration 1: from the end of the ignition delay; the flow starts from rest.
        BurnPhase([row(i) for i in (2, 3, 4, 100, 191)], 0.60, 0.0, None),
        # configuration 2: aft tank, forward tank, aft tank; each hand-over at rest.
        BurnPhase([row(i) for i in (194, CONFIG2_MINIMUM[0])], 0.30, 0.0, 0.0),
        BurnPhase([row(i) for i in (CONFIG2_MINIMUM[0], 259, CONFIG2_MAXIMUM[0])], 0.30, 0.0, 0.0),
        BurnPhase([row(i) for i in (CONFIG2_MAXIMUM[0], 370)], 0.30, 0.0, None),
        # configuration 3: burning from its start.
        BurnPhase([row(i) for i in (371, 372, 517)], 0.30, None, None),
    ]
    held = {1: (0, 2), 2: (192, 194)}  # index ranges held at the configuration's first value

    values = []
    for index, t in enumerate(times):
        config = int(configuration(t))
        if config in held and held[config][0] <= index <= held[config][1]:
            model = FIXED_ROWS[held[config][0]]
        else:
            phase = next(p for p in phases if p.covers(t) and
                         int(configuration(p.t_a)) == config)
            model = phase(t)
        fixed = FIXED_ROWS.get(index)
        if index in (CONFIG2_MINIMUM[0], CONFIG2_MAXIMUM[0]):
            fixed = row(index)[1]
        if fixed is not None:
            if abs(model - fixed) > 1e-12:
                fail("the model misses the fixed row %d (%r, not %r)" % (index, model, fixed))
            model = fixed
        values.append(model)
    check_shape(times, values)
    return values


def check_shape(times, values):
    def never_rising(first, last, what):
        for i in range(first + 1, last + 1):
            if values[i] > values[i - 1]:
                fail("referencePointByTime rises at index %d (%s)" % (i, what))

    def never_falling(first, last, what):
        for i in range(first + 1, last + 1):
            if values[i] < values[i - 1]:
                fail("referencePointByTime falls at index %d (%s)" % (i, what))

    never_rising(0, 191, "configuration 1")
    never_rising(192, CONFIG2_MINIMUM[0], "configuration 2 before its minimum")
    never_falling(CONFIG2_MINIMUM[0], CONFIG2_MAXIMUM[0], "configuration 2 between its turns")
    never_rising(CONFIG2_MAXIMUM[0], 370, "configuration 2 after its maximum")
    never_rising(371, 517, "configuration 3")


def write_table(path, comment, times, values):
    with open(path, "w", newline="\n") as out:
        for line in comment:
            out.write("# " + line + "\n")
        out.write("time,value\n")
        for t, v in zip(times, values):
            out.write("%r,%r\n" % (t, v))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    output_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "common", "data")
    os.makedirs(output_dir, exist_ok=True)
    times = schedule_times()
    made_by = "Made by tools/schedule/generate_schedule.py; do not edit."
    write_table(os.path.join(output_dir, "configurationByTime.csv"),
                [made_by, "Vehicle configuration (1, 2, 3) over simulation time in seconds."],
                times, [configuration(t) for t in times])
    write_table(os.path.join(output_dir, "referencePointByTime.csv"),
                [made_by, "Moment reference point in metres from the nose over simulation time "
                 "in seconds."],
                times, reference_points(times))


if __name__ == "__main__":
    main()
