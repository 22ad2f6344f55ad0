// Every way an integration can go wrong ends in a readable error: bad settings name their
// field, SUNDIALS' failures their flag and its meaning, a throwing callback its own message.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "host_error.h"
#include "integrator.h"
#include "test_systems.h"

namespace aeroloads::testing {
namespace {

// An owned string, so that the traces below can append to it with +.
std::string nameOf(IntegrationMethod method) { return std::string(integrationMethodName(method)); }

// Catches only Error, so the tests check the type along with the text: an exception of another
// type leaves this function and fails the test. Without an exception the result is "(no error)",
// which contains none of the expected messages.
template <class Error, class F>
std::string messageOf(F&& f) {
  try {
    f();
  } catch (const Error& error) {
    return error.what();
  }
  return "(no error)";
}

// Looks for a part, since messages also hold times that depend on the steps taken. When the check
// fails, text is evaluated a second time to print it, so a call passed here runs again.
#define EXPECT_CONTAINS(text, part) \
  EXPECT_NE(std::string(text).find(part), std::string::npos) << "in: " << (text)

TEST(IntegratorErrors, SettingsOutOfRangeNameTheirField) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    // A plain function pointer, which only lambdas without captures convert to; nan is constexpr
    // so that one of them can still read it.
    void (*change)(IntegratorSettings&);
    const char* message;
  };
  // Each case spoils one field of otherwise default settings, so the message can only come from
  // that field. An initialStep of 0.5 is positive and is refused for exceeding the default
  // maxStep.
  const Case cases[] = {
      {[](IntegratorSettings& s) { s.relativeTolerance = 0.0; },
       "solver.relativeTolerance is 0: it must be at least 1e-15 and below 1"},
      {[](IntegratorSettings& s) { s.relativeTolerance = nan; }, "solver.relativeTolerance is nan"},
      {[](IntegratorSettings& s) { s.absoluteTolerance = -1e-9; },
       "solver.absoluteTolerance is -1.0000000000000001e-09: it must be positive and finite"},
      {[](IntegratorSettings& s) { s.maxStep = 0.0; }, "solver.maxStep is 0: it must be positive"},
      {[](IntegratorSettings& s) { s.initialStep = 0.5; },
       "solver.initialStep is 0.5: it must be zero (the integrator's own estimate) or positive "
       "and at most solver.maxStep"},
      {[](IntegratorSettings& s) { s.rootTolerance = 0.0; },
       "solver.zeroCrossingTolerance is 0: it must be positive"},
  };
  for (const Case& c : cases) {
    IntegratorSettings s;
    c.change(s);
    Decay decay;
    // The constructor alone must throw; the integrator is never started.
    EXPECT_CONTAINS(messageOf<InputError>([&] { Integrator(decay, 1, 0, s); }), c.message);
  }
  EXPECT_EQ(integrationMethodNamed("bdf", "solver.method"), IntegrationMethod::Bdf);
  EXPECT_EQ(integrationMethodNamed("dormandPrince", "solver.method"),
            IntegrationMethod::DormandPrince);
  EXPECT_CONTAINS(messageOf<InputError>([] { integrationMethodNamed("rk4", "solver.method"); }),
                  "solver.method is \"rk4\": it must be \"dormandPrince\"");
}

// A block's error in a derivative or root call ends the step with that error, whatever
// SUNDIALS was doing; anything else a callback throws becomes a HostError saying where.
TEST(IntegratorErrors, AThrowingCallbackEndsTheStepWithItsError) {
  struct Case {
    bool inRoots;
    bool hostError;
    const char* message;
  };
  // A HostError must arrive with its own text, while the runtime_error must be wrapped with the
  // callback and the time.
  const Case cases[] = {
      {false, true, "the block refused"},
      {false, false, "the derivatives at t = 0.5"},
      {true, true, "the block refused"},
      {true, false, "the root functions at t = 0.5"},
  };
  for (IntegrationMethod method : kMethods) {
    for (const Case& c : cases) {
      SCOPED_TRACE(nameOf(method) + (c.inRoots ? " roots" : " derivatives"));
      Custom system;
      auto fail = [c](double t) {
        // Quiet before 0.5 s, so that start() and the first steps succeed and the failure comes in
        // the middle of a run.
        if (t < 0.5) return;
        if (c.hostError) throw HostError("the block refused");
        throw std::runtime_error("bad value");
      };
      system.f = [&](double t, std::span<const double>, std::span<double> xdot) {
        if (!c.inRoots) fail(t);
        xdot[0] = 1.0;
      };
      system.g = [&](double t, std::span<const double> x, std::span<double> out) {
        if (c.inRoots) fail(t);
        // With x' = 1 from 0, x equals t and would cross 5 only at 5 s. The run stops at 1 s, so
        // no root ends a step and the root function is merely evaluated.
        out[0] = x[0] - 5.0;
      };
      IntegratorSettings s = settingsFor(method, 1e-6, 1e-8);
      // Keeps the first failing call close to 0.5 s: a step that starts before 0.5 reaches less
      // than 0.51, so the printed time begins with "0.5" as the cases expect, for instance 0.503.
      s.maxStep = 0.01;
      Integrator integrator(system, 1, 1, s);
      integrator.start(0.0, std::vector<double>{0.0});
      const std::string message = messageOf<HostError>([&] {
        // Only an exception leaves this loop. Were the callback never to throw, the step after
        // reaching 1 s would be refused because its stop time is not after the current time, and
        // that message would not match.
        for (;;) integrator.step(1.0);
      });
      EXPECT_CONTAINS(message, c.message);
      if (!c.hostError) {
        EXPECT_CONTAINS(message, "failed: bad value");
      }
      // The failed step is not taken: the time stays at the end of the last step that succeeded,
      // before the callback began to throw.
      EXPECT_LT(integrator.time(), 0.5);
    }
  }
}

// A non-finite derivative, even at a trial stage past where the step ends, fails the step at
// once (integrating through it would fill the states with NaN): the message names the module,
// the call, the flag, what it means and the derivative.
TEST(IntegratorErrors, ASundialsFailureNamesItsFlagAndMeaning) {
  struct Case {
    IntegrationMethod method;
    const char* module;
    const char* flag;
  };
  // The expected text is split around the failure time, which depends on the method's steps. The
  // second part joins the call, the flag in words and the text that derivativesCallback kept for
  // state 0.
  const Case cases[] = {
      {IntegrationMethod::DormandPrince, "ARKODE's Dormand-Prince 5(4) failed at t = ",
       "in ERKStepEvolve: ARK_RHSFUNC_FAIL (the derivatives could not be evaluated): the "
       "derivative of state 0 is nan at t = "},
      {IntegrationMethod::Bdf, "CVODE's BDF failed at t = ",
       "in CVode: CV_RHSFUNC_FAIL (the derivatives could not be evaluated): the derivative of "
       "state 0 is nan at t = "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nameOf(c.method));
    Custom system;
    system.f = [](double t, std::span<const double>, std::span<double> xdot) {
      xdot[0] = t < 0.5 ? 1.0 : std::numeric_limits<double>::quiet_NaN();
    };
    // With no root functions, system.g can stay unset.
    Integrator integrator(system, 1, 0, settingsFor(c.method, 1e-6, 1e-8));
    integrator.start(0.0, std::vector<double>{0.0});
    const std::string message = messageOf<HostError>([&] {
      for (;;) integrator.step(1.0);
    });
    EXPECT_CONTAINS(message, c.module);
    EXPECT_CONTAINS(message, c.flag);
  }
}

// One integrator goes through its life in order: not started, started, then with one step behind
// it. Each refused call must leave it fit for the next check.
TEST(IntegratorErrors, MisuseIsAHostError) {
  for (IntegrationMethod method : kMethods) {
    SCOPED_TRACE(nameOf(method));
    Decay decay;
    Integrator integrator(decay, 1, 0, settingsFor(method, 1e-6, 1e-8));
    std::vector<double> x(1);
    EXPECT_CONTAINS(messageOf<HostError>([&] { integrator.step(1.0); }),
                    "asked for a step before it was started");
    integrator.start(1.0, std::vector<double>{1.0});
    // The stop time equals the start time here, so equality is refused too, not only a stop time
    // in the past.
    EXPECT_CONTAINS(messageOf<HostError>([&] { integrator.step(1.0); }),
                    "the integrator's stop time 1 s is not after its time 1 s");
    // A real step is needed before stateAt() can be tested, since its valid range is the last
    // step, from lastStepStart() to time(). The two requests below miss that range by 1e-3 s, one
    // at each end.
    integrator.step(2.0);
    const double from = integrator.lastStepStart(), to = integrator.time();
    EXPECT_CONTAINS(messageOf<HostError>([&] { integrator.stateAt(to + 1e-3, x); }),
                    "was asked for outside its last step");
    EXPECT_CONTAINS(messageOf<HostError>([&] { integrator.stateAt(from - 1e-3, x); }),
                    "was asked for outside its last step");
    EXPECT_CONTAINS(messageOf<HostError>([&] {
                      // The time is the current one, so only the number of values, two for one
                      // state, can be refused.
                      integrator.reinitialise(to, std::vector<double>{1.0, 2.0});
                    }),
                    "restarts from 2 state values for 1 states");
    EXPECT_CONTAINS(messageOf<HostError>([&] { Integrator(decay, 0, 0, IntegratorSettings{}); }),
                    "at least one continuous state");
  }
}

}  // namespace
}  // namespace aeroloads::testing
