// The integrator against closed-form solutions: the global error at every accepted step within
// a bound set by the tolerance, its fall with the tolerance at about the method's order, and
// ARKODE and CVODE agreeing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "integrator.h"
#include "test_systems.h"

namespace aeroloads::testing {
namespace {

struct Outcome {
  double maxError = 0.0;  // over every accepted step, in the norm the tolerances weigh
  long steps = 0;
  std::vector<double> finalState;
};

// Integrates to `stop` and measures max over the steps of the largest state error relative to
// the tolerance's own scale (rtol |x| + atol), so that one bound serves every tolerance.
template <class Exact>
Outcome integrate(ContinuousSystem& system, std::vector<double> x0, const IntegratorSettings& s,
                  double stop, Exact exact) {
  Integrator integrator(system, static_cast<int>(x0.size()), 0, s);
  integrator.start(0.0, x0);
  Outcome run;
  std::vector<double> expected(x0.size());
  for (bool done = false; !done;) {
    const IntegratorStep& step = integrator.step(stop);
    exact(step.time, expected);
    for (std::size_t i = 0; i < x0.size(); ++i) {
      run.maxError = std::max(run.maxError, std::fabs(step.state[i] - expected[i]));
    }
    done = step.stopTimeReached;
  }
  run.steps = integrator.statistics().steps;
  run.finalState.resize(x0.size());
  integrator.stateAt(stop, run.finalState);
  return run;
}

struct ToleranceCase {
  double relativeTolerance;
  double absoluteTolerance;
};
constexpr ToleranceCase kTolerances[] = {{1e-4, 1e-6}, {1e-6, 1e-8}, {1e-8, 1e-10}, {1e-10, 1e-12}};

void decayExact(double t, std::vector<double>& e) { e[0] = std::exp(-2.0 * t); }
void oscillatorExact(double t, std::vector<double>& e) {
  e[0] = std::cos(2.0 * t);
  e[1] = -2.0 * std::sin(2.0 * t);
}

// The largest global error over the run, as a multiple of the relative tolerance (the states
// are of order one). Dormand-Prince propagates its fifth-order solution and keeps the global
// error near the tolerance; BDF's local errors add up over the run, to about a hundred
// tolerances over three periods of an undamped oscillator.
double errorBound(IntegrationMethod method) {
  return method == IntegrationMethod::DormandPrince ? 5.0 : 300.0;
}

// Least-squares slope of log10(y) against log10(x).
double logSlope(const std::vector<double>& x, const std::vector<double>& y) {
  double mx = 0.0, my = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    mx += std::log10(x[i]) / x.size();
    my += std::log10(y[i]) / y.size();
  }
  double sxy = 0.0, sxx = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sxy += (std::log10(x[i]) - mx) * (std::log10(y[i]) - my);
    sxx += (std::log10(x[i]) - mx) * (std::log10(x[i]) - mx);
  }
  return sxy / sxx;
}

TEST(IntegratorAccuracy, DecayAndOscillatorStayWithinTheToleranceOfTheirClosedForms) {
  for (IntegrationMethod method : kMethods) {
    for (const ToleranceCase& tc : kTolerances) {
      SCOPED_TRACE(std::string(integrationMethodName(method)) + " at relative tolerance " +
                   std::to_string(tc.relativeTolerance));
      const IntegratorSettings s = settingsFor(method, tc.relativeTolerance, tc.absoluteTolerance);
      Decay decay;
      Oscillator oscillator;
      const Outcome d = integrate(decay, {1.0}, s, 5.0, decayExact);
      const Outcome o = integrate(oscillator, {1.0, 0.0}, s, 10.0, oscillatorExact);
      EXPECT_LE(d.maxError, errorBound(method) * tc.relativeTolerance);
      EXPECT_LE(o.maxError, errorBound(method) * tc.relativeTolerance);
    }
  }
}

// The relative tolerance governs large states, the absolute one states near zero: a decay from
// 1e6 with a loose absolute tolerance is held by the relative one, a decay from 1e-6 with a
// loose relative tolerance by the absolute one. Either swapped lets the error grow by orders.
TEST(IntegratorAccuracy, EachToleranceGovernsItsOwnRangeOfStates) {
  struct Case {
    double x0, relativeTolerance, absoluteTolerance;
  };
  const Case cases[] = {{1e6, 1e-10, 1e-4}, {1e-6, 1e-4, 1e-14}};
  for (IntegrationMethod method : kMethods) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(integrationMethodName(method)) + " from " + std::to_string(c.x0));
      Decay decay;
      const Outcome d =
          integrate(decay, {c.x0}, settingsFor(method, c.relativeTolerance, c.absoluteTolerance),
                    1.0, [&](double t, std::vector<double>& e) { e[0] = c.x0 * std::exp(-2 * t); });
      EXPECT_LE(d.maxError,
                errorBound(method) * (c.relativeTolerance * c.x0 + c.absoluteTolerance));
    }
  }
}

// Tolerance proportionality: the error falls about as the tolerance does. For Dormand-Prince
// the error also falls as the fifth power of the step (its order) against the step count.
TEST(IntegratorAccuracy, ErrorFallsWithTheToleranceAtTheMethodsOrder) {
  struct Expected {
    IntegrationMethod method;
    double toleranceSlopeMin, toleranceSlopeMax;
    double orderMin, orderMax;  // minus the slope of the error against the step count
  };
  // BDF changes its order with the tolerance (up to five), so its slope against the step count
  // pins no single order; only its tolerance slope is checked.
  const Expected cases[] = {
      {IntegrationMethod::DormandPrince, 0.85, 1.15, 4.5, 6.0},
      {IntegrationMethod::Bdf, 0.7, 1.1, 0.0, 100.0},
  };
  for (const Expected& c : cases) {
    std::vector<double> tolerances, errors, steps;
    for (const ToleranceCase& tc : kTolerances) {
      Oscillator oscillator;
      const Outcome o = integrate(oscillator, {1.0, 0.0},
                                  settingsFor(c.method, tc.relativeTolerance, tc.absoluteTolerance),
                                  10.0, oscillatorExact);
      tolerances.push_back(tc.relativeTolerance);
      errors.push_back(o.maxError);
      steps.push_back(static_cast<double>(o.steps));
    }
    const double toleranceSlope = logSlope(tolerances, errors);
    const double order = -logSlope(steps, errors);
    std::printf("%s: error against tolerance slope %.3f, against step count slope %.3f\n",
                std::string(integrationMethodName(c.method)).c_str(), toleranceSlope, -order);
    EXPECT_GE(toleranceSlope, c.toleranceSlopeMin) << integrationMethodName(c.method);
    EXPECT_LE(toleranceSlope, c.toleranceSlopeMax) << integrationMethodName(c.method);
    EXPECT_GE(order, c.orderMin) << integrationMethodName(c.method);
    EXPECT_LE(order, c.orderMax) << integrationMethodName(c.method);
  }
}

// Lotka-Volterra, x' = x (a - b y), y' = y (d x - c): no closed form, but
// V = d x - c ln x + b y - a ln y is constant along every solution. The two methods, different
// in every respect, agree at the end and keep V.
struct PredatorPrey : ContinuousSystem {
  static constexpr double a = 1.5, b = 1.0, c = 3.0, d = 1.0;
  void derivatives(double, std::span<const double> x, std::span<double> xdot) override {
    xdot[0] = x[0] * (a - b * x[1]);
    xdot[1] = x[1] * (d * x[0] - c);
  }
  void roots(double, std::span<const double>, std::span<double>) override {}
  static double invariant(double x, double y) {
    return d * x - c * std::log(x) + b * y - a * std::log(y);
  }
};

TEST(IntegratorAccuracy, ArkodeAndCvodeAgreeWithinTheTolerance) {
  constexpr double kTolerance = 1e-8;
  const double v0 = PredatorPrey::invariant(1.0, 1.0);
  std::vector<std::vector<double>> ends;
  for (IntegrationMethod method : kMethods) {
    PredatorPrey system;
    const Outcome o =
        integrate(system, {1.0, 1.0}, settingsFor(method, kTolerance, kTolerance * 1e-2), 5.0,
                  [&](double, std::vector<double>& e) { e.assign(2, 0.0); });
    EXPECT_NEAR(PredatorPrey::invariant(o.finalState[0], o.finalState[1]), v0,
                errorBound(method) * kTolerance)
        << integrationMethodName(method);
    ends.push_back(o.finalState);
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(ends[0][i], ends[1][i],
                (errorBound(kMethods[0]) + errorBound(kMethods[1])) * kTolerance)
        << "state " << i;
  }
}

// x' = -L (x - cos t) - sin t: x = cos t + (x0 - 1) exp(-L t). With L = 1e4 the explicit method
// is held to steps of about 3/L by its stability, whatever the tolerance; BDF is not.
struct StiffRelaxation : ContinuousSystem {
  static constexpr double L = 1e4;
  void derivatives(double t, std::span<const double> x, std::span<double> xdot) override {
    xdot[0] = -L * (x[0] - std::cos(t)) - std::sin(t);
  }
  void roots(double, std::span<const double>, std::span<double>) override {}
};

TEST(IntegratorAccuracy, BdfTakesAStiffSystemInFarFewerStepsThanDormandPrince) {
  std::vector<long> steps;
  for (IntegrationMethod method : kMethods) {
    StiffRelaxation system;
    const Outcome o = integrate(system, {2.0}, settingsFor(method, 1e-6, 1e-8), 2.0,
                                [](double t, std::vector<double>& e) {
                                  e[0] = std::cos(t) + std::exp(-StiffRelaxation::L * t);
                                });
    EXPECT_LE(o.maxError, errorBound(method) * 1e-6) << integrationMethodName(method);
    steps.push_back(o.steps);
  }
  std::printf("stiff relaxation over 2 s: %ld steps with dormandPrince, %ld with bdf\n", steps[0],
              steps[1]);
  // 2 s at steps of about 3e-4 s: several thousand explicit steps.
  EXPECT_GT(steps[0], 3000);
  EXPECT_LT(steps[1] * 10, steps[0]);
}

}  // namespace
}  // namespace aeroloads::testing
