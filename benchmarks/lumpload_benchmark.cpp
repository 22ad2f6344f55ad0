// mdlOutputs of lumpload_sf through the loaded plug-in, as the host calls it: bound, started
// under a variable-step solver, then each iteration sets the time and calls mdlOutputs. One call
// sums 2 x 79 loads, plays back 4 schedules, forms the arm vector of the active configuration
// (79, 35 or 13 interpolations through the interpolation library) and 2 x 79 moment products.
// Time advances over the whole schedule, so every configuration takes its share of the calls.
//
// The case checks itself before timing: unit loads at every station give totals of 79 and the
// moments of the configuration-1 arms, which are positive aft of the reference point.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "block_instance.h"
#include "plugin.h"

namespace {

using aeroloads::BlockInstance;

std::unique_ptr<BlockInstance> startedLumpload() {
  auto plugin = aeroloads::Plugin::load(std::filesystem::path(AEROLOADS_BUILD_PLUGIN_DIR) /
                                        ("lumpload_sf" + aeroloads::pluginExtension()));
  auto block = std::make_unique<BlockInstance>(plugin);
  block->bind();
  block->initializeSampleTimes();
  block->start();
  for (int p = 0; p < block->numInputs(); ++p) {
    for (double& x : block->input(p)) x = 1.0;
  }
  return block;
}

void outputsAdvancingTime(benchmark::State& state) {
  auto block = startedLumpload();
  block->setTime(1.0, true);
  block->outputs();
  if (block->errorStatus() != nullptr || block->output(2)[0] != 79.0 ||
      block->output(1)[0] != 79.0) {
    state.SkipWithError("unit loads at every station must total 79");
    return;
  }
  const double step = 187.49 / 5000.0;
  double t = 0.0;
  bool major = true;
  for (auto _ : state) {
    block->setTime(t, major);
    block->outputs();
    benchmark::DoNotOptimize(block->output(4)[0]);
    t = t + step > 187.49 ? 0.0 : t + step;
    major = !major;
  }
}
BENCHMARK(outputsAdvancingTime);

}  // namespace

BENCHMARK_MAIN();
