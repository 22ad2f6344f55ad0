// The variable-step solver at its edges, in-process through the run library: a diagram of
// airdata_sf fed by an external axial velocity u, simulated step by step. Signal 0 of airdata_sf
// is u itself, so each crossing of u is a crossing of that signal. Edges: a step in u given by two
// rows at one time, a NaN on one side of a crossing, and a tolerance below the spacing of the
// doubles, where bisection runs out of representable midpoints.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "diagram.h"
#include "scenario.h"
#include "scenario_files.h"
#include "signal_table.h"
#include "solver.h"

namespace aeroloads::testing {
namespace {

struct SimulatedRun {
  std::vector<double> majorTimes;
  std::vector<double> u;  // the logged u at each major step
  std::vector<ZeroCrossingEvent> events;
};

// Simulates airdata_sf over [0, 1] s with u from the CSV rows (NaN allowed), under the given
// solver settings; a tolerance given apart goes to the solver directly, past the scenario reader.
SimulatedRun simulateAirdata(const ScenarioFiles& files, const std::string& windRows,
                             const std::string& solver, double tolerance = 0.0) {
  files.write("wind.csv", "time,u\n" + windRows);
  const auto scenarioFile = files.write("s.json", R"({"time": {"start": 0, "stop": 1},
    "solver": )" + solver + R"(,
    "signals": {"wind": {"file": "wind.csv", "allowNaN": ["u"]}},
    "instances": {"air": {"plugin": "airdata_sf", "inputs": ["wind.u", 0.0, 0.5]}},
    "log": ["wind.u"]})");
  Scenario scenario = readScenario(scenarioFile);
  if (tolerance > 0.0) scenario.solver.zeroCrossingTolerance = tolerance;
  auto diagram = Diagram::build(scenario, pluginDirectory());
  diagram->start();
  SimulatedRun run;
  const LoggedSignal& u = diagram->logged().at(0);
  simulate(
      *diagram, scenario.solver, scenario.start, scenario.stop,
      [&](double t) {
        run.majorTimes.push_back(t);
        run.u.push_back(u.values[0]);
      },
      run.events);
  diagram->terminate();
  return run;
}

std::vector<ZeroCrossingEvent> eventsOfSignal(const SimulatedRun& run, int signal) {
  std::vector<ZeroCrossingEvent> found;
  for (const auto& e : run.events) {
    if (e.signal == signal) found.push_back(e);
  }
  return found;
}

// Index of the major step at time t; fails the test if there is none.
size_t majorStepAt(const SimulatedRun& run, double t) {
  for (size_t i = 0; i < run.majorTimes.size(); ++i) {
    if (run.majorTimes[i] == t) return i;
  }
  ADD_FAILURE() << "no major step at t = " << t;
  return 0;
}

TEST(SignalRows, TwoRowsAtOneTimeStepThereAndTheLaterRowHolds) {
  ScenarioFiles files;
  files.write("wind.csv", "time,u\n0,1\n0.55,1\n0.55,-1\n1,-1\n");
  const auto scenarioFile = files.write("s.json", R"({"time": {"start": 0, "stop": 1},
    "signals": {"wind": {"file": "wind.csv"}},
    "instances": {"air": {"plugin": "airdata_sf", "inputs": ["wind.u", 0.0, 0.5]}}})");
  const Scenario scenario = readScenario(scenarioFile);
  SignalTable wind = SignalTable::load(scenario.signals.at(0), scenario);
  std::vector<double> values;
  const struct {
    double t;
    double u;
  } cases[] = {{0.5, 1.0},
               {std::nextafter(0.55, 0.0), 1.0},
               {0.55, -1.0},
               {0.8, -1.0},
               {0.3, 1.0}};  // back in time after the step
  for (const auto& c : cases) {
    wind.valuesAt(c.t, values);
    EXPECT_BITS_EQ(c.u, values.at(0)) << "t = " << c.t;
  }
}

TEST(SolverEdges, AStepGivenByTwoRowsIsLocatedJustPastItsTime) {
  ScenarioFiles files;
  const SimulatedRun run = simulateAirdata(files, "0,1\n0.55,1\n0.55,-1\n1,-1\n",
                                           R"({"maxStep": 0.1, "zeroCrossingTolerance": 1e-6})");
  const auto crossings = eventsOfSignal(run, 0);
  ASSERT_EQ(crossings.size(), 1u);
  EXPECT_EQ(crossings[0].direction, -1);
  EXPECT_GE(crossings[0].time, 0.55);
  EXPECT_LE(crossings[0].time - 0.55, 1e-6);
  const size_t step = majorStepAt(run, crossings[0].time);
  ASSERT_GT(step, 0u);
  EXPECT_EQ(run.u[step - 1], 1.0) << "the step before the event is on the old side";
  EXPECT_EQ(run.u[step], -1.0);
}

// A step that would leave less than the zero-crossing tolerance before the stop goes on to the
// stop; a leftover of the tolerance or more is a step of its own.
TEST(SolverEdges, ALeftoverShorterThanTheToleranceIsTakenAlongByTheStepBefore) {
  const struct {
    const char* solver;
    std::vector<double> majorTimes;
  } kCases[] = {
      {R"({"maxStep": 0.33, "zeroCrossingTolerance": 0.02})", {0.0, 0.33, 0.66, 1.0}},
      {R"({"maxStep": 0.33, "zeroCrossingTolerance": 0.005})", {0.0, 0.33, 0.66, 0.99, 1.0}},
      {R"({"maxStep": 0.25, "zeroCrossingTolerance": 0.25})", {0.0, 0.25, 0.5, 0.75, 1.0}},
      // 0.3 + 0.3 + 0.3 is 0.8999999999999999, which leaves 0.10000000000000009.
      {R"({"maxStep": 0.3, "zeroCrossingTolerance": 0.2})", {0.0, 0.3, 0.6, 1.0}},
      {R"({"maxStep": 0.3, "zeroCrossingTolerance": 0.1})",
       {0.0, 0.3, 0.6, 0.8999999999999999, 1.0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.solver);
    ScenarioFiles files;
    const SimulatedRun run = simulateAirdata(files, "0,1\n1,1\n", c.solver);
    ASSERT_EQ(run.majorTimes.size(), c.majorTimes.size());
    for (size_t i = 0; i < c.majorTimes.size(); ++i) {
      EXPECT_EQ(c.majorTimes[i], run.majorTimes[i]) << "step " << i;
    }
  }
}

TEST(SolverEdges, NoRepresentableMidpointEndsTheBisectionAtTheFirstTimeOnTheNewSide) {
  // A tolerance far below the spacing of the doubles near 0.55 s (a scenario may not ask for one;
  // the solver is given it directly): the bracket narrows to two neighbouring doubles, and the
  // event is the first of them where u is -1.
  ScenarioFiles files;
  const SimulatedRun run =
      simulateAirdata(files, "0,1\n0.55,1\n0.55,-1\n1,-1\n", R"({"maxStep": 0.1})", 1e-300);
  const auto crossings = eventsOfSignal(run, 0);
  ASSERT_EQ(crossings.size(), 1u);
  EXPECT_BITS_EQ(0.55, crossings[0].time);
  EXPECT_EQ(run.u[majorStepAt(run, 0.55)], -1.0);
}

TEST(SolverEdges, ANaNOnOneSideOfASignalIsNoCrossing) {
  // u is NaN from 0.5 s to 0.75 s (held), then -1: no step has a number on both sides of the
  // change, so nothing is located; the run goes on through the NaN span to the stop time.
  ScenarioFiles files;
  const SimulatedRun run = simulateAirdata(files, "0,1\n0.5,1\n0.5,nan\n0.75,nan\n0.75,-1\n1,-1\n",
                                           R"({"maxStep": 0.1, "zeroCrossingTolerance": 1e-6})");
  EXPECT_TRUE(eventsOfSignal(run, 0).empty());
  EXPECT_EQ(run.majorTimes.back(), 1.0);
  for (size_t i = 0; i < run.majorTimes.size(); ++i) {
    const double t = run.majorTimes[i];
    EXPECT_EQ(std::isnan(run.u[i]), t >= 0.5 && t < 0.75) << "t = " << t;
  }
}

TEST(SolverEdges, ANaNInsideABracketIsNeitherSideAndTheCrossingFollowsIt) {
  // u is 1, NaN over [0.52, 0.53), then -1: the step (0.5, 0.6] brackets the change; midpoints
  // in the NaN span count as no crossing yet, so the event is located where -1 begins.
  ScenarioFiles files;
  const SimulatedRun run =
      simulateAirdata(files, "0,1\n0.52,1\n0.52,nan\n0.53,nan\n0.53,-1\n1,-1\n",
                      R"({"maxStep": 0.1, "zeroCrossingTolerance": 1e-6})");
  const auto crossings = eventsOfSignal(run, 0);
  ASSERT_EQ(crossings.size(), 1u);
  EXPECT_EQ(crossings[0].direction, -1);
  EXPECT_GE(crossings[0].time, 0.53);
  EXPECT_LE(crossings[0].time - 0.53, 1e-6);
}

}  // namespace
}  // namespace aeroloads::testing
