// Shear and bending along the body: the running sums on small distributions worked by hand, and
// the same totals and moments as the load-integration block (lumpload_sf, the built plug-in
// called as the host calls it) by a different route.
//
// What is compared with lumpload_sf: its outputs 2 and 1 are the totals of inputs 0 and 1 over
// all 79 stations, its output 4 the moment of input 0 about the moving reference point and
// output 5 minus that of input 1. Its lever arms are not the station coordinates less the
// reference point: they are those offsets interpolated at the block's lever-arm points, so each
// station's load acts at an interpolated position. The block gives that position, measured from
// the reference point, as the moment of a unit load at the station; the diagram is built with
// the loads at those positions, and
// - the shear at the last active station equals the total bit for bit (the same additions in the
//   same order; the stations beyond the active ones carry 0.0, which changes no sum);
// - the moment about the reference point from the last station (shear times arm minus bending)
//   equals output 4 (and minus output 5) to rounding: both are sums of n terms, each within
//   about n*eps * sum|load| * A of the exact moment, A the largest arm or body span; we allow
//   4 n eps sum|load| A.
#include "body_loads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "testing.h"

namespace aeroloads::testing {
namespace {

constexpr int kStations = 79;
constexpr double kEps = std::numeric_limits<double>::epsilon();

struct DiagramCase {
  const char* name;
  std::vector<double> positions;
  std::vector<double> loads;
  std::vector<double> shear;
  std::vector<double> bending;
  double point;
  double moment;  // about point
};

class Diagram : public ::testing::TestWithParam<DiagramCase> {};

TEST_P(Diagram, RunningSumsFromTheNose) {
  const DiagramCase& c = GetParam();
  const BodyLoadDiagram d = bodyLoadDiagram(c.positions, c.loads);
  ASSERT_EQ(d.shear.size(), c.shear.size());
  for (size_t k = 0; k < c.shear.size(); ++k) {
    EXPECT_BITS_EQ(c.shear[k], d.shear[k]) << " shear at station " << k;
    EXPECT_BITS_EQ(c.bending[k], d.bending[k]) << " bending at station " << k;
  }
  EXPECT_BITS_EQ(c.moment, momentAbout(d, c.positions, c.point));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Diagram,
    ::testing::Values(
        DiagramCase{"NoStation", {}, {}, {}, {}, 1.0, 0.0},
        DiagramCase{"OneStationCarriesNoBending", {2.0}, {5.0}, {5.0}, {0.0}, 0.5, 7.5},
        // 10 N at the nose station (1 m), -4 N at 3 m, 2 N at 6 m: the cut at 6 m carries
        // 10 * 5 - 4 * 3 = 38 N m; about 2 m: 10 * -1 - 4 * 1 + 2 * 4 = -6 N m.
        DiagramCase{"ThreeStations",
                    {1.0, 3.0, 6.0},
                    {10.0, -4.0, 2.0},
                    {10.0, 6.0, 8.0},
                    {0.0, 20.0, 38.0},
                    2.0,
                    -6.0},
        // The total keeps the sign of a lone -0.0 load, as the block's total does.
        DiagramCase{"NegativeZeroLoad", {1.0}, {-0.0}, {-0.0}, {0.0}, 0.0, -0.0},
        // Balanced loads: no total, a pure couple everywhere aft of them.
        DiagramCase{"Couple",
                    {0.0, 2.0, 5.0},
                    {3.0, -3.0, 0.0},
                    {3.0, 0.0, 0.0},
                    {0.0, 6.0, 6.0},
                    100.0,
                    -6.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Diagram, NaNLoadReachesEveryStationAftOfIt) {
  const std::vector<double> positions = {1.0, 2.0, 3.0};
  const BodyLoadDiagram d = bodyLoadDiagram(positions, std::vector<double>{1.0, std::nan(""), 1.0});
  EXPECT_EQ(d.shear[0], 1.0);
  EXPECT_EQ(d.bending[1], 1.0);
  EXPECT_TRUE(std::isnan(d.shear[1]) && std::isnan(d.shear[2]) && std::isnan(d.bending[2]));
}

TEST(Diagram, RefusesLoadsThatDoNotMatchThePositions) {
  const std::vector<double> positions = {1.0, 2.0};
  EXPECT_THROW(bodyLoadDiagram(positions, std::vector<double>{1.0}), std::invalid_argument);
}

/// A load distribution with both signs and four decades of magnitude, peaked at the nose as the
/// flight's normal loads are; zero beyond the active stations.
std::vector<double> loadsAt(int active, double phase) {
  std::vector<double> loads(kStations, 0.0);
  for (int k = 0; k < active; ++k) {
    loads[k] = 3.0e5 * std::sin(0.37 * k + phase) * std::exp(-0.12 * k) + 40.0 * (k % 5 - 2);
  }
  return loads;
}

/// Inputs of lumpload_sf: the two load vectors, the scalars that the moments do not read.
std::vector<std::vector<double>> lumploadInputs(const std::vector<double>& first,
                                                const std::vector<double>& second) {
  return {first, second, {1.0}, {1.0}, {1.0}, {1.0}, {0.0}, {0.0}, {1.0}};
}

struct FlightTime {
  double t;
  int active;  // stations of the configuration active then
};
// Inside each configuration, on and just before each change, and where the reference point is
// held after the last schedule time.
const FlightTime kTimes[] = {{0.0, 79},    {30.0, 79},  {69.21, 79},  {69.22, 35}, {100.0, 35},
                             {133.78, 13}, {160.0, 13}, {187.49, 13}, {200.0, 13}};

TEST(DiagramAgreesWithLumpload, TotalsBitForBitMomentsToRounding) {
  auto block = startedBlock("lumpload_sf");
  const std::vector<double> none(kStations, 0.0);
  for (const FlightTime& f : kTimes) {
    SCOPED_TRACE("t = " + std::to_string(f.t) + " s");
    // Each station's position from the reference point: the moment of a unit load there.
    std::vector<double> arms(f.active);
    for (int k = 0; k < kStations; ++k) {
      std::vector<double> unit(kStations, 0.0);
      unit[k] = 1.0;
      hostCall(*block, f.t, false, lumploadInputs(unit, none));
      const double arm = outputsOf(*block)[4][0];
      if (k < f.active) {
        arms[k] = arm;
      } else {
        EXPECT_EQ(arm, 0.0) << "inactive station " << k << " has an arm";
      }
    }

    const std::vector<double> normal = loadsAt(f.active, 0.3);
    const std::vector<double> side = loadsAt(f.active, 2.1);
    hostCall(*block, f.t, true, lumploadInputs(normal, side));
    const auto out = outputsOf(*block);

    struct Component {
      const std::vector<double>& loads;
      double total;
      double moment;
    };
    for (const Component& c :
         {Component{normal, out[2][0], out[4][0]}, Component{side, out[1][0], -out[5][0]}}) {
      const std::vector<double> active(c.loads.begin(), c.loads.begin() + f.active);
      const BodyLoadDiagram d = bodyLoadDiagram(arms, active);
      EXPECT_BITS_EQ(c.total, d.shear.back());

      double magnitude = 0.0;
      for (double load : active) magnitude += std::fabs(load);
      const double reach =
          std::fmax(std::fabs(arms.front()), std::fabs(arms.back())) + (arms.back() - arms.front());
      const double tolerance = 4.0 * f.active * kEps * magnitude * reach;
      const double moment = momentAbout(d, arms, 0.0);
      EXPECT_NEAR(c.moment, moment, tolerance)
          << (moment - c.moment) / (kEps * magnitude * reach) << " eps sum|load| A";
      // The comparison tells positions apart: a shift of 1 mm of the whole distribution moves
      // the moment by far more than the tolerance.
      EXPECT_GT(std::fabs(c.total) * 1e-3, tolerance);
    }
  }
}

}  // namespace
}  // namespace aeroloads::testing
