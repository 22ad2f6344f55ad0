// airload_sf's mdlOutputs per station kernel and configuration, through the loaded plug-in as the
// host calls it, beside the straightforward evaluation (airload_straightforward.h) and the plain
// evaluation of the tests (every section of every call), on the same flight condition in the
// same run.
//
// The kernel is chosen once per process when the plug-in loads, so each kernel gets its own copy
// of the plug-in file, loaded with AEROLOADS_KERNEL naming it; a kernel the processor cannot run
// is reported as skipped. Each plug-in case checks before timing that its outputs are the
// straightforward evaluation's to the bit, and reports as counter x_straightforward how many
// times faster it is than the straightforward evaluation of the same calls timed in the same
// repetition, half just before its own loop and half just after: on a shared machine whose speed
// drifts from second to second, both sides of each ratio see the same machine. Every case is
// repeated and reported as mean, median and spread of the repetitions (of the ratio too).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "airload_reference.h"
#include "airload_straightforward.h"
#include "block_instance.h"
#include "plugin.h"

namespace {

namespace fs = std::filesystem;
using aeroloads::BlockInstance;
using aeroloads::Plugin;
using aeroloads::benchmarks::AirloadOutputs;
using aeroloads::benchmarks::StraightforwardAirload;
using Clock = std::chrono::steady_clock;

// A time inside each configuration: 79, 35 and 13 stations.
constexpr double kConfigurationTimes[] = {30.0, 100.0, 150.0};

// Mach 2.4 with flow angles of about 6 and -4 degrees: every lookup inside its table.
constexpr std::array<double, 6> kFlight = {320.0, 2.4, 0.02, -0.01, 28.0, -17.0};

constexpr int kRepetitions = 15;  // unless --benchmark_repetitions says otherwise

double timeOf(int configuration) { return kConfigurationTimes[configuration - 1]; }

/// Nanoseconds per iteration of a timed loop that started at `start`.
double nanosecondsPerCall(const benchmark::State& state, Clock::time_point start) {
  const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
  return elapsed.count() / static_cast<double>(state.iterations());
}

void straightforward(benchmark::State& state) {
  StraightforwardAirload evaluation;
  AirloadOutputs out;
  const double t = timeOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    evaluation.call(t, true, kFlight, out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}

/// Nanoseconds of `calls` straightforward calls at time t, made as the benchmark above makes them.
double straightforwardNanoseconds(StraightforwardAirload& evaluation, double t, int64_t calls) {
  AirloadOutputs out;
  const auto start = Clock::now();
  for (int64_t i = 0; i < calls; ++i) {
    evaluation.call(t, true, kFlight, out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
  return elapsed.count();
}

void plainEvaluation(benchmark::State& state) {
  aeroloads::reference::AirloadReference evaluation;
  const double t = timeOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto result = evaluation.call(t, true, kFlight);
    benchmark::DoNotOptimize(result);
  }
}

/// The plug-in loaded with one station kernel.
struct KernelPlugin {
  std::string kernel;
  std::shared_ptr<const Plugin> plugin;
};

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

/// The plug-in's outputs of the flight against the straightforward evaluation's, to the bit.
bool agreesWithStraightforward(const BlockInstance& block, int configuration) {
  StraightforwardAirload evaluation;
  AirloadOutputs expected;
  evaluation.call(timeOf(configuration), true, kFlight, expected);
  for (int p = 0; p < 4; ++p) {
    for (int i = 0; i < 79; ++i) {
      if (!sameBits(expected.stations[p][i], block.output(p)[i])) return false;
    }
  }
  return sameBits(expected.axialForce, block.output(4)[0]) &&
         sameBits(expected.rollDamping, block.output(5)[0]);
}

void pluginOutputs(benchmark::State& state, const KernelPlugin& loaded) {
  const int configuration = static_cast<int>(state.range(0));
  BlockInstance block(loaded.plugin);
  block.bind();
  block.initializeSampleTimes();
  if (!block.start()) {
    state.SkipWithError(block.errorStatus());
    return;
  }
  for (int p = 0; p < 6; ++p) block.input(p)[0] = kFlight[p];
  const double t = timeOf(configuration);
  block.setTime(t, true);
  block.outputs();
  if (block.errorStatus() != nullptr) {
    state.SkipWithError(block.errorStatus());  // the processor cannot run this kernel
    return;
  }
  if (!agreesWithStraightforward(block, configuration)) {
    state.SkipWithError("the outputs differ from the straightforward evaluation's bits");
    return;
  }
  StraightforwardAirload evaluation;
  const int64_t half = std::max<int64_t>(1, static_cast<int64_t>(state.max_iterations) / 2);
  double straightforwardTime = straightforwardNanoseconds(evaluation, t, half);
  const auto start = Clock::now();
  for (auto _ : state) {
    block.setTime(t, true);
    block.outputs();
    benchmark::DoNotOptimize(block.output(0).data());
    benchmark::ClobberMemory();
  }
  const double own = nanosecondsPerCall(state, start);
  straightforwardTime += straightforwardNanoseconds(evaluation, t, half);
  if (own > 0.0) {
    state.counters["x_straightforward"] = straightforwardTime / static_cast<double>(2 * half) / own;
  }
  block.terminate();
}

/// A private copy of the plug-in file, loaded with AEROLOADS_KERNEL set to `kernel`.
KernelPlugin loadWithKernel(const fs::path& original, const fs::path& copies,
                            const std::string& kernel) {
  const fs::path dir = copies / kernel;
  fs::create_directories(dir);
  const fs::path copy = dir / original.filename();
  fs::copy_file(original, copy, fs::copy_options::overwrite_existing);
  setenv("AEROLOADS_KERNEL", kernel.c_str(), 1);
  KernelPlugin loaded{kernel, Plugin::load(copy)};
  unsetenv("AEROLOADS_KERNEL");
  return loaded;
}

void configurations(benchmark::internal::Benchmark* b) {
  b->ArgName("configuration")->DenseRange(1, 3)->ReportAggregatesOnly(true);
}

}  // namespace

int main(int argc, char** argv) {
  // 15 repetitions of every case unless the command line names a number of its own.
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=" + std::to_string(kRepetitions);
  if (std::none_of(args.begin(), args.end(), [](const char* arg) {
        return std::strncmp(arg, "--benchmark_repetitions", 23) == 0;
      })) {
    args.insert(args.begin() + 1, repetitions.data());
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  const fs::path original = aeroloads::findPlugin("airload_sf", {});
  const fs::path copies =
      fs::temp_directory_path() / ("aeroloads-airload-kernels-" + std::to_string(getpid()));
  std::vector<KernelPlugin> plugins;
  for (const char* kernel : {"sse2", "avx2", "avx512"}) {
    plugins.push_back(loadWithKernel(original, copies, kernel));
  }

  configurations(benchmark::RegisterBenchmark("straightforward", straightforward));
  for (const KernelPlugin& loaded : plugins) {
    configurations(benchmark::RegisterBenchmark(("airload_sf/kernel:" + loaded.kernel).c_str(),
                                                pluginOutputs, loaded));
  }
  configurations(benchmark::RegisterBenchmark("plainEvaluation", plainEvaluation));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(copies, ignored);
  return 0;
}
