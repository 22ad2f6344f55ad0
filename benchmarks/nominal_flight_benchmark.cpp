// The nominal flight as sfhost run makes it, in process through runScenario(): the whole run
// (plug-ins loaded, blocks, solver, result files written, synced and committed) with no output,
// with CSV, with the MAT file, and with both, as simulated seconds per wall second (counter
// simulated_s_per_wall_s; median of the repetitions).
//
// Each case checks itself: 1891 major steps reaching 187.49 s and the result files it asked for.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "run_scenario.h"
#include "scenario.h"

namespace {

void NominalFlight(benchmark::State& state, bool csv, bool mat) {
  aeroloads::Scenario scenario = aeroloads::readScenario(
      std::filesystem::path(AEROLOADS_SOURCE_DIR) / "scenarios" / "nominal-flight.json");
  scenario.output.csv = csv;
  scenario.output.mat = mat;
  aeroloads::RunOptions options;
  options.pluginDir = AEROLOADS_BUILD_PLUGIN_DIR;
  options.outputDir = std::filesystem::temp_directory_path() /
                      ("aeroloads-nominal-flight-benchmark-" + std::to_string(::getpid()));
  const auto wrote = [](const aeroloads::RunResult& result, const char* name) {
    return std::find(result.files.begin(), result.files.end(), name) != result.files.end();
  };
  for (auto _ : state) {
    const aeroloads::RunResult result = aeroloads::runScenario(scenario, options);
    if (result.statistics.majorSteps != 1891 || wrote(result, "outputs.csv") != csv ||
        wrote(result, "outputs.mat") != mat || !wrote(result, "zero-crossings.csv")) {
      state.SkipWithError("the nominal flight did not run as it should");
      break;
    }
  }
  state.counters["simulated_s_per_wall_s"] =
      benchmark::Counter((scenario.stop - scenario.start) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  std::filesystem::remove_all(options.outputDir);
}

BENCHMARK_CAPTURE(NominalFlight, NoOutput, false, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(NominalFlight, Csv, true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(NominalFlight, Mat, false, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(NominalFlight, CsvAndMat, true, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
