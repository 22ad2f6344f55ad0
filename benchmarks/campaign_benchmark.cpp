// Campaign throughput: cases of the nominal flight (peaks and station envelopes, no histories)
// per second of wall time on 1, 2, 4, 8 and every processor's worth of worker processes, and
// the 1000-case campaign on every processor (under 60 s on a 16-core machine). Each iteration
// runs a fresh campaign into an empty directory, so nothing is skipped as stored, and writes its
// campaign.h5 as a user's run does.
//
//   build-benchmark/bin/campaign_benchmark --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "run_campaign.h"
#include "worker_pool.h"

namespace aeroloads {
namespace {

const Campaign& nominalCampaign() {
  static const Campaign campaign = readCampaign(
      std::filesystem::path(AEROLOADS_SOURCE_DIR) / "scenarios" / "nominal-flight-campaign.json",
      AEROLOADS_BUILD_PLUGIN_DIR);
  return campaign;
}

void runCases(benchmark::State& state, int workers, int64_t cases) {
  Campaign campaign = nominalCampaign();
  campaign.cases = cases;
  const auto dir = std::filesystem::temp_directory_path() /
                   ("aeroloads-campaign-benchmark-" + std::to_string(::getpid()));
  for (auto _ : state) {
    std::filesystem::remove_all(dir);
    CampaignOptions options;
    options.outputDir = dir;
    options.workers = workers;
    const CampaignRunResult r = runCampaign(campaign, options);
    if (r.failed != 0) state.SkipWithError("a case failed");
  }
  std::filesystem::remove_all(dir);
  state.counters["workers"] = workers;
  state.counters["cases"] = static_cast<double>(cases);
  state.counters["cases/s"] =
      benchmark::Counter(static_cast<double>(cases), benchmark::Counter::kIsIterationInvariantRate);
}

/// 48 cases per worker: long enough that starting the workers and the nominal flight are small.
void BM_CasesPerSecond(benchmark::State& state) {
  const int workers = state.range(0) > 0 ? static_cast<int>(state.range(0)) : availableProcessors();
  runCases(state, workers, 48 * workers);
}
BENCHMARK(BM_CasesPerSecond)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(0)  // 0: one per processor
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_ThousandCasesOnEveryProcessor(benchmark::State& state) {
  runCases(state, availableProcessors(), 1000);
}
BENCHMARK(BM_ThousandCasesOnEveryProcessor)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace aeroloads

BENCHMARK_MAIN();
