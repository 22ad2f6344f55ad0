// Zero-crossing location through airdata_sf. The axial velocity u = 1 - t m/s passes 1e-5 (the
// angle switches), 0 (the sign mode) and -1e-5 (the switches again) near t = 1 s: each crossing
// is located to the tolerance, recorded, and the block's modes flip at the major step made just
// past it. A u whose crossings pile up within microseconds stops the run as chattering; a fast
// oscillation whose crossings are all located is no chattering.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "number_text.h"
#include "scenario_files.h"

namespace aeroloads::testing {
namespace {

constexpr double kTolerance = 1e-6;

std::string airdataScenario(const std::string& solver, const std::string& time = "0, \"stop\": 2") {
  return R"({"time": {"start": )" + time + R"(}, "solver": )" + solver + R"(,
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
  const int alpha = outputs.column("air.angleOfAttack [rad]");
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

/// u = +1 and -1 by turns at the given times, linear between.
std::string alternatingWind(double first, double spacing, int rows, double end) {
  std::string wind = "time,u\n0,1\n";
  for (int k = 0; k < rows; ++k) {
    wind += formatDecimal(first + spacing * k) + "," + (k % 2 == 0 ? "1" : "-1") + "\n";
  }
  return wind + formatDecimal(end) + ",1\n";
}

TEST(ZeroCrossings, ChatteringSignalStopsTheRunNamingInstanceSignalAndSpan) {
  // u changes sign every 2 microseconds from t = 1 s, and steps are as short: crossings follow
  // each other within a few tolerances, more of them than the limit.
  ScenarioFiles files;
  files.write("wind.csv", alternatingWind(1.0, 2e-6, 40, 2.0));
  files.write("s.json", airdataScenario(R"({"maxStep": 2e-6, "maxConsecutiveZeroCrossings": 4})",
                                        R"(0.99998, "stop": 1.0001)"));
  std::filesystem::create_directories(files.results());
  files.write("results/outputs.csv", "time\n0.0\n");  // an earlier run's result
  const ProcessResult r = files.run("s.json");
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("air (airdata_sf) zero-crossing signal "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" chatters: 5 zero crossings from t = 1.00000"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("s, each within 4e-06 s of the one before (more than "
                       "maxConsecutiveZeroCrossings = 4)"),
            std::string::npos)
      << r.err;
  // A run that failed leaves no result that looks whole, not even an earlier one, but says why
  // and where it got to, with the crossings it located.
  EXPECT_FALSE(std::filesystem::exists(files.results() / "outputs.csv"));
  EXPECT_FALSE(std::filesystem::exists(files.results() / "outputs.mat"));
  EXPECT_FALSE(std::filesystem::exists(files.results() / "zero-crossings.csv"));
  std::ifstream in(files.results() / "failed-run.txt");
  const std::string failed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(failed.find(" chatters: 5 zero crossings"), std::string::npos) << failed;
  EXPECT_NE(failed.find("time reached: 1.00000"), std::string::npos) << failed;
  EXPECT_NE(failed.find("time,instance,plugin,signal,direction\n1.00000"), std::string::npos)
      << failed;
  EXPECT_NE(failed.find(",air,airdata_sf,0,falling\n"), std::string::npos) << failed;
}

TEST(ZeroCrossings, FastOscillationWithEveryCrossingLocatedIsNoChattering) {
  // u at 6 Hz: a crossing in every 0.1 s step for 10 s, 120 of them, far more than the limit of
  // 100 in a row, each located to the tolerance.
  ScenarioFiles files;
  files.write("wind.csv", alternatingWind(1.0 / 12.0, 1.0 / 12.0, 120, 10.5));
  files.write("s.json", airdataScenario(R"({"maxStep": 0.1})", R"(0, "stop": 10)"));
  const ProcessResult r = files.run("s.json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto events = files.readCsv("zero-crossings.csv");
  std::vector<double> crossingsOfU;
  for (const auto& e : events.rows) {
    if (e[3] == "0") crossingsOfU.push_back(number(e[0]));
  }
  // The linear u crosses zero half way between two rows, first between 1/12 and 2/12 s.
  ASSERT_EQ(crossingsOfU.size(), 119u);
  for (size_t k = 0; k < crossingsOfU.size(); ++k) {
    const double at = (1.5 + static_cast<double>(k)) / 12.0;
    EXPECT_GE(crossingsOfU[k], at - 1e-12) << k;
    EXPECT_LE(crossingsOfU[k] - at, kTolerance) << k;
  }
  EXPECT_FALSE(std::filesystem::exists(files.results() / "failed-run.txt"));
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
