// Hit times through sfhost run and the run library: the major steps and the rows before them,
// pinned to times worked out by hand for a few lists (in any order, repeated, on the maximum
// step's grid, at the stop time, one unit in the last place apart), and lists of a hundred
// thousand (with and without continuous states) and a million, shuffled, every one landed on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "diagram.h"
#include "scenario.h"
#include "scenario_files.h"
#include "solver.h"

namespace aeroloads::testing {
namespace {

using Row = std::pair<double, int>;  // time, row kind

double before(double t) { return std::nextafter(t, 0.0); }

/// airdata_sf on constant inputs over [0, 1] s: its zero-crossing signals never cross, so only
/// the maximum step and the hit times place the steps.
std::string scenarioText(const std::string& hitTimes) {
  return R"({"time": {"start": 0, "stop": 1}, "solver": {"maxStep": 0.25, "hitTimes": )" +
         hitTimes + R"(}, "instances": {"air": {"plugin": "airdata_sf", "inputs": [1, 0, 0.5]}},
    "log": ["air.y0"]})";
}

std::vector<Row> rowsOf(const ScenarioFiles& files) {
  std::vector<Row> rows;
  for (const auto& row : files.readCsv("outputs.csv").rows) {
    rows.emplace_back(std::strtod(row.front().c_str(), nullptr), std::atoi(row.back().c_str()));
  }
  return rows;
}

struct HitCase {
  const char* name;
  const char* hitTimes;
  std::vector<Row> rows;
};

const double kNextAfterTenth = 0.10000000000000002;  // the double after 0.1

const HitCase kCases[] = {
    // Unordered and repeated: landed once each, in order; between them the maximum step from
    // the last major step.
    {"UnorderedAndRepeated",
     "[0.6, 0.1, 0.3, 0.1]",
     {{0.0, 0},
      {before(0.1), 1},
      {0.1, 0},
      {before(0.3), 1},
      {0.3, 0},
      {0.3 + 0.25, 0},
      {before(0.6), 1},
      {0.6, 0},
      {0.6 + 0.25, 0},
      {1.0, 0}}},
    // On the grid of the maximum step and at the stop time: no extra step, a row before each.
    {"OnTheStepGridAndAtTheStop",
     "[1, 0.5, 0.25]",
     {{0.0, 0},
      {before(0.25), 1},
      {0.25, 0},
      {before(0.5), 1},
      {0.5, 0},
      {0.75, 0},
      {before(1.0), 1},
      {1.0, 0}}},
    // One unit in the last place apart: both landed; the second has no row before, the step
    // before being itself that close.
    {"OneUnitInTheLastPlaceApart",
     "[0.1, 0.10000000000000002]",
     {{0.0, 0},
      {before(0.1), 1},
      {0.1, 0},
      {kNextAfterTenth, 0},
      {kNextAfterTenth + 0.25, 0},
      {kNextAfterTenth + 0.25 + 0.25, 0},
      {kNextAfterTenth + 0.25 + 0.25 + 0.25, 0},
      {1.0, 0}}},
};

class HitTimeRows : public ::testing::TestWithParam<HitCase> {};

TEST_P(HitTimeRows, MajorStepsAndRowsBeforeAsWorkedOut) {
  const HitCase& c = GetParam();
  ScenarioFiles files;
  files.write("s.json", scenarioText(c.hitTimes));
  const ProcessResult r = files.run("s.json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(rowsOf(files), c.rows);
}

INSTANTIATE_TEST_SUITE_P(Cases, HitTimeRows, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The run library takes the hit times as a caller sets them, past the scenario reader (which
// sorts them): in any order and repeated, they are the same major steps.
TEST(HitTimesPastTheReader, UnorderedAndRepeatedAreTheSameMajorSteps) {
  ScenarioFiles files;
  Scenario scenario = readScenario(files.write("s.json", scenarioText("[]")));
  scenario.solver.hitTimes = {0.6, 0.1, 0.3, 0.1};
  auto diagram = Diagram::build(scenario, pluginDirectory());
  diagram->start();
  std::vector<double> major;
  std::vector<ZeroCrossingEvent> events;
  simulate(
      *diagram, scenario.solver, scenario.start, scenario.stop,
      [&](double t) { major.push_back(t); }, events);
  diagram->terminate();
  EXPECT_EQ(major, (std::vector<double>{0.0, 0.1, 0.3, 0.3 + 0.25, 0.6, 0.6 + 0.25, 1.0}));
}

/// n hit times 10 ms apart, each 0.05 ms past a multiple of 10 ms, listed shuffled (7919 is prime
/// to n), the first repeated at the end where asked; the time span n / 100 s.
std::string manyHitTimes(int n, bool repeatFirst) {
  std::string times = "[";
  for (int k = 0; k < n; ++k) {
    times += std::to_string((k * 7919LL) % n) + ".005e-2,";
  }
  if (repeatFirst) return times + "0.005e-2]";
  times.back() = ']';
  return times;
}

double hitTime(int k) { return std::strtod((std::to_string(k) + ".005e-2").c_str(), nullptr); }

std::string manyHitTimesScenario(int n, bool repeatFirst) {
  return R"({"time": {"start": 0, "stop": )" + std::to_string(n / 100) +
         R"(}, "solver": {"maxStep": 1, "hitTimes": )" + manyHitTimes(n, repeatFirst) +
         R"(}, "instances": {"air": {"plugin": "airdata_sf", "inputs": [1, 0, 0.5]}},
    "log": ["air.y0"]})";
}

TEST(ManyHitTimes, AHundredThousandThroughSfhostEachLandedWithItsRowBefore) {
  constexpr int n = 100000;
  ScenarioFiles files;
  files.write("s.json", manyHitTimesScenario(n, true));
  const ProcessResult r = files.run("s.json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(std::to_string(n + 2) + " major steps"), std::string::npos) << r.out;
  const std::vector<Row> rows = rowsOf(files);
  // The start, then per hit time the row before it and its major step, then the stop.
  ASSERT_EQ(rows.size(), 2u * n + 2u);
  EXPECT_EQ(rows.front(), Row(0.0, 0));
  EXPECT_EQ(rows.back(), Row(n / 100.0, 0));
  for (int k = 0; k < n; ++k) {
    const double hit = hitTime(k);
    ASSERT_EQ(rows[1 + 2 * k], Row(before(hit), 1)) << "hit time " << k;
    ASSERT_EQ(rows[2 + 2 * k], Row(hit, 0)) << "hit time " << k;
  }
}

// The same through the integrator's loop: a diagram with a state (x' = 1 from x = 0), each hit
// time an integrator stop with its row before from the dense output.
TEST(ManyHitTimes, AHundredThousandWithAStateEachLandedWithItsRowBefore) {
  if (!AEROLOADS_TEST_HAVE_SUNDIALS) {
    GTEST_SKIP() << "this build has no integrator of continuous states (no SUNDIALS)";
  }
  constexpr int n = 100000;
  ScenarioFiles files;
  files.write("s.json", R"({"time": {"start": 0, "stop": )" + std::to_string(n / 100) +
                            R"(}, "solver": {"maxStep": 1, "hitTimes": )" + manyHitTimes(n, true) +
                            R"(},
    "instances": {"x": {"library": "integrator", "inputs": [1.0]}},
    "log": ["x.y"], "output": {"mat": false}})");
  const ProcessResult r = files.run("s.json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto csv = files.readCsv("outputs.csv");
  std::vector<std::pair<Row, double>> rows;  // (time, kind), x
  for (const auto& row : csv.rows) {
    rows.push_back({{std::strtod(row.front().c_str(), nullptr), std::atoi(row.back().c_str())},
                    std::strtod(row[1].c_str(), nullptr)});
  }
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back().first, Row(n / 100.0, 0));
  size_t i = 0;
  for (int k = 0; k < n; ++k) {
    const double hit = hitTime(k);
    while (i < rows.size() && rows[i].first.first < before(hit)) ++i;
    ASSERT_LT(i + 1, rows.size()) << "hit time " << k;
    ASSERT_EQ(rows[i].first, Row(before(hit), 1)) << "hit time " << k;
    ASSERT_EQ(rows[i + 1].first, Row(hit, 0)) << "hit time " << k;
    ASSERT_NEAR(rows[i + 1].second, hit, 1e-9) << "hit time " << k;
  }
}

// As many as a scenario may give.
TEST(ManyHitTimes, AMillionInTheRunLibraryEachAMajorStep) {
  constexpr int n = 1000000;
  ScenarioFiles files;
  const Scenario scenario = readScenario(files.write("s.json", manyHitTimesScenario(n, false)));
  auto diagram = Diagram::build(scenario, pluginDirectory());
  diagram->start();
  std::vector<double> major;
  std::vector<ZeroCrossingEvent> events;
  simulate(
      *diagram, scenario.solver, scenario.start, scenario.stop,
      [&](double t) { major.push_back(t); }, events);
  diagram->terminate();
  ASSERT_EQ(major.size(), n + 2u);
  EXPECT_EQ(major.front(), 0.0);
  EXPECT_EQ(major.back(), n / 100.0);
  for (int k = 0; k < n; ++k) ASSERT_EQ(major[1 + k], hitTime(k)) << "hit time " << k;
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace aeroloads::testing
