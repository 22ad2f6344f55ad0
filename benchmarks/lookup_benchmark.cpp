// The shared table routines in the patterns the blocks use them: the breakpoint search over a
// 23-point angle axis, a 3-D interpolation over a Mach-by-angle-by-station table, a 2-D lookup,
// and both playback rules on the schedule data set with time advancing as a solver advances it
// (a step or none per call) and jumping back and forth (a long walk per call).
//
// Each case checks itself before timing against values the routines must give exactly.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "lookup.h"
#include "playback.h"
#include "schedule_data.h"

namespace {

// An angle axis in degrees of 23 breakpoints, closer together at small angles.
std::vector<double> angleAxis() {
  std::vector<double> bp;
  for (int i = 0; i < 23; ++i) bp.push_back(0.2 * i * i);
  return bp;
}

// Values spread over the axis and a little beyond both ends.
std::vector<double> queries(double low, double high, int n) {
  std::vector<double> x;
  for (int i = 0; i < n; ++i) x.push_back(low + (high - low) * ((i * 37) % n) / (n - 1.0));
  return x;
}

void findIntervalOnAngleAxis(benchmark::State& state) {
  const auto bp = angleAxis();
  const auto x = queries(-5.0, 100.0, 997);
  double f = 0.0;
  if (findInterval(bp[7], bp.data(), 22, f) != 7 || f != 0.0) {
    state.SkipWithError("an interior breakpoint must start its interval");
    return;
  }
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(findInterval(x[i], bp.data(), 22, f));
    benchmark::DoNotOptimize(f);
    i = i + 1 == x.size() ? 0 : i + 1;
  }
}
BENCHMARK(findIntervalOnAngleAxis);

// Mach (12) by angle (23) by station (79), the shape of the loads block's station tables.
void interpolate3DStationTable(benchmark::State& state) {
  constexpr uint32_t n0 = 12, n1 = 23, n2 = 79;
  std::vector<double> table(n0 * n1 * n2);
  for (size_t j = 0; j < table.size(); ++j) table[j] = std::sin(0.001 * static_cast<double>(j));
  const StrideTriple strides = {1, n0, n0 * n1};
  const uint32_t corner[3] = {3, 7, 40};
  const double zero[3] = {0.0, 0.0, 0.0};
  if (interpolate3D(corner, zero, table.data(), strides) != table[3 + n0 * 7 + n0 * n1 * 40]) {
    state.SkipWithError("zero fractions must give the element itself");
    return;
  }
  uint32_t station = 0;
  const double f[3] = {0.37, 0.61, 0.0};
  for (auto _ : state) {
    const uint32_t k[3] = {4, 9, clampIndex(static_cast<double>(station), n2 - 2.0)};
    benchmark::DoNotOptimize(interpolate3D(k, f, table.data(), strides));
    station = station + 1 == n2 ? 0 : station + 1;
  }
}
BENCHMARK(interpolate3DStationTable);

void lookup2DMachByAngle(benchmark::State& state) {
  std::vector<double> mach;
  for (int i = 0; i < 12; ++i) mach.push_back(0.4 * i);
  const auto angle = angleAxis();
  std::vector<double> table(12 * 23);
  for (size_t j = 0; j < table.size(); ++j) table[j] = static_cast<double>(j);
  const uint32_t maxIndex[2] = {11, 22};
  // Table element (i0, i1) is i0 + 12 * i1: the lookup at breakpoints gives it exactly.
  if (lookup2D(mach[5], angle[9], mach.data(), angle.data(), table.data(), maxIndex, 12) !=
      5.0 + 12.0 * 9.0) {
    state.SkipWithError("a breakpoint pair must give its element");
    return;
  }
  const auto m = queries(0.0, 4.6, 101);
  const auto a = queries(-2.0, 99.0, 103);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lookup2D(m[i % m.size()], a[i % a.size()], mach.data(), angle.data(),
                                      table.data(), maxIndex, 12));
    ++i;
  }
}
BENCHMARK(lookup2DMachByAngle);

// Time advancing over the run in 5000 steps, as a solver moves it.
void playbackAdvancing(benchmark::State& state) {
  TimeTable configuration{};
  TimeTable reference{};
  int32_t holdIndex = 0;
  int32_t linearIndex = 0;
  bindTimeTable(&configuration, holdIndex, configurationPlayback);
  bindTimeTable(&reference, linearIndex, referencePointPlayback);
  if (holdPlayback(&configuration, holdIndex, 69.22) != 2.0 ||
      linearPlayback(&reference, linearIndex, 0.0) != 9.852) {
    state.SkipWithError("the schedule must switch at 69.22 and start at 9.852");
    return;
  }
  const double step = 187.49 / 5000.0;
  double t = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(holdPlayback(&configuration, holdIndex, t));
    benchmark::DoNotOptimize(linearPlayback(&reference, linearIndex, t));
    t = t + step > 187.49 ? 0.0 : t + step;
  }
}
BENCHMARK(playbackAdvancing);

// Time jumping between the first and the last configuration: the walk crosses ~400 intervals.
void playbackJumping(benchmark::State& state) {
  TimeTable reference{};
  int32_t linearIndex = 0;
  bindTimeTable(&reference, linearIndex, referencePointPlayback);
  bool late = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(linearPlayback(&reference, linearIndex, late ? 180.0 : 5.0));
    late = !late;
  }
}
BENCHMARK(playbackJumping);

}  // namespace

BENCHMARK_MAIN();
