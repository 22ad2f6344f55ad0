// Breakpoint search and 2-D/3-D interpolation: the edge cases of the search (breakpoint hits,
// both sides of the range, NaN) and that interpolated values continue the end intervals' lines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "aero_breakpoints.h"
#include "exact_values.h"
#include "lookup.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Five breakpoints with unequal intervals, so that the bisection has work to do.
constexpr double kBreakpoints[] = {-2.0, 0.0, 1.5, 4.0, 10.0};
constexpr uint32_t kMaxIndex = 4;

struct SearchCase {
  const char* name;
  double x;
  uint32_t interval;
  double fraction;
};

class FindInterval : public ::testing::TestWithParam<SearchCase> {};

TEST_P(FindInterval, GivesIntervalAndFraction) {
  const SearchCase& c = GetParam();
  double fraction = -99.0;
  EXPECT_EQ(c.interval, findInterval(c.x, kBreakpoints, kMaxIndex, fraction));
  if (std::isnan(c.fraction)) {
    EXPECT_TRUE(std::isnan(fraction));
  } else {
    EXPECT_BITS_EQ(c.fraction, fraction);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindInterval,
    ::testing::Values(SearchCase{"FirstBreakpoint", -2.0, 0, 0.0},
                      SearchCase{"InteriorBreakpointStartsItsInterval", 1.5, 2, 0.0},
                      SearchCase{"OtherInteriorBreakpoint", 4.0, 3, 0.0},
                      SearchCase{"LastBreakpointEndsLastInterval", 10.0, 3, 1.0},
                      SearchCase{"InsideAnInterval", 7.0, 3, 0.5},
                      SearchCase{"JustBelowInteriorBreakpoint", std::nextafter(1.5, 0.0), 1,
                                 (std::nextafter(1.5, 0.0) - 0.0) / (1.5 - 0.0)},
                      SearchCase{"BelowRangeExtendsFirstInterval", -5.0, 0, -1.5},
                      SearchCase{"AboveRangeExtendsLastInterval", 19.0, 3, 2.5},
                      SearchCase{"NaNGivesLastInterval", kNaN, 3, kNaN},
                      SearchCase{"MinusInfinity", -INFINITY, 0, -INFINITY},
                      SearchCase{"PlusInfinity", INFINITY, 3, INFINITY}),
    [](const auto& info) { return std::string(info.param.name); });

/// Every breakpoint, its two neighbouring doubles and the midpoints, far outside, the infinities,
/// both zeros and NaN: the values at which a search can go wrong.
template <size_t N>
std::vector<double> probesOf(const double (&bp)[N]) {
  std::vector<double> xs = {-1e300, 1e300, -INFINITY, INFINITY, 0.0, -0.0, kNaN};
  for (size_t i = 0; i < N; ++i) {
    xs.insert(xs.end(), {bp[i], std::nextafter(bp[i], -INFINITY), std::nextafter(bp[i], INFINITY)});
    if (i + 1 < N) xs.push_back(0.5 * (bp[i] + bp[i + 1]));
  }
  return xs;
}

template <size_t N>
void expectFindCellIsFindInterval(const char* name, const double (&bp)[N]) {
  for (double x : probesOf(bp)) {
    double fraction = 0.0;
    const uint32_t k = findInterval(x, bp, static_cast<uint32_t>(N - 1), fraction);
    const Cell cell = findCell(x, bp);
    EXPECT_EQ(k, cell.k) << name << " at " << x;
    EXPECT_BITS_EQ(fraction, cell.f) << name << " at " << x;
  }
}

// findCell counts the interior breakpoints at or below a value where findInterval bisects; on odd
// and even numbers of interior points, none at all, and the blocks' own axes, both give the same
// interval and fraction.
TEST(FindCell, GivesFindIntervalsIntervalAndFraction) {
  constexpr double twoPoints[] = {1.0, 3.0};
  constexpr double threePoints[] = {-1.0, 0.25, 8.0};
  expectFindCellIsFindInterval("five breakpoints", kBreakpoints);
  expectFindCellIsFindInterval("two breakpoints", twoPoints);
  expectFindCellIsFindInterval("three breakpoints", threePoints);
  expectFindCellIsFindInterval("Mach", machBreakpoints);
  expectFindCellIsFindInterval("signed angle", signedAngleBreakpoints);
  expectFindCellIsFindInterval("angle magnitude", angleMagnitudeBreakpoints);
}

TEST(FindInterval, TwoBreakpointsAlwaysGiveIntervalZero) {
  constexpr double bp[] = {1.0, 3.0};
  for (double x : {0.0, 1.0, 2.0, 3.0, 5.0}) {
    double fraction = 0.0;
    EXPECT_EQ(0U, findInterval(x, bp, 1, fraction)) << x;
    EXPECT_BITS_EQ((x - 1.0) / 2.0, fraction);
  }
}

// A 4-by-3 table of the plane 2 * x0 + 3 * x1 over breakpoints whose fractions are exact binary
// numbers: every interpolated or extrapolated value is exact, so the line of each end interval
// is continued to the bit.
constexpr double kBp0[] = {0.0, 1.0, 2.0, 4.0};
constexpr double kBp1[] = {0.0, 2.0, 4.0};
constexpr uint32_t kMaxIndex2[] = {3, 2};
constexpr double plane(double x0, double x1) { return 2.0 * x0 + 3.0 * x1; }
constexpr auto kPlane = [] {
  struct {
    double v[12];
  } t{};
  for (int i1 = 0; i1 < 3; ++i1)
    for (int i0 = 0; i0 < 4; ++i0) t.v[i0 + 4 * i1] = plane(kBp0[i0], kBp1[i1]);
  return t;
}();

struct PlaneCase {
  double x0;
  double x1;
};

class Lookup2D : public ::testing::TestWithParam<PlaneCase> {};

TEST_P(Lookup2D, ContinuesThePlane) {
  const PlaneCase& c = GetParam();
  EXPECT_BITS_EQ(plane(c.x0, c.x1), lookup2D(c.x0, c.x1, kBp0, kBp1, kPlane.v, kMaxIndex2, 4));
}

INSTANTIATE_TEST_SUITE_P(Cases, Lookup2D,
                         ::testing::Values(PlaneCase{0.0, 0.0}, PlaneCase{4.0, 4.0},
                                           PlaneCase{1.5, 3.0}, PlaneCase{-2.0, -1.0},
                                           PlaneCase{6.0, 7.0}, PlaneCase{3.0, 1.0}));

TEST(Lookup2D, NaNGivesNaN) {
  EXPECT_TRUE(std::isnan(lookup2D(kNaN, 1.0, kBp0, kBp1, kPlane.v, kMaxIndex2, 4)));
  EXPECT_TRUE(std::isnan(lookup2D(1.0, kNaN, kBp0, kBp1, kPlane.v, kMaxIndex2, 4)));
}

// A 3-by-4-by-2 table with distinct, inexact elements.
constexpr StrideTriple kStrides = {1, 3, 12};
constexpr auto kCube = [] {
  struct {
    double v[24];
  } t{};
  for (int i = 0; i < 24; ++i) t.v[i] = 0.1 * i + 1.0 / (i + 3);
  return t;
}();

TEST(Interpolate3D, ZeroFractionsGiveTheElementItself) {
  const double f[3] = {0.0, 0.0, 0.0};
  for (uint32_t i2 = 0; i2 < 1; ++i2)
    for (uint32_t i1 = 0; i1 < 3; ++i1)
      for (uint32_t i0 = 0; i0 < 2; ++i0) {
        const uint32_t k[3] = {i0, i1, i2};
        EXPECT_BITS_EQ(kCube.v[i0 + 3 * i1 + 12 * i2], interpolate3D(k, f, kCube.v, kStrides));
      }
}

TEST(Interpolate3D, UnitFractionsReachTheFarCorner) {
  // (T[j+1] - T[j]) * 1 + T[j] is not always T[j+1] in rounding; with these integer elements it
  // is, so the far corner of the cell comes back exactly.
  double table[24];
  for (int i = 0; i < 24; ++i) table[i] = i * i;
  const uint32_t k[3] = {1, 2, 0};
  const double f[3] = {1.0, 1.0, 1.0};
  EXPECT_BITS_EQ(table[2 + 3 * 3 + 12], interpolate3D(k, f, table, kStrides));
}

TEST(Interpolate3D, DimensionsAreInterpolatedInOrderZeroOneTwo) {
  // Element values of very different magnitudes make the rounding depend on the order.
  double table[24];
  for (int i = 0; i < 24; ++i) table[i] = std::ldexp(1.0 + i / 7.0, (i * 17) % 60 - 30);
  const uint32_t k[3] = {1, 1, 0};
  const double f[3] = {0.3, 0.7, 0.55};
  const auto at = [&](int i0, int i1, int i2) { return table[i0 + 3 * i1 + 12 * i2]; };
  const auto lerp = [](double a, double b, double t) { return (b - a) * t + a; };
  const double q0 =
      lerp(lerp(at(1, 1, 0), at(2, 1, 0), f[0]), lerp(at(1, 2, 0), at(2, 2, 0), f[0]), f[1]);
  const double q1 =
      lerp(lerp(at(1, 1, 1), at(2, 1, 1), f[0]), lerp(at(1, 2, 1), at(2, 2, 1), f[0]), f[1]);
  EXPECT_BITS_EQ(lerp(q0, q1, f[2]), interpolate3D(k, f, table, kStrides));
}

struct ClampCase {
  const char* name;
  double index;
  double upper;
  uint32_t expected;
};

class ClampIndex : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ClampIndex, LimitsAndTruncates) {
  const ClampCase& c = GetParam();
  EXPECT_EQ(c.expected, clampIndex(c.index, c.upper));
}

INSTANTIATE_TEST_SUITE_P(Cases, ClampIndex,
                         ::testing::Values(ClampCase{"NegativeGivesZero", -3.0, 22.0, 0},
                                           ClampCase{"AboveLimitGivesLimit", 30.0, 22.0, 22},
                                           ClampCase{"InsideIsKept", 5.0, 22.0, 5},
                                           ClampCase{"FractionalPartIsTruncated", 5.75, 22.0, 5},
                                           ClampCase{"AtLimit", 22.0, 22.0, 22},
                                           ClampCase{"SmallNegativeGivesZero", -0.25, 22.0, 0},
                                           ClampCase{"PlusInfinityGivesLimit", INFINITY, 22.0, 22},
                                           ClampCase{"NaNGivesLimitNotAWildIndex", kNaN, 22.0, 22},
                                           ClampCase{"AboveTwoTo31", 3000000000.5, 4000000000.0,
                                                     3000000000U}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
