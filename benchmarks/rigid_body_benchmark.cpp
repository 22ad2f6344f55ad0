// A small run with continuous states through runScenario(): a torque-free asymmetric rigid body
// tumbling for 30 s (13 states), no result files, by method and tolerance, as simulated seconds
// per wall second (counter simulated_s_per_wall_s) with the integrator's major steps and
// evaluations per run.
//
// Each case checks itself: the body's kinetic energy at the end within a thousand tolerances of
// its energy at the start.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "run_scenario.h"
#include "scenario.h"

namespace {

const double kInertia[3] = {100.0, 200.0, 300.0};

/// Keeps the body's rates at the last row.
class LastRates final : public aeroloads::RunSink {
 public:
  void begin(const std::vector<aeroloads::LoggedSignal>& signals) override {
    for (const aeroloads::LoggedSignal& s : signals) {
      if (s.column() == "body.rates") rates_ = s.values;
    }
  }
  void row(double, aeroloads::RowKind) override {
    for (int i = 0; i < 3; ++i) last_[i] = rates_[i];
  }
  double energy() const {
    double e = 0.0;
    for (int i = 0; i < 3; ++i) e += 0.5 * kInertia[i] * last_[i] * last_[i];
    return e;
  }

 private:
  const double* rates_ = nullptr;
  double last_[3] = {0, 0, 0};
};

void TumblingBody(benchmark::State& state, const char* method, double tolerance, double bound) {
  char tol[32];
  std::snprintf(tol, sizeof tol, "%g", tolerance);
  const std::string text = std::string(R"({"time": {"start": 0, "stop": 30},
    "solver": {"maxStep": 1, "method": ")") +
                           method + R"(", "relativeTolerance": )" + tol +
                           R"(, "absoluteTolerance": )" + tol + R"(},
    "instances": {"body": {"library": "rigidBody",
      "parameters": {"attitude": [0.1, 0.7, -0.4], "rates": [0.05, 1.0, 0.02]},
      "inputs": [[0, 0, 0], [0, 0, 0], 1000, [100, 200, 300], [0, 0, 0]]}},
    "log": ["body.rates"]})";
  const aeroloads::Scenario scenario = aeroloads::parseScenario(text, "tumbling-body.json");
  const double start = 0.5 * (kInertia[0] * 0.05 * 0.05 + kInertia[1] * 1.0 + kInertia[2] * 4e-4);
  aeroloads::RunOptions options;
  options.writeFiles = false;
  aeroloads::RunStatistics statistics;
  for (auto _ : state) {
    LastRates sink;
    options.sink = &sink;
    statistics = aeroloads::runScenario(scenario, options).statistics;
    if (!(std::fabs(sink.energy() - start) < bound * tolerance * start)) {
      state.SkipWithError("the body's energy was not conserved");
      break;
    }
  }
  state.counters["simulated_s_per_wall_s"] = benchmark::Counter(
      30.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["major_steps"] = static_cast<double>(statistics.majorSteps);
  state.counters["evaluations"] = static_cast<double>(statistics.minorEvaluations);
}

BENCHMARK_CAPTURE(TumblingBody, DormandPrince1e6, "dormandPrince", 1e-6, 1e3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(TumblingBody, DormandPrince1e9, "dormandPrince", 1e-9, 1e3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(TumblingBody, Bdf1e6, "bdf", 1e-6, 1e3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(TumblingBody, Bdf1e9, "bdf", 1e-9, 1e3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
