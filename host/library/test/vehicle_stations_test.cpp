// The vehicle as the library blocks see it: configurations at the plug-ins' own change times,
// station widths that fill each configuration's length, and station masses that add up to the
// stage masses the nominal flight's trajectory flies with (tools/make_ascent_trajectory.py:
// 16000 to 8000 kg in the booster's burn, 5200 to 2600 kg, 1500 to 800 kg).
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "vehicle_stations.h"

namespace aeroloads::vehicle {
namespace {

double total(const std::array<double, kStations>& values) {
  return std::accumulate(values.begin(), values.end(), 0.0);
}

TEST(VehicleStations, ConfigurationFollowsTheScheduleAsTheBlocksPlayItBack) {
  const struct {
    double t;
    int configuration;
  } cases[] = {{-1.0, 3},
               {0.0, 1},
               {69.21, 1},
               {std::nextafter(69.22, 0.0), 1},
               {69.22, 2},
               {133.77, 2},
               {133.77999999999997, 3},
               {187.49, 3},
               {500.0, 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(configurationAt(c.t).number, c.configuration) << "t = " << c.t;
  }
  ASSERT_EQ(configurationChanges().size(), 2u);
  EXPECT_EQ(configurationChanges()[0], 69.22);
  EXPECT_EQ(configurationChanges()[1], 133.77999999999997);
}

TEST(VehicleStations, WidthsFillEachConfigurationToItsReferenceLength) {
  for (int n = 1; n <= 3; ++n) {
    const Configuration& c = configuration(n);
    const auto widths = stationWidths(c);
    EXPECT_NEAR(total(widths), c.referenceLength, 1e-12) << "configuration " << n;
    for (int j = 0; j < kStations; ++j) {
      if (j < c.stations) {
        EXPECT_GT(widths[j], 0.15) << "configuration " << n << " station " << j;
        EXPECT_LT(widths[j], 0.25) << "configuration " << n << " station " << j;
      } else {
        EXPECT_EQ(widths[j], 0.0);
      }
    }
  }
  // The first station spans the nose to the midpoint with the second: twice its centre.
  EXPECT_DOUBLE_EQ(stationWidths(configuration(1))[0], 2 * 0.1093625);
}

TEST(VehicleStations, StationMassesAddUpToTheTrajectorysStageMasses) {
  const double justBefore1 = std::nextafter(69.22, 0.0);
  const double justBefore2 = std::nextafter(133.77999999999997, 0.0);
  const struct {
    double t;
    double mass;  // kg, the trajectory's linear mass model at t
  } cases[] = {
      {0.0, 16000.0},
      {34.61, 12000.0},
      {justBefore1, 8000.0},
      {69.22, 5200.0},
      {101.5, 3900.0},
      {justBefore2, 2600.0},
      {133.77999999999997, 1500.0},
      {187.48999999999998, 800.0},
      {300.0, 800.0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(total(stationMasses(c.t)), c.mass, 1e-6 * c.mass) << "t = " << c.t;
  }
}

TEST(VehicleStations, OnlyTheBurningStageLosesPropellant) {
  // Half-way through the booster's burn the upper stages still carry all they had at lift-off.
  const auto start = stationMasses(0.0);
  const auto half = stationMasses(34.61);
  for (int j = 0; j < 35; ++j) EXPECT_EQ(half[j], start[j]) << "station " << j;
  double lost = 0.0;
  for (int j = 35; j < kStations; ++j) lost += start[j] - half[j];
  EXPECT_NEAR(lost, 4000.0, 1e-6);
}

TEST(VehicleStations, MassRatesAreTheTrajectorysBurnRates) {
  const struct {
    double t;
    double rate;  // kg/s: the stage's propellant over its burn time
  } cases[] = {{-1.0, 0.0},
               {0.0, -8000.0 / 69.22},
               {34.61, -8000.0 / 69.22},
               {69.22, -2600.0 / (133.78 - 69.22)},
               {150.0, -700.0 / (187.49 - 133.78)},
               {187.49, 0.0},
               {300.0, 0.0}};
  for (const auto& c : cases) {
    EXPECT_NEAR(total(stationMassRates(c.t)), c.rate, 1e-9 * (1.0 + std::abs(c.rate)))
        << "t = " << c.t;
  }
}

}  // namespace
}  // namespace aeroloads::vehicle
