// airload_sf's mdlOutputs per configuration, through the loaded plug-in as the host calls it, and
// beside it the plain evaluation written step by step from the block's description with the
// shared routines (the tests' reference), on the same flight condition in the same run.
//
// Both agree bit for bit (blocks/airload/test checks that); the figures show what the block's
// own layout and its side-by-side station loops save. Each benchmark is repeated and reported as
// mean, median and spread of the repetitions.
#include <benchmark/benchmark.h>

#include <array>

#include "airload_reference.h"
#include "block_instance.h"
#include "plugin.h"

namespace {

// A time inside each configuration: 79, 35 and 13 stations.
constexpr double kConfigurationTimes[] = {30.0, 100.0, 150.0};

// Mach 2.4 with flow angles of about 6 and -4 degrees: every lookup inside its table.
constexpr std::array<double, 6> kFlight = {320.0, 2.4, 0.02, -0.01, 28.0, -17.0};

double timeOf(const benchmark::State& state) { return kConfigurationTimes[state.range(0) - 1]; }

void pluginOutputs(benchmark::State& state) {
  aeroloads::BlockInstance block(aeroloads::Plugin::load(aeroloads::findPlugin("airload_sf", {})));
  block.bind();
  block.initializeSampleTimes();
  if (!block.start()) {
    state.SkipWithError(block.errorStatus());
    return;
  }
  for (int p = 0; p < 6; ++p) block.input(p)[0] = kFlight[p];
  const double t = timeOf(state);
  for (auto _ : state) {
    block.setTime(t, true);
    block.outputs();
    benchmark::DoNotOptimize(block.output(0).data());
    benchmark::ClobberMemory();
  }
  block.terminate();
}

void plainEvaluation(benchmark::State& state) {
  aeroloads::reference::AirloadReference evaluation;
  const double t = timeOf(state);
  for (auto _ : state) {
    auto result = evaluation.call(t, true, kFlight);
    benchmark::DoNotOptimize(result);
  }
}

void configurations(benchmark::internal::Benchmark* b) {
  b->ArgName("configuration")->DenseRange(1, 3)->Repetitions(15)->ReportAggregatesOnly(true);
}

BENCHMARK(pluginOutputs)->Apply(configurations);
BENCHMARK(plainEvaluation)->Apply(configurations);

}  // namespace

BENCHMARK_MAIN();
