// Roots, stop times, dense output and restarts, each against its exact value.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "host_error.h"
#include "integrator.h"
#include "test_systems.h"

namespace aeroloads::testing {
namespace {

using std::numbers::pi;

std::string nameOf(IntegrationMethod method) { return std::string(integrationMethodName(method)); }

// Steps toward `stop` until a root or the stop time.
const IntegratorStep& stepToEvent(Integrator& integrator, double stop) {
  for (;;) {
    const IntegratorStep& step = integrator.step(stop);
    if (step.rootFound || step.stopTimeReached) return step;
  }
}

// cos(t) is a root function of time alone: its root at pi/2 has no integration error in it,
// only the root search's. It falls through zero there and rises at 3 pi/2.
TEST(IntegratorEvents, RootOfCosineIsLocatedAtHalfPiWithItsDirection) {
  for (IntegrationMethod method : kMethods) {
    SCOPED_TRACE(nameOf(method));
    Oscillator system;
    IntegratorSettings s = settingsFor(method, 1e-8, 1e-10);
    s.rootTolerance = 1e-9;
    Integrator integrator(system, 2, 1, s);
    integrator.start(0.0, std::vector<double>{1.0, 0.0});
    const IntegratorStep& first = stepToEvent(integrator, 10.0);
    ASSERT_TRUE(first.rootFound);
    EXPECT_NEAR(first.time, pi / 2, 1e-9);
    EXPECT_GE(first.time, pi / 2 - 1e-15);  // on the new side of the crossing, or at it
    EXPECT_EQ(first.rootDirections, std::vector<int>{-1});
    EXPECT_FALSE(first.stopTimeReached);

    integrator.reinitialise(first.time, first.state);
    const IntegratorStep& second = stepToEvent(integrator, 10.0);
    ASSERT_TRUE(second.rootFound);
    EXPECT_NEAR(second.time, 3 * pi / 2, 1e-9);
    EXPECT_EQ(second.rootDirections, std::vector<int>{+1});
  }
}

// x = cos(2 t) crosses zero at pi/4; the located time errs by the state's integration error
// over the slope |x'| = 2, plus the root search's tolerance.
TEST(IntegratorEvents, RootOfAStateIsLocatedWithinTheIntegrationErrorOfTheExactOne) {
  for (IntegrationMethod method : kMethods) {
    SCOPED_TRACE(nameOf(method));
    Oscillator system;
    IntegratorSettings s = settingsFor(method, 1e-10, 1e-12);
    s.rootTolerance = 1e-9;
    Integrator integrator(system, 2, 2, s);
    integrator.start(0.0, std::vector<double>{1.0, 0.0});
    const IntegratorStep& step = stepToEvent(integrator, 1.0);
    ASSERT_TRUE(step.rootFound);
    EXPECT_EQ(step.rootDirections, (std::vector<int>{0, -1}));
    EXPECT_NEAR(step.time, pi / 4, 1e-9 + 1e-8);
    EXPECT_LE(step.state[0], 0.0);  // the new side
  }
}

// Stop times that no binary fraction gives: each step ends on the stop time to the bit, with
// the closed-form state there.
TEST(IntegratorEvents, StopTimesAreHonouredToTheBit) {
  const double stops[] = {0.1, 1.0 / 3.0, 0.7, 2.0 / 3.0 + 1.0, pi, 4.05, 2 * pi + 1e-9};
  for (IntegrationMethod method : kMethods) {
    SCOPED_TRACE(nameOf(method));
    Oscillator system;
    IntegratorSettings s = settingsFor(method, 1e-9, 1e-11);
    s.maxStep = 0.25;
    Integrator integrator(system, 2, 0, s);
    integrator.start(0.0, std::vector<double>{1.0, 0.0});
    for (double stop : stops) {
      const IntegratorStep& step = stepToEvent(integrator, stop);
      ASSERT_TRUE(step.stopTimeReached) << stop;
      EXPECT_EQ(step.time, stop);  // bit for bit
      EXPECT_NEAR(step.state[0], std::cos(2 * stop), 3e-7) << stop;
    }
  }
}

// Steps no longer than the maximum step; the dense output inside a step against the closed form.
TEST(IntegratorEvents, StepsKeepTheMaximumStepAndDenseOutputFollowsTheSolution) {
  for (IntegrationMethod method : kMethods) {
    SCOPED_TRACE(nameOf(method));
    Oscillator system;
    IntegratorSettings s = settingsFor(method, 1e-9, 1e-11);
    s.maxStep = 0.05;
    Integrator integrator(system, 2, 0, s);
    integrator.start(0.0, std::vector<double>{1.0, 0.0});
    std::vector<double> x(2);
    for (bool done = false; !done;) {
      const IntegratorStep& step = integrator.step(3.0);
      const double from = integrator.lastStepStart();
      EXPECT_LE(step.time - from, 0.05 * (1 + 1e-12));
      for (double f : {0.25, 0.5, 0.75}) {
        const double t = from + f * (step.time - from);
        integrator.stateAt(t, x);
        EXPECT_NEAR(x[0], std::cos(2 * t), 3e-7) << t;
        EXPECT_NEAR(x[1], -2 * std::sin(2 * t), 6e-7) << t;
      }
      done = step.stopTimeReached;
    }
  }
}

// A ball dropped from 10 m that keeps 80 % of its speed at each bounce: the host restarts the
// integrator at each impact with the speed reversed. Impact n is at
// t1 (1 + 2 e + ... + 2 e^(n-1)), t1 = sqrt(2 h0 / g), each within the tolerances.
TEST(IntegratorEvents, RestartAfterEachEventContinuesFromTheNewState) {
  constexpr double h0 = 10.0, e = 0.8, g = 9.81;
  const double t1 = std::sqrt(2 * h0 / g);
  for (IntegrationMethod method : kMethods) {
    SCOPED_TRACE(nameOf(method));
    Ball ball;
    IntegratorSettings s = settingsFor(method, 1e-10, 1e-12);
    s.rootTolerance = 1e-9;
    Integrator integrator(ball, 2, 1, s);
    integrator.start(0.0, std::vector<double>{h0, 0.0});
    double expected = t1;
    for (int n = 1; n <= 6; ++n) {
      const IntegratorStep& impact = stepToEvent(integrator, 100.0);
      ASSERT_TRUE(impact.rootFound) << "impact " << n;
      EXPECT_EQ(impact.rootDirections, std::vector<int>{-1});
      EXPECT_NEAR(impact.time, expected, 1e-7) << "impact " << n;
      EXPECT_NEAR(impact.state[1], -g * t1 * std::pow(e, n - 1), 1e-6) << "impact " << n;
      // The mode flips at the impact: on the floor, moving up.
      integrator.reinitialise(impact.time, std::vector<double>{0.0, -e * impact.state[1]});
      EXPECT_EQ(integrator.time(), impact.time);
      expected += 2 * t1 * std::pow(e, n);
    }
    EXPECT_EQ(integrator.statistics().reinitialisations, 6);
  }
}

// SUNDIALS locates roots to about 100 unit roundoffs of the time: near t = 1000 s that is some
// 2e-11 s, so a tolerance of 1e-14 s cannot be kept, and the run says so.
TEST(IntegratorEvents, AToleranceFinerThanTheRootSearchCanKeepIsAnError) {
  for (IntegrationMethod method : kMethods) {
    SCOPED_TRACE(nameOf(method));
    Custom system;
    system.f = [](double, std::span<const double>, std::span<double> xdot) { xdot[0] = 1.0; };
    system.g = [](double t, std::span<const double>, std::span<double> out) {
      out[0] = std::sin(t);  // a root at 318 pi = 999.03 s
    };
    IntegratorSettings s = settingsFor(method, 1e-8, 1e-10);
    s.rootTolerance = 1e-14;
    Integrator integrator(system, 1, 1, s);
    integrator.start(998.0, std::vector<double>{0.0});
    try {
      stepToEvent(integrator, 1001.0);
      ADD_FAILURE() << "no error";
    } catch (const HostError& error) {
      EXPECT_NE(std::string(error.what()).find("solver.zeroCrossingTolerance (1e-14 s)"),
                std::string::npos)
          << error.what();
    }
    EXPECT_GT(Integrator::finestRootTolerance(999.0, 0.1), 1e-14);
  }
}

}  // namespace
}  // namespace aeroloads::testing
