// The SUNDIALS integrator's own cost: accepted steps per second of a small system that is not
// stiff (a damped oscillator of four states), by method, with a root function evaluated in every
// step. Checks itself: the end state against the closed form of the decoupled pair.
#include <benchmark/benchmark.h>

#include <cmath>
#include <span>
#include <vector>

#include "integrator.h"

namespace {

using aeroloads::IntegrationMethod;

// Two decoupled damped oscillators x'' + 2 z w x' + w^2 x = 0.
struct DampedPair : aeroloads::ContinuousSystem {
  static constexpr double w = 3.0, z = 0.05;
  void derivatives(double, std::span<const double> x, std::span<double> xdot) override {
    for (int i = 0; i < 4; i += 2) {
      xdot[i] = x[i + 1];
      xdot[i + 1] = -w * w * x[i] - 2 * z * w * x[i + 1];
    }
  }
  void roots(double, std::span<const double> x, std::span<double> g) override { g[0] = x[0]; }
};

void integrate(benchmark::State& state, IntegrationMethod method) {
  aeroloads::IntegratorSettings s;
  s.method = method;
  s.relativeTolerance = 1e-8;
  s.absoluteTolerance = 1e-10;
  s.maxStep = 1.0;
  long steps = 0;
  for (auto _ : state) {
    DampedPair system;
    aeroloads::Integrator integrator(system, 4, 1, s);
    integrator.start(0.0, std::vector<double>{1.0, 0.0, 0.5, 0.0});
    double x0 = 0.0;
    for (bool done = false; !done;) {
      const aeroloads::IntegratorStep& step = integrator.step(20.0);
      done = step.stopTimeReached;
      x0 = step.state[0];
    }
    steps += integrator.statistics().steps;
    // x(t) = e^(-z w t) (cos(wd t) + z w / wd sin(wd t)) from (1, 0).
    const double wd = DampedPair::w * std::sqrt(1 - DampedPair::z * DampedPair::z);
    const double t = 20.0, decay = std::exp(-DampedPair::z * DampedPair::w * t);
    const double exact =
        decay * (std::cos(wd * t) + DampedPair::z * DampedPair::w / wd * std::sin(wd * t));
    if (std::fabs(x0 - exact) > 1e-5) state.SkipWithError("inaccurate");
  }
  state.counters["steps/s"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}

void BM_DormandPrince(benchmark::State& state) {
  integrate(state, IntegrationMethod::DormandPrince);
}
void BM_Bdf(benchmark::State& state) { integrate(state, IntegrationMethod::Bdf); }
BENCHMARK(BM_DormandPrince)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bdf)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
