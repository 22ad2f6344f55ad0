// Systems whose solutions are known in closed form, for the integrator's tests.
#pragma once

#include <cmath>
#include <functional>
#include <span>

#include "integrator.h"

namespace aeroloads::testing {

/// x' = -k x: x(t) = x0 exp(-k (t - t0)).
struct Decay : ContinuousSystem {
  double k = 2.0;
  void derivatives(double, std::span<const double> x, std::span<double> xdot) override {
    xdot[0] = -k * x[0];
  }
  void roots(double, std::span<const double>, std::span<double>) override {}
};

/// x'' = -w^2 x as (x, v): x(t) = cos(w t), v(t) = -w sin(w t) from (1, 0) at t = 0. Root
/// functions: x itself, and cos(t) of time alone (its roots exact, with no integration error).
struct Oscillator : ContinuousSystem {
  double w = 2.0;
  void derivatives(double, std::span<const double> x, std::span<double> xdot) override {
    xdot[0] = x[1];
    xdot[1] = -w * w * x[0];
  }
  void roots(double t, std::span<const double> x, std::span<double> g) override {
    if (g.size() > 0) g[0] = std::cos(t);
    if (g.size() > 1) g[1] = x[0];
  }
};

/// A ball dropped from height h0 under gravity g, as (height, vertical speed); the root
/// function is the height.
struct Ball : ContinuousSystem {
  double gravity = 9.81;
  void derivatives(double, std::span<const double> x, std::span<double> xdot) override {
    xdot[0] = x[1];
    xdot[1] = -gravity;
  }
  void roots(double, std::span<const double> x, std::span<double> g) override { g[0] = x[0]; }
};

/// Derivatives and root functions given as functions, for the failing cases.
struct Custom : ContinuousSystem {
  std::function<void(double, std::span<const double>, std::span<double>)> f;
  std::function<void(double, std::span<const double>, std::span<double>)> g;
  void derivatives(double t, std::span<const double> x, std::span<double> xdot) override {
    f(t, x, xdot);
  }
  void roots(double t, std::span<const double> x, std::span<double> out) override { g(t, x, out); }
};

inline IntegratorSettings settingsFor(IntegrationMethod method, double relativeTolerance,
                                      double absoluteTolerance) {
  IntegratorSettings s;
  s.method = method;
  s.relativeTolerance = relativeTolerance;
  s.absoluteTolerance = absoluteTolerance;
  s.maxStep = 1.0;
  return s;
}

constexpr IntegrationMethod kMethods[] = {IntegrationMethod::DormandPrince, IntegrationMethod::Bdf};

}  // namespace aeroloads::testing
