// The flight's library blocks in a run through sfhost: the standard atmosphere and the wind on a
// climb from sea level to 10 km in 10 s, feeding qbar_sf the density and the airspeed; the air
// pinned to the 1976 standard's printed tables, the wind and the gust worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "scenario_files.h"

namespace aeroloads::testing {
namespace {

// A vehicle level and pointing north at 200 m/s over the ground; the profile's wind grows from
// calm at sea level to 20 m/s towards south at 10 km (a head wind), and a 6 m/s gust, its air
// also moving south, peaks 1000 m above its onset at 2000 m.
constexpr const char* kClimb = R"({
  "time": {"start": 0, "stop": 10}, "solver": {"maxStep": 0.5},
  "signals": {"traj": {"data": {"time": [0, 10], "altitude": [0, 10000]}}},
  "instances": {
    "air": {"library": "atmosphere", "inputs": ["traj.altitude"]},
    "wind": {"library": "wind",
             "parameters": {"altitudes": [0, 10000], "north": [0, -20],
                            "gustAmplitude": 6, "gustLength": 1000, "gustDirection": 180,
                            "gustOnsetAltitude": 2000},
             "inputs": [[200, 0, 0], [0, 0, 0], "traj.altitude"]},
    "q": {"plugin": "qbar_sf",
          "inputs": ["air.density", "wind.airVelocity.u", 3, 4, 5, 6, 7, 8]}},
  "log": ["air.density", "air.pressure", "wind.wind", "wind.airVelocity", "q.dynamicPressure"]
})";

double valueAt(const ScenarioFiles::Csv& csv, size_t row, const std::string& column) {
  return std::stod(csv.rows[row][csv.column(column)]);
}

TEST(FlightBlocksInARun, AtmosphereAndWindFeedTheDynamicPressure) {
  ScenarioFiles files;
  files.write("climb.json", kClimb);
  const ProcessResult r = files.run("climb.json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const ScenarioFiles::Csv csv = files.readCsv("outputs.csv");
  ASSERT_GE(csv.rows.size(), 21u);

  const std::string density = "air.density [kg/m3]";
  const std::string pressure = "air.pressure [Pa]";
  const std::string north = "wind.wind.north [m/s]";
  const std::string u = "wind.airVelocity.u [m/s]";
  const std::string q = "q.dynamicPressure [Pa]";
  for (size_t row = 0; row < csv.rows.size(); ++row) {
    const double t = valueAt(csv, row, "time [s]");
    const double h = 1000 * t;
    const double x = h - 2000;
    const double gust = x >= 0 && x <= 2000 ? 3 * (1 - std::cos(std::numbers::pi * x / 1000)) : 0.0;
    const double wind = -20 * h / 10000 - gust;
    EXPECT_NEAR(valueAt(csv, row, north), wind, 1e-9) << "t = " << t;
    EXPECT_NEAR(valueAt(csv, row, u), 200 - wind, 1e-9) << "t = " << t;
    const double airspeed = valueAt(csv, row, u);
    EXPECT_NEAR(valueAt(csv, row, q), 0.5 * valueAt(csv, row, density) * airspeed * airspeed,
                1e-12 * valueAt(csv, row, q))
        << "t = " << t;
  }

  // The standard's tables at 0, 1, 5 and 10 km, to their printed digits; the gust by hand at its
  // half-way and its peak (cos(pi/2) = 0, cos(pi) = -1).
  const struct {
    double t;
    double density, densityHalfUnit, pressure, pressureHalfUnit, north;
  } rows[] = {
      {0.0, 1.2250, 0.5e-4, 101325, 0.5, 0.0},   {1.0, 1.1117, 0.5e-4, 89876, 0.5, -2.0},
      {2.5, 0.95695, 0.5e-5, 74692, 0.5, -8.0},  {3.0, 0.90925, 0.5e-5, 70121, 0.5, -12.0},
      {5.0, 0.73643, 0.5e-5, 54048, 0.5, -10.0}, {10.0, 0.41351, 0.5e-5, 26500, 0.5, -20.0}};
  for (const auto& expected : rows) {
    size_t row = 0;
    while (row < csv.rows.size() && valueAt(csv, row, "time [s]") != expected.t) ++row;
    ASSERT_LT(row, csv.rows.size()) << "no row at " << expected.t << " s";
    EXPECT_NEAR(valueAt(csv, row, density), expected.density, expected.densityHalfUnit)
        << expected.t;
    EXPECT_NEAR(valueAt(csv, row, pressure), expected.pressure, expected.pressureHalfUnit)
        << expected.t;
    EXPECT_NEAR(valueAt(csv, row, north), expected.north, 1e-12) << expected.t;
  }
}

TEST(FlightBlocksInARun, AnAltitudeAboveTheStandardAtmosphereStopsTheRunNamingIt) {
  ScenarioFiles files;
  files.write("high.json", R"({
    "time": {"start": 0, "stop": 2}, "solver": {"maxStep": 0.5},
    "signals": {"traj": {"data": {"time": [0, 2], "altitude": [85000, 87000]}}},
    "instances": {"air": {"library": "atmosphere", "inputs": ["traj.altitude"]}},
    "log": ["air.density"]})");
  const ProcessResult r = files.run("high.json");
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("air"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("m is outside the standard atmosphere (-5000 m to 86000 m geometric)"),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace aeroloads::testing
