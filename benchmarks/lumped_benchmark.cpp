// mdlOutputs of lumped_sf through the loaded plug-in, as the host calls it: the plug-in is bound
// and started under a variable-step solver, then each iteration sets the time and the step type
// and calls mdlOutputs. One call does 17 playback evaluations, 2 cosines, 1 arccosine and 10
// table interpolations from 7 breakpoint searches (one Mach number, six angles).
//
// Each case checks itself before timing: the outputs must be finite and the side and normal
// forces must oppose the sideslip and the angle of attack.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "block_instance.h"
#include "plugin.h"

namespace {

using aeroloads::BlockInstance;

std::unique_ptr<BlockInstance> startedLumped() {
  auto plugin = aeroloads::Plugin::load(std::filesystem::path(AEROLOADS_BUILD_PLUGIN_DIR) /
                                        ("lumped_sf" + aeroloads::pluginExtension()));
  auto block = std::make_unique<BlockInstance>(plugin);
  block->bind();
  block->initializeSampleTimes();
  block->start();
  // Density, airspeed, Mach number, angle of attack, sideslip, roll, pitch and yaw rates.
  const double inputs[8] = {0.9, 650.0, 1.9, 0.07, -0.03, 0.2, 0.05, -0.04};
  for (int p = 0; p < 8; ++p) block->input(p)[0] = inputs[p];
  return block;
}

bool plausible(const BlockInstance& block) {
  for (int p = 0; p < 2; ++p) {
    for (double v : block.output(p)) {
      if (!std::isfinite(v)) return false;
    }
  }
  // Positive angle of attack: normal force along -z; negative sideslip: side force along +y.
  return block.output(1)[2] < 0.0 && block.output(1)[1] > 0.0;
}

// A solver's pattern: time advancing slowly over the whole run, a major step followed by minor
// steps, so each playback instance moves by an interval or none.
void advancingTime(benchmark::State& state) {
  auto block = startedLumped();
  const double step = 187.49 / 5000.0;
  double t = 0.0;
  int call = 0;
  block->setTime(t, true);
  block->outputs();
  if (!plausible(*block)) state.SkipWithError("implausible outputs");
  for (auto _ : state) {
    block->setTime(t, call % 4 == 0);
    block->outputs();
    benchmark::DoNotOptimize(block->output(0).data());
    benchmark::DoNotOptimize(block->output(1).data());
    t += step;
    if (t > 190.0) t = -1.0;
    ++call;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(advancingTime);

// Times anywhere in the schedule (and before it): the playback walks are long, the worst case.
void scatteredTime(benchmark::State& state) {
  auto block = startedLumped();
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> anyTime(-5.0, 195.0);
  std::vector<double> times(4096);
  for (double& t : times) t = anyTime(random);
  size_t i = 0;
  block->setTime(times[0], true);
  block->outputs();
  if (!plausible(*block)) state.SkipWithError("implausible outputs");
  for (auto _ : state) {
    block->setTime(times[i], (i & 3) == 0);
    block->outputs();
    benchmark::DoNotOptimize(block->output(0).data());
    i = (i + 1) & 4095;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(scatteredTime);

}  // namespace

BENCHMARK_MAIN();
