// Hit times through runScenario(), no result files: airdata_sf on constant inputs with a thousand
// to a million hit times listed shuffled, every one a major step with its row before. The time
// per hit time (counter hit_times_per_s) stays level as the list grows: the solver walks the
// sorted list instead of scanning it on every step.
#include <benchmark/benchmark.h>

#include <string>

#include "run_scenario.h"
#include "scenario.h"

namespace {

void ShuffledHitTimes(benchmark::State& state) {
  const long n = state.range(0);
  std::string hits = "[";
  for (long k = 0; k < n; ++k) {
    hits += std::to_string((k * 7919) % n) + ".005e-2" + (k + 1 < n ? "," : "]");
  }
  const std::string text = R"({"time": {"start": 0, "stop": )" + std::to_string(n / 100) +
                           R"(}, "solver": {"maxStep": 1, "hitTimes": )" + hits + R"(},
    "instances": {"air": {"plugin": "airdata_sf", "inputs": [1, 0, 0.5]}}, "log": ["air.y0"]})";
  const aeroloads::Scenario scenario = aeroloads::parseScenario(text, "hit-times.json");
  aeroloads::RunOptions options;
  options.pluginDir = AEROLOADS_BUILD_PLUGIN_DIR;
  options.writeFiles = false;
  long majorSteps = 0;
  for (auto _ : state) majorSteps = aeroloads::runScenario(scenario, options).statistics.majorSteps;
  if (majorSteps != n + 2) state.SkipWithError("not every hit time was a major step");
  state.counters["hit_times_per_s"] =
      benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

BENCHMARK(ShuffledHitTimes)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
