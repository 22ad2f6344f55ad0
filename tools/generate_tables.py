#!/usr/bin/env python3
"""Writes the coefficient tables of the loads block and of the lumped force and moment block.

    python3 tools/generate_tables.py [REPO_ROOT]

Deterministic and standard library only: every value below comes from closed-form models of a
slender finned vehicle in three configurations, and the few free amplitudes are solved (linear
solves and bisection) so that the stated entries and ranges hold. Nothing is random, nothing is
fitted to noise. The generator checks every property it promises before it writes a file and
refuses (exit 1, naming table, axis and index) when one is broken.

Vehicle and naming. Configuration 1 is the whole vehicle (79 body stations, nose first,
16.97 m); configuration 2 the upper stage after the booster has gone (the first 35 stations);
configuration 3 the final stage (the first 13 stations, own reference diameter 0.858 m). Angles
are in degrees; coefficients refer to the configuration's own reference area and diameter.
Reference diameters d_k 1.46, 1.46, 0.858 m, areas S_k = pi d_k^2 / 4, lengths L_k 16.97,
7.2531, 2.8012 m (the lumped block's constants).

What the station tables mean. signedAngleTable{79,35,13} hold the sectional normal-force
coefficient c_j = (dN/dx at station j) / (qbar d_k), unit 1. Station j of configuration k has
the width dx_j = b_{j+1} - b_j (b_0 = 0, b_j = (x_{j-1} + x_j) / 2, b_n = L_k, x the station
coordinates) and carries the normal force F_j = -qbar d_k dx_j c_j, in the lumped block's sign
(its normal force is -qbar S CN). The load integration block puts F_j at X_j, the station
coordinates (samples at positions 1 .. n) interpolated at leverArmPoints_k[j]. At every Mach
and angle breakpoint
    (A) sum_j dx_j c_j     =  (S_k / d_k) CN_k(M, a)
    (B) sum_j dx_j c_j X_j = -(S_k / d_k) L_k Cm_k(M, a)
with CN_k and Cm_k the lumped normalForceTable and momentTable (Cm about the nose). So the
station forces add up to the lumped normal force, and their moment about the reference point r,
sum_j F_j (X_j - r) = qbar S_k (L_k Cm_k + r CN_k), is the lumped static moment. (A) holds to
rounding everywhere; (B) too, except where configuration 3's range cannot carry the moment
(around Mach 1 at 20 degrees): there the residual is as small as the range allows, and the
generator prints the worst residual of each configuration and where it is.
absAngleTable{79,35,13} hold where each station's load acts: the offset of its centre of
pressure from the station centre, in station widths, positive aft (unit 1). They are never an
addend of a force.

Shapes in Mach number. A smoothed Prandtl-Glauert factor
    pg(M) = 1 / ((1 - M^2)^2 + d^4)^(1/4)
peaks exactly at Mach 1 and falls like 1/M supersonically; each family mixes it with a constant
(the part that does not depend on compressibility, e.g. slender-body lift), which gives the
transonic rise and the supersonic fall. Shapes are normalised where an entry is stated.

Shapes in angle. Linear (potential) lift goes as sin(a) cos(a), the viscous crossflow lift as
sin(a) |sin(a)|. Signed tables are built for the positive breakpoints and mirrored with an exact
negation, so they are odd to the bit. Tables over the angle magnitude use shape functions of
max(a, 2), so the 0- and 2-degree columns are the same expression and equal to the bit.
"""

import csv
import math
import os
import sys

MACH = [0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95, 1.0, 1.05, 1.1, 1.2, 1.53, 1.79, 2.01,
        2.51, 3.01, 3.54, 3.55, 4.01, 4.96, 5.95, 7.96]
SIGNED = [-20.0, -14.0, -10.0, -8.0, -6.0, -4.0, -2.0, 2.0, 4.0, 6.0, 8.0, 10.0, 14.0, 20.0]
MAGNITUDE = [0.0, 2.0, 4.0, 6.0, 8.0, 10.0, 14.0, 20.0]
MACH_1 = MACH.index(1.0)

# Station centres along the body from the nose, metres (the vehicle's station coordinates).
X = [0.1093625, 0.3280875, 0.5468124999999999, 0.7655375, 0.9901000000000001,
     1.2205000000000001, 1.4498375000000001, 1.6781125000000001, 1.9063875000000001, 2.1346625,
     2.340866666666667, 2.525, 2.709133333333333, 2.901366666666666, 3.1016999999999997,
     3.302033333333333, 3.502366666666666, 3.7027, 3.903033333333333, 4.117, 4.3446,
     4.5722000000000005, 4.7998, 5.015866666666668, 5.220400000000001, 5.424933333333334,
     5.6294666666666675, 5.8340000000000005, 6.0385333333333335, 6.2361375, 6.4268125000000005,
     6.6174875, 6.8081625, 6.9909, 7.165700000000001, 7.363625000000001, 7.584675, 7.80292,
     8.01836, 8.233799999999999, 8.44924, 8.66468, 8.880120000000002, 9.095559999999999, 9.311,
     9.526440000000001, 9.741880000000002, 9.962700000000002, 10.1889, 10.4151,
     10.641300000000001, 10.8675, 11.093700000000002, 11.3199, 11.5461, 11.772300000000001,
     11.99889642857143, 12.225889285714286, 12.452882142857144, 12.679875000000001,
     12.906867857142858, 13.133860714285715, 13.360853571428573, 13.587846428571428,
     13.814839285714285, 14.041832142857142, 14.268825, 14.495817857142857, 14.722810714285714,
     14.949803571428571, 15.169227777777778, 15.381083333333333, 15.592938888888888,
     15.804794444444443, 16.01665, 16.228505555555557, 16.44036111111111, 16.652216666666668,
     16.86407222222222]


class BrokenProperty(Exception):
    pass


def require(ok, table, where, what):
    if not ok:
        raise BrokenProperty(f"{table}: {where}: {what}")


# ---- shape functions -------------------------------------------------------------------------

def pg(m, d=0.45):
    return 1.0 / ((1.0 - m * m) ** 2 + d ** 4) ** 0.25


def compressible(m, weight):
    """Constant part plus `weight` times the Prandtl-Glauert part, 1 at Mach 1."""
    return (1.0 + weight * pg(m)) / (1.0 + weight * pg(1.0))


def linear_lift(a):
    r = math.radians(a)
    return math.sin(r) * math.cos(r)


def crossflow(a):
    r = math.radians(a)
    return math.sin(r) * abs(math.sin(r))


def window(x, start, end):
    """sin^2 bump, exactly 0 outside (start, end)."""
    if x <= start or x >= end:
        return 0.0
    return math.sin(math.pi * (x - start) / (end - start)) ** 2


def mach_step(m):
    """0 at Mach 0.2 rising smoothly to 1 at Mach 7.96."""
    t = (m - MACH[0]) / (MACH[-1] - MACH[0])
    return t * t * (3.0 - 2.0 * t)


def solve2(a11, a12, b1, a21, a22, b2):
    det = a11 * a22 - a12 * a21
    return (b1 * a22 - a12 * b2) / det, (a11 * b2 - b1 * a21) / det


def solve3(rows, rhs):
    """Gaussian elimination on a 3x3 system (small and well conditioned here)."""
    m = [list(r) + [b] for r, b in zip(rows, rhs)]
    for c in range(3):
        p = max(range(c, 3), key=lambda r: abs(m[r][c]))
        m[c], m[p] = m[p], m[c]
        for r in range(3):
            if r != c:
                f = m[r][c] / m[c][c]
                m[r] = [vr - f * vc for vr, vc in zip(m[r], m[c])]
    return [m[i][3] / m[i][i] for i in range(3)]


def bisect(f, target, low, high):
    """The amplitude in [low, high] at which the increasing f reaches target."""
    for _ in range(64):
        mid = 0.5 * (low + high)
        if f(mid) < target:
            low = mid
        else:
            high = mid
    return 0.5 * (low + high)


# ---- table containers ------------------------------------------------------------------------

class Table:
    """Values stored with dimension 0 (Mach) fastest; axes named as in the data file header."""

    def __init__(self, name, axes, f):
        self.name = name
        self.axes = axes  # list of (axis name, breakpoints)
        shape = [len(bp) for _, bp in axes]
        self.shape = shape
        self.values = []
        for index in grid(shape):
            self.values.append(f(*index))

    def at(self, *index):
        offset, stride = 0, 1
        for i, n in zip(index, self.shape):
            offset += i * stride
            stride *= n
        return self.values[offset]

    def write(self, path, comment):
        with open(path, "w", newline="") as out:
            for line in comment.strip().splitlines():
                out.write(f"# {line}\n")
            writer = csv.writer(out, lineterminator="\n")
            writer.writerow([n for n, _ in self.axes] + ["value"])
            for index, v in zip(grid(self.shape), self.values):
                writer.writerow([repr(self.axes[d][1][i]) for d, i in enumerate(index)] + [repr(v)])


def grid(shape):
    """Every index tuple in storage order, dimension 0 fastest."""
    total = 1
    for n in shape:
        total *= n
    for flat in range(total):
        index = []
        for n in shape:
            index.append(flat % n)
            flat //= n
        yield tuple(index)


def signed_table(name, stations, positive):
    """A Mach x signed angle (x station) table from its values at positive angles, mirrored."""
    axes = [("mach", MACH), ("angle_deg", SIGNED)]
    if stations:
        axes.append(("station", [float(s) for s in range(stations)]))

    def value(im, ia, *station):
        if ia >= 7:
            return positive(im, SIGNED[ia], *station)
        return -positive(im, SIGNED[13 - ia], *station)

    return Table(name, axes, value)


def magnitude_table(name, stations, f):
    axes = [("mach", MACH), ("angle_deg", MAGNITUDE)]
    if stations:
        axes.append(("station", [float(s) for s in range(stations)]))
    return Table(name, axes, lambda im, ia, *s: f(im, max(MAGNITUDE[ia], 2.0), MAGNITUDE[ia], *s))


# ---- station tables of the loads block -------------------------------------------------------
#
# Signed tables: the sectional normal-force coefficient of each station, dimensionless,
#   c_j = (dN/dx at station j) / (qbar d_k),
# d_k the configuration's reference diameter. Station j carries the normal force
#   F_j = -qbar d_k dx_j c_j
# (the lumped block's sign: minus qbar S CN), dx_j its width in configuration k (boundaries
# b_0 = 0, b_j = (x_{j-1} + x_j) / 2, b_n = L_k, which is where the last station's half width
# ends). The load integration block puts the load of station j at X_j, the station coordinates
# interpolated at its lever-arm point (below position 1 the first interval extended, position n
# the last station). At every Mach and angle breakpoint the tables are solved so that
#   (A) sum_j dx_j c_j     =  (S_k / d_k) CN_k(M, a)
#   (B) sum_j dx_j c_j X_j = -(S_k / d_k) L_k Cm_k(M, a)
# with CN_k, Cm_k the lumped tables (Cm about the nose): then the integrated station loads are the
# lumped normal force, and their moment about the moving reference point r, sum F_j (X_j - r),
# is the lumped static moment qbar S (L Cm + r CN). Where the value range forbids an exact (B)
# the residual is the smallest the correction reaches, and build() reports it.
#
# Each positive-angle column is a physical distribution plus a correction:
#   - slender-body potential lift (2 / d_k) dS/dx lift(M) sin(a)cos(a), dS/dx averaged over the
#     station (so the station sum is exactly the area gained): on the nose, a parabolic ogive to
#     the final stage's 0.858 m, on the final stage's base flare, on the adapter to the upper
#     stage's 1.46 m and on the booster's forward flare;
#   - viscous crossflow ETA (D(x) / d_k) cross(M) sin(a)|sin(a)|, D the local body diameter;
#   - fin lift fin(M) sin(a)cos(a) on a flat-topped root-chord shape over the booster fins
#     (configuration 1) and the upper stage's fins near its base (configuration 2), the amplitude
#     bisected so that the table's largest magnitude is the stated one;
#   - the telling entries: station 40 of configuration 1 lies on the booster's flare, whose area
#     gain and ETA are solved from its two stated Mach 1.0 entries; the nose tip (station 0) and
#     the base behind the booster fins (station 78) carry their own columns through theirs;
#   - the correction: the combination of two smooth shapes that meets (A) and (B), solved per
#     Mach and positive angle (the 2 x 2 system is fixed per configuration). In configuration 1
#     the shapes are w u and w u^2, u = (x - x_40) / L, zero at station 40, on a window that is
#     zero on the nose (stations 0 to 13) and at station 78; in configuration 2 w and w (x - x_24)
#     / L on a window zero on the nose; in configuration 3 1 and (x - L / 2) / L.
# The nose (stations 0 to 13) sees the same flow in configurations 1 and 2, so those columns of
# signedAngleTable35 are those of signedAngleTable79; the upper stage's fins and base make the
# rest its own. Configuration 3, referred to its own smaller diameter, would need more than its
# range allows where its lift is largest: there the correction stops at the range, (A) still
# exact, and the (B) residual is reported.

LIFT_WEIGHT, CROSS_WEIGHT, FIN_WEIGHT = 0.8, 0.3, 2.0
TELLING_SIGNED = {0: (-0.002785, 0.008119), 40: (0.02891, 0.3865), 78: (0.04341, 0.6015)}
SIGNED_LIMIT = {1: 2.232, 2: 0.7534, 3: 0.3923}
REFERENCE = {1: (1.46, 16.97, 79), 2: (1.46, 7.2531, 35), 3: (0.858, 2.8012, 13)}  # d, L, n
NOSE_STATIONS = 14  # stations 0 to 13: the nose, common to configurations 1 and 2
HERE = os.path.dirname(os.path.abspath(__file__))


def reference_area(k):
    d = REFERENCE[k][0]
    return math.pi * (d * d) / 4.0


def station_boundaries(k):
    _, length, n = REFERENCE[k]
    return [0.0] + [0.5 * (X[j - 1] + X[j]) for j in range(1, n)] + [length]


def station_widths(k):
    b = station_boundaries(k)
    return [b[j + 1] - b[j] for j in range(len(b) - 1)]


def read_values(path):
    with open(path) as f:
        rows = list(csv.reader(line for line in f if not line.startswith("#")))
    return [float(r[-1]) for r in rows[1:]]


def lever_arm_positions(k):
    """Where the load integration block puts each station's load: the station coordinates,
    samples at positions 1 .. n, interpolated at the lever-arm points."""
    n = REFERENCE[k][2]
    points = read_values(os.path.join(HERE, "..", "blocks", "lumpload", "data",
                                      f"leverArmPoints{k}.csv"))
    require(len(points) == n, f"leverArmPoints{k}", "length", f"{len(points)}, not {n}")

    def at(p):
        if p == n:
            return X[n - 1]
        i = 1 if p < 1.0 else (n - 1 if p >= n else int(p))
        return X[i - 1] + (p - i) * (X[i] - X[i - 1])
    return [at(p) for p in points]


def smoothstep(t):
    t = min(max(t, 0.0), 1.0)
    return t * t * (3.0 - 2.0 * t)


# The body: a parabolic ogive nose, then three smooth area steps (start, end, diameter before,
# diameter after). The booster's diameter is solved from station 40.
NOSE_LENGTH, FINAL_DIAMETER = 1.45, 0.858
FINAL_FLARE = (1.80, 2.8012, FINAL_DIAMETER, 1.12)
ADAPTER = (2.8012, 4.40, 1.12, 1.46)
BOOSTER_FLARE_SPAN = (8.01, 8.89)


def circle(diameter):
    return math.pi * diameter * diameter / 4.0


def nose_area(x):
    xi = min(max(x / NOSE_LENGTH, 0.0), 1.0)
    return circle(FINAL_DIAMETER) * (2.0 * xi - xi * xi) ** 2


def flare_area(x, booster_gain):
    """The area the flares and the adapter add to the nose's."""
    area = 0.0
    for start, end, before, after in (FINAL_FLARE, ADAPTER):
        area += (circle(after) - circle(before)) * smoothstep((x - start) / (end - start))
    start, end = BOOSTER_FLARE_SPAN
    return area + booster_gain * smoothstep((x - start) / (end - start))


def station_slopes(k, area):
    """dS/dx averaged over each station of configuration k: the area gained across it."""
    b = station_boundaries(k)
    return [(area(b[j + 1]) - area(b[j])) / (b[j + 1] - b[j]) for j in range(len(b) - 1)]


def local_diameter(x, booster_gain):
    return math.sqrt(4.0 * (nose_area(x) + flare_area(x, booster_gain)) / math.pi)


def telling_column(s):
    """A and B of A lift(M) sin(a)cos(a) + B cross(M) sin(a)|sin(a)| through the two stated
    Mach 1.0 entries of station s (both Mach shapes are 1 at Mach 1)."""
    at2, at20 = TELLING_SIGNED[s]
    return solve2(linear_lift(2.0), crossflow(2.0), at2, linear_lift(20.0), crossflow(20.0), at20)


# Viscous crossflow factor (crossflow drag coefficient times the finite-length factor).
ETA = 0.4
# The fins' own crossflow lift relative to their linear lift.
FIN_CROSSFLOW = 1.0


def booster_flare_and_impact():
    """The booster flare's area gain and the flares' impact factor from station 40's stated
    entries: its linear part is the flare's slender-body lift, its sin(a)|sin(a)| part the
    body's crossflow plus the impact of the flow on the flare's face."""
    d = REFERENCE[1][0]
    linear, quadratic = telling_column(40)  # (2/d) dS/dx and ETA D/d + K (2/d) dS/dx
    b, (start, end) = station_boundaries(1), BOOSTER_FLARE_SPAN
    per_gain = (smoothstep((b[41] - start) / (end - start)) -
                smoothstep((b[40] - start) / (end - start))) / (b[41] - b[40])
    gain = linear * d / 2.0 / per_gain
    impact = (quadratic - ETA * local_diameter(X[40], gain) / d) / linear
    return gain, impact


BOOSTER_GAIN, FLARE_IMPACT = booster_flare_and_impact()


def fin_chord(x, start, end):
    """The fin load along its root chord from start to end, sin(pi t), 0 outside."""
    if x <= start or x >= end:
        return 0.0
    return math.sin(math.pi * (x - start) / (end - start))


FIN_SPAN = {1: (X[72], 0.5 * (X[77] + X[78])),  # booster fins, trailing edge at the base station
            2: (X[24], REFERENCE[2][1]),         # upper-stage fins, to its base
            3: None}


class StationModel:
    """The physical part of one configuration's signed table, split into the part that does not
    depend on the fin amplitude and the fin part, at the positive angle breakpoints."""

    def __init__(self, k):
        d, length, n = REFERENCE[k]
        self.k, self.n = k, n
        gain = BOOSTER_GAIN if k == 1 else 0.0
        nose = station_slopes(k, nose_area)
        flares = station_slopes(k, lambda x: flare_area(x, gain))
        fins = [fin_chord(x, *FIN_SPAN[k]) if FIN_SPAN[k] else 0.0 for x in X[:n]]
        self.potential = [2.0 / d * (s + f) for s, f in zip(nose, flares)]
        self.crossflow = [ETA * local_diameter(x, gain) / d + FLARE_IMPACT * 2.0 / d * f
                          for x, f in zip(X, flares)]
        self.fins = fins
        self.columns = {0: telling_column(0)} if k in (1, 2) else {}
        if k == 1:
            self.columns[78] = telling_column(78)

    def base(self, im, angle, j):
        m = MACH[im]
        if j in self.columns:
            a, b = self.columns[j]
        else:
            a, b = self.potential[j], self.crossflow[j]
        return (a * compressible(m, LIFT_WEIGHT) * linear_lift(angle) +
                b * compressible(m, CROSS_WEIGHT) * crossflow(angle))

    def fin(self, im, angle, j):
        return self.fins[j] * compressible(MACH[im], FIN_WEIGHT) * (
            linear_lift(angle) + FIN_CROSSFLOW * crossflow(angle))


def correction_shapes(k):
    n = REFERENCE[k][2]
    length = REFERENCE[k][1]
    if k == 1:
        def w(x):
            return (smoothstep((x - X[13]) / (X[18] - X[13])) *
                    smoothstep((X[78] - x) / (X[78] - X[73])))
        u = [(x - X[40]) / length for x in X[:n]]
        return ([w(x) * v for x, v in zip(X, u)], [w(x) * v * v for x, v in zip(X, u)])
    if k == 2:
        w = [smoothstep((x - X[13]) / (X[17] - X[13])) for x in X[:n]]
        return w, [wj * (x - X[24]) / length for wj, x in zip(w, X)]
    return [1.0] * n, [(x - 0.5 * length) / length for x in X[:n]]


def lumped_targets(k, normal, moment):
    """(A) and (B) right-hand sides at (Mach index, angle index)."""
    d, length, _ = REFERENCE[k]
    s_over_d = reference_area(k) / d
    return (lambda im, ia: s_over_d * normal.at(im, ia),
            lambda im, ia: -(s_over_d * length) * moment.at(im, ia))


class Balance:
    """Solves the correction of one configuration: exact (A) and (B) where the range allows,
    else exact (A) and the smallest (B) residual along the shapes' (A)-keeping direction."""

    def __init__(self, k, normal, moment):
        self.k = k
        self.dx = station_widths(k)
        self.arm = lever_arm_positions(k)
        self.g1, self.g2 = correction_shapes(k)
        self.force, self.moment = lumped_targets(k, normal, moment)
        self.limit = SIGNED_LIMIT[k]
        self.m11 = sum(w * g for w, g in zip(self.dx, self.g1))
        self.m12 = sum(w * g for w, g in zip(self.dx, self.g2))
        self.m21 = sum(w * g * x for w, g, x in zip(self.dx, self.g1, self.arm))
        self.m22 = sum(w * g * x for w, g, x in zip(self.dx, self.g2, self.arm))
        self.stopped = set()  # (Mach index, angle index) where the range stops the correction

    def column(self, im, ia, base):
        force = sum(w * c for w, c in zip(self.dx, base))
        moment = sum(w * c * x for w, c, x in zip(self.dx, base, self.arm))
        alpha, beta = solve2(self.m11, self.m12, self.force(im, ia) - force,
                             self.m21, self.m22, self.moment(im, ia) - moment)
        exact = [c + alpha * a + beta * b for c, a, b in zip(base, self.g1, self.g2)]
        if max(abs(c) for c in exact) <= self.limit * (1.0 + 1e-12):  # the bisected largest
            return exact
        self.stopped.add((im, ia))
        return self.limited(im, ia, base, beta)

    def limited(self, im, ia, base, beta):
        """The correction with every value held to the range: c = clip(base + alpha g1 + beta
        g2). The force sum grows with alpha (g1 >= 0), so alpha is bisected for (A) at each
        beta; beta is then bisected for (B), or, where no beta reaches it, pushed as far as the
        range lets the moment go (towards the range's own limit, full load at both ends)."""
        name = f"signedAngleTable{REFERENCE[self.k][2]}"
        require(min(self.g1) >= 0.0, name, f"mach index {im}, angle_deg index {ia}",
                "the range stops a correction that cannot be held to it")
        limit, target_a, target_b = self.limit, self.force(im, ia), self.moment(im, ia)

        def values(alpha, beta):
            return [min(max(c + alpha * a + beta * b, -limit), limit)
                    for c, a, b in zip(base, self.g1, self.g2)]

        def alpha_for(beta):
            reach = 4.0 * limit + max(abs(c) + abs(beta * b) for c, b in zip(base, self.g2))
            low, high = -reach / max(self.g1), reach / max(self.g1)
            for _ in range(100):
                mid = 0.5 * (low + high)
                if sum(w * c for w, c in zip(self.dx, values(mid, beta))) < target_a:
                    low = mid
                else:
                    high = mid
            return 0.5 * (low + high)

        def moment_gap(beta):
            c = values(alpha_for(beta), beta)
            return sum(w * v * x for w, v, x in zip(self.dx, c, self.arm)) - target_b

        direction = -1.0 if moment_gap(beta) > 0.0 else 1.0
        near, far, reached = beta, beta, False
        for step in range(24):  # far enough that the range holds all but a station or two
            far = beta + direction * 2.0 ** (step - 10)
            if (moment_gap(far) > 0.0) == (direction > 0.0):
                reached = True
                break
            near = far
        if reached:
            for _ in range(100):
                mid = 0.5 * (near + far)
                if (moment_gap(mid) > 0.0) == (direction > 0.0):
                    far = mid
                else:
                    near = mid
        return self.polish(values(alpha_for(far), far), target_a, target_b, reached)

    def polish(self, c, target_a, target_b, both):
        """The bisections leave rounding-sized residuals; the stations the range does not hold
        take them up through the shapes restricted to them."""
        free = [abs(v) < self.limit for v in c]
        g1 = [a if f else 0.0 for a, f in zip(self.g1, free)]
        g2 = [b if f else 0.0 for b, f in zip(self.g2, free)]
        gap_a = target_a - sum(w * v for w, v in zip(self.dx, c))
        gap_b = target_b - sum(w * v * x for w, v, x in zip(self.dx, c, self.arm))
        m11 = sum(w * a for w, a in zip(self.dx, g1))
        if both:
            m12 = sum(w * b for w, b in zip(self.dx, g2))
            m21 = sum(w * a * x for w, a, x in zip(self.dx, g1, self.arm))
            m22 = sum(w * b * x for w, b, x in zip(self.dx, g2, self.arm))
            alpha, beta = solve2(m11, m12, gap_a, m21, m22, gap_b)
        else:
            alpha, beta = gap_a / m11, 0.0
        return [v + alpha * a + beta * b for v, a, b in zip(c, g1, g2)]


def amplitude_for_largest(make, target):
    """make(amplitude) is affine in the amplitude while the range does not stop the correction:
    bisect on its two precomputed parts."""
    base = make(0.0).values
    feature = [v - b for v, b in zip(make(1.0).values, base)]
    return bisect(lambda f: max(abs(b + f * g) for b, g in zip(base, feature)), target, 0.0, 20.0)


def signed_station_table(k, fin_amplitude, balance):
    n = REFERENCE[k][2]
    model = StationModel(k)
    positive = {}
    for ia in range(7, 14):
        for im in range(24):
            base = [model.base(im, SIGNED[ia], j) + fin_amplitude * model.fin(im, SIGNED[ia], j)
                    for j in range(n)]
            positive[im, ia] = balance.column(im, ia, base)
    return signed_table(f"signedAngleTable{n}", n,
                        lambda im, a, s: positive[im, SIGNED.index(a)][s])


# Absolute tables: the local centre of pressure of each station's load, as an offset from the
# station centre in station widths (positive aft), the ratio of a station moment to its normal
# force. At 0 degrees the ratio is undefined and the 2-degree value is carried, hence the flat
# first interval. Over angle it dips as the crossflow lift sets in, then peaks near 10 degrees
# where the body vortices move aft, and falls back; the four stated Mach 1.0 values of station 40
# fix the constant and three angle shapes. Away from station 40 the distribution scales with a
# smooth station profile. Near the nose tip, where the station's normal force changes sign, the
# ratio grows large: positive at small angles, negative at large ones; the two lobe amplitudes are
# bisected for the stated largest and smallest values.

ABS_TELLING = {2.0: 0.8282, 4.0: 0.6491, 10.0: 2.78, 20.0: 0.8142}


def abs_shapes(a):
    """Three shapes of max(a, 2), all exactly 0 at 2 degrees."""
    t = a - 2.0
    return (t / 18.0,
            t * math.exp(-t / 2.0),
            math.exp(-((a - 10.5) / 2.5) ** 2) * (1.0 - math.exp(-(t / 2.0) ** 2)))


def abs_station40():
    p = ABS_TELLING[2.0]
    rows = [abs_shapes(a) for a in (4.0, 10.0, 20.0)]
    q = solve3(rows, [ABS_TELLING[a] - p for a in (4.0, 10.0, 20.0)])
    return p, q


ABS_P, ABS_Q = abs_station40()


def abs_base(im, a, s):
    shape = ABS_P + sum(c * g for c, g in zip(ABS_Q, abs_shapes(a)))
    profile = 0.7 + 0.3 * X[s] / X[40]
    return profile * compressible(MACH[im], 0.25) * shape


def nose_lobes(im, a, x, positive, negative):
    near = window(x, -0.5, 1.6)  # the first few stations only
    t = a - 2.0
    return near * compressible(MACH[im], 0.5) * (positive * math.exp(-(t / 5.0) ** 2) -
                                                 negative * (1.0 - math.exp(-(t / 8.0) ** 2)))


def abs_table(name, stations, scale, positive, negative):
    return magnitude_table(name, stations, lambda im, a, _, s: scale * abs_base(im, a, s) +
                           nose_lobes(im, a, X[s], positive, negative))


def solve_lobes(name, stations, scale, low, high):
    base = abs_table(name, stations, scale, 0.0, 0.0).values
    up = [v - b for v, b in zip(abs_table(name, stations, scale, 1.0, 0.0).values, base)]
    down = [v - b for v, b in zip(abs_table(name, stations, scale, 0.0, 1.0).values, base)]

    def extremes(p, n):
        values = [b + p * u + n * d for b, u, d in zip(base, up, down)]
        return max(values), min(values)
    p = bisect(lambda p: extremes(p, 0.0)[0], high, 0.0, 100.0)
    n = bisect(lambda n: -extremes(p, n)[1], -low, 0.0, 100.0)
    return abs_table(name, stations, scale, p, n)


# ---- total-angle tables, shared by both blocks -----------------------------------------------
#
# Axial force: the stated 0-degree column of configuration 1 (zero-lift drag: flat subsonic,
# drag rise to Mach 1.1, supersonic fall) times an angle factor 1 + k(M) sin^2(a)/sin^2(20), k
# falling smoothly with Mach; k(0.2) and k(1.1) are solved from the stated 20-degree value at
# Mach 0.2 and from the table's largest value, which lies at Mach 1.1 and 20 degrees.
# Configurations 2 and 3 scale the column by r(M) = r0 + (r1 - r0) ((M - 0.2)/7.76)^p, with r0,
# the exponent p and r1 solved from the stated values at Mach 0.2 and 1.0 and the smallest value
# (Mach 7.96, 0 degrees).

AXIAL_ZERO_ANGLE = [0.3502, 0.3549, 0.3595, 0.3642, 0.3688, 0.3745, 0.3802, 0.4339, 0.4924, 0.6602,
                    0.6862, 0.7122, 0.6929, 0.5317, 0.4767, 0.4469, 0.3745, 0.3020, 0.2611, 0.2603,
                    0.2244, 0.1743, 0.1301, 0.0813]
MACH_1_1 = MACH.index(1.1)
AXIAL = {  # configuration: (Mach 0.2 at 0, Mach 0.2 at 20, Mach 1.0 at 0, smallest, largest)
    1: (0.3502, 0.4309, 0.6602, 0.0813, 0.8532),
    2: (0.2737, 0.3091, 0.5159, 0.0611, 0.6143),
    3: (0.2506, 0.283, 0.4724, 0.0559, 0.5624),
}


def axial_table(config):
    at0, at20, at1, smallest, largest = AXIAL[config]
    r0 = at0 / AXIAL_ZERO_ANGLE[0]
    r1 = smallest / AXIAL_ZERO_ANGLE[-1]
    if config == 1:
        ratio = [1.0] * len(MACH)
    else:
        p = math.log((at1 / AXIAL_ZERO_ANGLE[MACH_1] - r0) / (r1 - r0)) / \
            math.log((1.0 - MACH[0]) / (MACH[-1] - MACH[0]))
        ratio = [r0 + (r1 - r0) * ((m - MACH[0]) / (MACH[-1] - MACH[0])) ** p for m in MACH]
    k_low = at20 / at0 - 1.0
    k_transonic = largest / (AXIAL_ZERO_ANGLE[MACH_1_1] * ratio[MACH_1_1]) - 1.0
    k_high = 0.65 * k_low
    decay = -math.log((k_transonic - k_high) / (k_low - k_high)) / (1.1 - MACH[0])

    def value(im, a, _):
        k = k_high + (k_low - k_high) * math.exp(-decay * (MACH[im] - MACH[0]))
        growth = (math.sin(math.radians(a)) / math.sin(math.radians(20.0))) ** 2
        return AXIAL_ZERO_ANGLE[im] * ratio[im] * (1.0 + k * growth)
    return magnitude_table(f"axialForceTable{config}", 0, lambda im, _, a: value(im, a, None))


# Roll damping. Configuration 1 (fins on the booster): Clp(M) (1 + q(M) w(a)), w a smoothstep
# from 0 at 0 degrees to 1 at 10 degrees and exactly 1 beyond (fin damping no longer grows once
# the leeward fin is stalled), so the 10, 14 and 20 degree columns are equal. |Clp| falls from
# 15.055 at Mach 0.2 to 5.3753 at Mach 7.96 through a logistic step in Mach with a small
# transonic hump; q runs from 0.6177 to 0.7584 (the stated 20-degree values). Configurations 2 and
# 3 have no fins: body skin-friction damping only, four to five orders smaller and independent of
# angle, with the same Mach shape between the stated end values.

ROLL = {1: (-15.055, -5.3753, -24.355, -9.4517), 2: (-7.7126e-05, -3.9e-05), 3: (-4.3439e-05, -2.1966e-05)}


def roll_mach_shape(m):
    def logistic(v):
        return 1.0 / (1.0 + math.exp((v - 1.6) / 0.6))
    hump = 0.08 * math.exp(-((m - 1.05) / 0.2) ** 2)
    return (logistic(m) - logistic(MACH[-1])) / (logistic(MACH[0]) - logistic(MACH[-1])) + hump


def roll_table(config):
    first, last = ROLL[config][:2]

    def clp(m):
        return last + (first - last) * roll_mach_shape(m)

    def value(im, a):
        m = MACH[im]
        if config != 1:
            return clp(m)
        q0 = ROLL[1][2] / first - 1.0
        q1 = ROLL[1][3] / last - 1.0
        q = q0 + (q1 - q0) * mach_step(m)
        t = min(a / 10.0, 1.0)
        w = t * t * (3.0 - 2.0 * t) if t < 1.0 else 1.0
        return clp(m) * (1.0 + q * w)
    return magnitude_table(f"rollDampingTable{config}", 0, lambda im, _, a: value(im, a))


# ---- the remaining lumped tables ---------------------------------------------------------------
#
# Normal force: A lift(M) sin(a)cos(a) + B cross(M) sin(a)|sin(a)|, A and B solved from the
# stated Mach 0.2 values at 2 and 20 degrees; the lift weight of the Prandtl-Glauert part is
# bisected so that Mach 1.0 at 20 degrees gives the stated value (both Mach shapes peak at
# Mach 1, so that entry is the largest magnitude). Pitching moment about the nose (x = 0),
# referred to S and L (the lumped block adds x CN for its moving reference point x): minus the
# same form with its own A and B from the Mach 0.2 values, times g(M) that moves
# smoothly from 1 at Mach 0.2 to the value that gives the stated Mach 7.96 entry (the centre of
# pressure moves aft supersonically; -L Cm / CN, the centre of pressure, is 10.6 to 11.5 m in
# configuration 1, 3.6 to 4.5 m in 2 and 1.5 to 1.9 m in 3: a stable finned vehicle). Pitch
# damping at either anchor: Cmq(M) (1 + h sin^2 a /
# sin^2 20), Cmq with the transonic rise, normalised to the stated Mach 0.2 values at 0 degrees,
# h from the stated 20-degree values.

NORMAL = {1: (0.1693, 2.0738, 2.7877), 2: (0.1028, 1.1229, 1.5094), 3: (0.0941, 1.0281, 1.382)}
MOMENT = {1: (-0.1065, -1.4053, -0.9394), 2: (-0.0541, -0.7012, -0.4954),
          3: (-0.054, -0.7004, -0.4948)}
DAMPING_FIRST = {1: (-0.6524, -1.4803), 2: (-0.2588, -1.3242), 3: (-0.1458, -0.7458)}
DAMPING_SECOND = {1: (-0.7592, -3.2321), 2: (-0.2305, -0.8634), 3: (-0.1298, -0.4863)}
LUMPED_CROSS_WEIGHT = 0.3


def pitch_plane_form(at2, at20, lift_weight):
    m = MACH[0]
    lift, cross = compressible(m, lift_weight), compressible(m, LUMPED_CROSS_WEIGHT)
    a, b = solve2(lift * linear_lift(2.0), cross * crossflow(2.0), at2,
                  lift * linear_lift(20.0), cross * crossflow(20.0), at20)
    return lambda m, angle: (a * compressible(m, lift_weight) * linear_lift(angle) +
                             b * compressible(m, LUMPED_CROSS_WEIGHT) * crossflow(angle))


def normal_lift_weight(config):
    at2, at20, at1 = NORMAL[config]
    return bisect(lambda w: pitch_plane_form(at2, at20, w)(1.0, 20.0), at1, 0.0, 10.0)


def normal_table(config):
    at2, at20, _ = NORMAL[config]
    form = pitch_plane_form(at2, at20, normal_lift_weight(config))
    return signed_table(f"normalForceTable{config}", 0, lambda im, a: form(MACH[im], a))


def moment_table(config):
    at2, at20, at_high = MOMENT[config]
    form = pitch_plane_form(at2, at20, normal_lift_weight(config))
    g_high = at_high / form(MACH[-1], 20.0)
    return signed_table(f"momentTable{config}", 0, lambda im, a: form(MACH[im], a) *
                        (1.0 + (g_high - 1.0) * mach_step(MACH[im])))


def damping_table(name, stated):
    at0, at20 = stated
    h = at20 / at0 - 1.0

    def value(im, a):
        growth = (math.sin(math.radians(a)) / math.sin(math.radians(20.0))) ** 2
        return at0 * compressible(MACH[im], 0.6) / compressible(MACH[0], 0.6) * (1.0 + h * growth)
    return magnitude_table(name, 0, lambda im, _, a: value(im, a))


# ---- checks ------------------------------------------------------------------------------------

def matches(got, stated):
    """Equal to the stated value to its last written digit, and to at least four significant
    digits."""
    mantissa = repr(abs(stated)).split("e")[0].replace(".", "").lstrip("0")
    digits = max(len(mantissa), 4)
    return abs(got - stated) <= 0.5 * 10 ** (math.floor(math.log10(abs(stated))) - digits + 1)


def check_signed(table):
    n = table.shape
    stations = n[2] if len(n) == 3 else 1
    for index in grid(n):
        im, ia = index[0], index[1]
        mirrored = (im, 13 - ia) + index[2:]
        require(table.at(*index) == -table.at(*mirrored), table.name,
                f"angle_deg index {ia}, mach index {im}", "not the negation of its mirror")
    del stations


def check_flat(table):
    for index in grid(table.shape):
        if index[1] == 0:
            flat = (index[0], 1) + index[2:]
            require(table.at(*index) == table.at(*flat), table.name,
                    f"angle_deg index 0, mach index {index[0]}", "differs from 2 degrees")


def check_entry(table, index, stated):
    got = table.at(*index)
    require(matches(got, stated), table.name, f"index {index}", f"is {got}, stated {stated}")


def check_range(table, low, high):
    smallest, largest = min(table.values), max(table.values)
    require(matches(smallest, low) and matches(largest, high), table.name, "value",
            f"range {smallest} to {largest}, stated {low} to {high}")


def check_sign(table, sign, angles=None):
    for index, v in zip(grid(table.shape), table.values):
        if angles is not None and angles[index[1]] <= 0:
            continue
        require(v * sign > 0, table.name, f"index {index}", f"{v} has the wrong sign")


BALANCE_EXACT = 1e-13  # relative; what rounding leaves of an exact solve


def balance_residuals(table, k, normal, moment):
    """Relative residuals of (A) and (B) at every positive angle breakpoint, summed afresh from
    the table's values: {(Mach index, angle index): (A residual, B residual)}."""
    dx, arm = station_widths(k), lever_arm_positions(k)
    force, moment_target = lumped_targets(k, normal, moment)
    out = {}
    for ia in range(7, 14):
        for im in range(24):
            c = [table.at(im, ia, j) for j in range(len(dx))]
            a = sum(w * v for w, v in zip(dx, c))
            b = sum(w * v * x for w, v, x in zip(dx, c, arm))
            out[im, ia] = (abs(a - force(im, ia)) / abs(force(im, ia)),
                           abs(b - moment_target(im, ia)) / abs(moment_target(im, ia)))
    return out


def check_balance(table, k, normal, moment, stopped):
    """(A) exact everywhere, (B) exact except where the range stopped the correction; gives the
    worst residual of each and where it is."""
    residuals = balance_residuals(table, k, normal, moment)
    for (im, ia), (ra, rb) in residuals.items():
        where = f"mach index {im}, angle_deg index {ia}"
        require(ra <= BALANCE_EXACT, table.name, where, f"force sum off by {ra:.3g} (relative)")
        require(rb <= BALANCE_EXACT or (im, ia) in stopped, table.name, where,
                f"moment sum off by {rb:.3g} (relative)")
    worst_a = max(residuals, key=lambda key: residuals[key][0])
    worst_b = max(residuals, key=lambda key: residuals[key][1])
    inexact = sorted((key for key, (_, rb) in residuals.items() if rb > BALANCE_EXACT),
                     key=lambda key: (key[1], key[0]))
    return {"force": (residuals[worst_a][0], worst_a), "moment": (residuals[worst_b][1], worst_b),
            "stopped": len(stopped), "inexact": [(key, residuals[key][1]) for key in inexact]}


# ---- the whole set -----------------------------------------------------------------------------

def build():
    normals = {k: normal_table(k) for k in (1, 2, 3)}
    moments = {k: moment_table(k) for k in (1, 2, 3)}
    signed, residuals = [], {}
    for k in (1, 2, 3):
        balance = Balance(k, normals[k], moments[k])
        amplitude = 0.0
        if FIN_SPAN[k]:
            amplitude = amplitude_for_largest(
                lambda f: signed_station_table(k, f, balance), SIGNED_LIMIT[k])
        table = signed_station_table(k, amplitude, balance)
        check_signed(table)
        check_range(table, -SIGNED_LIMIT[k], SIGNED_LIMIT[k])
        residuals[k] = check_balance(table, k, normals[k], moments[k], balance.stopped)
        signed.append(table)
    t79, t35, t13 = signed
    for s, (at2, at20) in TELLING_SIGNED.items():
        check_entry(t79, (MACH_1, SIGNED.index(2.0), s), at2)
        check_entry(t79, (MACH_1, SIGNED.index(20.0), s), at20)
    for index in grid(t35.shape):
        if index[2] < NOSE_STATIONS:
            require(t35.at(*index) == t79.at(*index), t35.name, f"index {index}",
                    "nose station differs from signedAngleTable79")

    a79 = solve_lobes("absAngleTable79", 79, 1.0, -13.29, 13.11)
    a35 = solve_lobes("absAngleTable35", 35, 0.55, -3.470, 3.323)
    a13 = solve_lobes("absAngleTable13", 13, 0.4, -1.476, 2.113)
    for t, low, high in ((a79, -13.29, 13.11), (a35, -3.470, 3.323), (a13, -1.476, 2.113)):
        check_flat(t)
        check_range(t, low, high)
    for a, stated in ABS_TELLING.items():
        check_entry(a79, (MACH_1, MAGNITUDE.index(a), 40), stated)
    check_entry(a79, (MACH_1, 0, 40), ABS_TELLING[2.0])

    shared, lumped = [], []
    for c in (1, 2, 3):
        axial = axial_table(c)
        at0, at20, at1, smallest, largest = AXIAL[c]
        check_sign(axial, 1)
        check_range(axial, smallest, largest)
        check_entry(axial, (0, 0), at0)
        check_entry(axial, (0, 7), at20)
        check_entry(axial, (MACH_1, 0), at1)
        if c == 1:
            for im, stated in enumerate(AXIAL_ZERO_ANGLE):
                check_entry(axial, (im, 0), stated)
        roll = roll_table(c)
        check_sign(roll, -1)
        stated = ROLL[c]
        check_entry(roll, (0, 0), stated[0])
        check_entry(roll, (23, 0), stated[1])
        if c == 1:
            check_entry(roll, (0, 7), stated[2])
            check_entry(roll, (23, 7), stated[3])
            check_range(roll, stated[2], stated[1])
        for im in range(24):
            columns = range(8) if c != 1 else (5, 6, 7)
            require(len({roll.at(im, j) for j in columns}) == 1, roll.name, f"mach index {im}",
                    "columns not equal")
        shared += [axial, roll]

        normal = normals[c]
        moment = moments[c]
        first = damping_table(f"dampingTableFirst{c}", DAMPING_FIRST[c])
        second = damping_table(f"dampingTableSecond{c}", DAMPING_SECOND[c])
        for t in (normal, moment):
            check_signed(t)
        check_sign(normal, 1, SIGNED)
        check_sign(moment, -1, SIGNED)
        check_sign(first, -1)
        check_sign(second, -1)
        check_entry(normal, (0, 7), NORMAL[c][0])
        check_entry(normal, (0, 13), NORMAL[c][1])
        check_entry(normal, (MACH_1, 13), NORMAL[c][2])
        require(max(abs(v) for v in normal.values) == abs(normal.at(MACH_1, 13)), normal.name,
                "mach index 9, angle_deg index 13", "not the largest magnitude")
        check_entry(moment, (0, 7), MOMENT[c][0])
        check_entry(moment, (0, 13), MOMENT[c][1])
        check_entry(moment, (23, 13), MOMENT[c][2])
        for t, stated in ((first, DAMPING_FIRST[c]), (second, DAMPING_SECOND[c])):
            check_entry(t, (0, 0), stated[0])
            check_entry(t, (0, 7), stated[1])
        lumped += [normal, moment, first, second]
    return [t79, t35, t13, a79, a35, a13], shared, lumped, residuals


COMMENTS = {
    "signedAngleTable": "Sectional normal-force coefficient of each body station (unit 1), "
                        "c = (dN/dx) / (qbar d) with d the configuration's reference diameter, "
                        "over Mach number and signed flow angle (degrees); odd in the angle.\n"
                        "Station j carries the force -qbar d dx_j c_j (dx_j its width); summed, "
                        "and taken about the load integration block's lever arms, the station "
                        "forces give the lumped normal force and static moment (see "
                        "tools/generate_tables.py).",
    "absAngleTable": "Centre of pressure of each station's load (unit 1): its offset from the "
                     "station centre in station widths, positive aft, over Mach number and flow "
                     "angle magnitude (degrees); where the station's load acts, never a force. "
                     "The 0-degree column carries the 2-degree value.",
    "axialForceTable": "Axial-force coefficient over Mach number and total angle of attack "
                       "(degrees).",
    "rollDampingTable": "Roll-damping coefficient over Mach number and total angle of attack "
                        "(degrees).",
    "normalForceTable": "Normal-force coefficient over Mach number and angle (degrees); odd.",
    "momentTable": "Pitching-moment coefficient about the nose (x = 0), referred to the reference "
                   "area and length, over Mach number and angle (degrees); odd. The block adds "
                   "the reference point's offset times the normal-force coefficient.",
    "dampingTableFirst": "Pitch-damping coefficient with the reference point at the first anchor, "
                         "over Mach number and angle magnitude (degrees).",
    "dampingTableSecond": "Pitch-damping coefficient with the reference point at the second "
                          "anchor, over Mach number and angle magnitude (degrees).",
}


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    try:
        station, shared, lumped, residuals = build()
    except BrokenProperty as broken:
        print(f"generate_tables: {broken}", file=sys.stderr)
        return 1
    for folder, tables in (("blocks/airload/data", station), ("common/data", shared),
                           ("blocks/lumped/data", lumped)):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
        for t in tables:
            family = t.name.rstrip("0123456789")
            t.write(os.path.join(root, folder, t.name + ".csv"),
                    COMMENTS[family] + "\nWritten by tools/generate_tables.py; do not edit.")
    print_residuals(residuals)
    return 0


def print_residuals(residuals):
    print("generate_tables: station sums against the lumped tables, worst relative residual")
    print("  config  (A) force               (B) moment              held to the range")
    for k, r in residuals.items():
        cells = []
        for what in ("force", "moment"):
            value, (im, ia) = r[what]
            cells.append(f"{value:9.2e} M {MACH[im]:<4g} {SIGNED[ia]:>3g} deg")
        print(f"  {k:^6}  {cells[0]:<22}  {cells[1]:<22}  {r['stopped']} of 168 cells")
    for k, r in residuals.items():
        for (im, ia), value in r["inexact"]:
            print(f"generate_tables: configuration {k}, Mach {MACH[im]:g}, +-{SIGNED[ia]:g} deg: "
                  f"(B) relative residual {value:.3g}")


if __name__ == "__main__":
    sys.exit(main())
