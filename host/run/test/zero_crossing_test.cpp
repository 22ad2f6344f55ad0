// Zero-crossing location through airdata_sf. The axial velocity u = 1 - t m/s passes 1e-5 (the
// angle switches), 0 (the sign mode) and -1e-5 (the switches again) near t = 1 s: each crossing
// is located to the tolerance, recorded, and the block's modes flip at the major step made just
// past it. A u that changes sign in every step stops the run as chattering.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "scenario_files.h"

namespace aeroloads::testing {
namespace {

constexpr double kTolerance = 1e-6;

std::string airdataScenario(const std::string& solver) {
  return R"({"time": {"start": 0, "stop": 2}, "solver": )" + solver + R"(,
    "signals": {"wind": {"file": "wind.csv"}},
    "instances": {"air": {"plugin": "airdata_sf", "inputs": ["wind.u", 0.0, 0.5]}},
    "log": ["air.y1", "wind.u"]})";
}

double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

struct CrossingCase {
  int signal;
  const char* direction;
  double at;  // where u(t) = 1 - t passes the signal's zero
};
// Signals 1 and 2 are both axialMagnitude - 1e-5; signal 0 is u.
const CrossingCase kCrossings[] = {
    {1, "falling", 1.0 - 1e-5}, {2, "falling", 1.0 - 1e-5}, {0, "falling", 1.0},
    {1, "rising", 1.0 + 1e-5},  {2, "rising", 1.0 + 1e-5},
};

TEST(ZeroCrossings, LocatedWithinToleranceAndModesFlipAtTheNextMajorStep) {
  ScenarioFiles files;
  files.write("wind.csv", "time,u\n0,1\n2,-1\n");
  files.write("s.json", airdataScenario(R"({"maxStep": 0.1, "zeroCrossingTolerance": 1e-6})"));
  const ProcessResult r = files.run("s.json");
  ASSERT_EQ(r.exitCode, 0) << r.err;

  const auto events = files.readCsv("zero-crossings.csv");
  EXPECT_EQ(events.header,
            (std::vector<std::string>{"time", "instance", "plugin", "signal", "direction"}));
  ASSERT_EQ(events.rows.size(), std::size(kCrossings));
  const auto outputs = files.readCsv("outputs.csv");
  const int alpha = outputs.column("air.y1[0]");
  const int u = outputs.column("wind.u");
  for (size_t i = 0; i < events.rows.size(); ++i) {
    const CrossingCase& c = kCrossings[i];
    const auto& e = events.rows[i];
    SCOPED_TRACE("crossing " + std::to_string(i) + " at " + e[0]);
    EXPECT_EQ(e[1], "air");
    EXPECT_EQ(e[2], "airdata_sf");
    EXPECT_EQ(std::stoi(e[3]), c.signal);
    EXPECT_EQ(e[4], c.direction);
    const double t = number(e[0]);
    EXPECT_GE(t, c.at - 1e-12);  // just past the crossing (u is interpolated, to rounding)
    EXPECT_LE(t - c.at, kTolerance);

    // The event time is a logged major step; the step before it was on the old side.
    size_t row = 0;
    while (row < outputs.rows.size() && number(outputs.rows[row][0]) != t) ++row;
    ASSERT_LT(row, outputs.rows.size());
    ASSERT_GT(row, 0u);
    const double uAt = number(outputs.rows[row][u]);
    const double alphaAt = number(outputs.rows[row][alpha]);
    const double alphaBefore = number(outputs.rows[row - 1][alpha]);
    if (c.signal == 0) continue;  // the sign mode alone shows in no output
    if (std::string(c.direction) == "falling") {
      EXPECT_NE(alphaBefore, 0.0);
      EXPECT_BITS_EQ(0.0, alphaAt);  // switch off: |u| below 1e-5
    } else {
      EXPECT_BITS_EQ(0.0, alphaBefore);
      EXPECT_BITS_EQ(std::atan(0.5 / uAt), alphaAt);  // switch on again, u now negative
      EXPECT_LT(alphaAt, 0.0);
    }
  }
}

TEST(ZeroCrossings, ChatteringSignalStopsTheRunNamingInstanceSignalAndTime) {
  ScenarioFiles files;
  std::string wind = "time,u\n";
  for (int k = 0; k <= 20; ++k) {
    wind += std::to_string(0.1 * k) + "," + (k % 2 == 0 ? "1" : "-1") + "\n";
  }
  files.write("wind.csv", wind);
  files.write("s.json", airdataScenario(R"({"maxStep": 0.1, "maxConsecutiveZeroCrossings": 4})"));
  std::filesystem::create_directories(files.results());
  files.write("results/outputs.csv", "time\n0.0\n");  // an earlier run's result
  const ProcessResult r = files.run("s.json");
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("air (airdata_sf) zero-crossing signal "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(": more than 4 consecutive zero crossings, the last at t = "),
            std::string::npos)
      << r.err;
  // A run that failed leaves no result that looks whole, not even an earlier one.
  EXPECT_FALSE(std::filesystem::exists(files.results() / "outputs.csv"));
  EXPECT_FALSE(std::filesystem::exists(files.results() / "outputs.mat"));
}

TEST(ZeroCrossings, SignalCrossingOnceInAWhileIsNoChattering) {
  ScenarioFiles files;
  files.write("wind.csv", "time,u\n0,1\n0.5,-1\n1,1\n1.5,-1\n2,1\n");
  files.write("s.json", airdataScenario(R"({"maxStep": 0.1, "maxConsecutiveZeroCrossings": 4})"));
  const ProcessResult r = files.run("s.json");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(files.readCsv("zero-crossings.csv").rows.size(), 4u * 5u);
}

}  // namespace
}  // namespace aeroloads::testing
