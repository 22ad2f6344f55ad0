// Continuous states integrated by SUNDIALS, one accepted step at a time.
//
// The host owns the major and minor steps around the integrator: every accepted step the
// integrator returns is a major step (outputs, zero crossings, update, a logged row); the stage
// evaluations inside it, the Jacobian's difference quotients and the root search are minor
// steps, made through ContinuousSystem. A root of one of the system's root functions ends a
// step at the root; the host makes a major step there, where the blocks flip their modes, and
// calls reinitialise() with the state it continues from. Block event times and hit times are
// stop times: step() never steps past the stop time it is given and lands on it to the bit.
//
// A located root's time is where the root function has its new sign (or is zero); the crossing
// lies within `rootTolerance` before it. SUNDIALS locates a root to about 100 unit roundoffs of
// max(|t|, |h|); each located root is checked against the tolerance on the step's dense output,
// and a tolerance finer than the integrator can locate ends the run with a HostError.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "integrator_settings.h"

namespace aeroloads {

/// What the integrator integrates: the system's continuous states, their derivatives and its
/// root functions. Both callbacks are minor steps: pure functions of time and state, called
/// many times per step at times and states that are never accepted. They may throw; the
/// integrator stops and rethrows.
class ContinuousSystem {
 public:
  virtual ~ContinuousSystem() = default;
  /// The derivatives of the states at time `t` (seconds).
  virtual void derivatives(double t, std::span<const double> x, std::span<double> xdot) = 0;
  /// The root functions at time `t`: a root is where one changes sign. Not called for a
  /// system without root functions.
  virtual void roots(double t, std::span<const double> x, std::span<double> g) = 0;
};

/// What one call of Integrator::step() ended with.
struct IntegratorStep {
  double time = 0.0;  // seconds: the accepted step's end, the located root or the stop time
  std::vector<double> state;
  /// Per root function: +1 where it rose through zero in this step, -1 where it fell, 0 where
  /// it did not cross. All zero unless `rootFound`.
  std::vector<int> rootDirections;
  bool rootFound = false;
  bool stopTimeReached = false;  // then `time` is the stop time, bit for bit
};

struct IntegratorStatistics {
  long steps = 0;  // accepted steps
  long derivativeEvaluations = 0;
  long rootEvaluations = 0;  // including the checks of located roots
  long reinitialisations = 0;
};

class Integrator {
 public:
  /// Checks the settings (InputError naming the `solver.` field) and keeps a reference to the
  /// system, which must outlive the integrator. `stateCount` is at least one.
  Integrator(ContinuousSystem& system, int stateCount, int rootCount,
             const IntegratorSettings& settings);
  ~Integrator();
  Integrator(const Integrator&) = delete;
  Integrator& operator=(const Integrator&) = delete;

  /// Starts at time `t0` from the state `x0`.
  void start(double t0, std::span<const double> x0);

  /// Takes one accepted step toward `stopTime` (later than the current time), ending early at a
  /// located root. Throws HostError with SUNDIALS' flag and its meaning where it fails, and
  /// rethrows what a callback threw.
  const IntegratorStep& step(double stopTime);

  /// The state at `t` inside the last step (from the time step() started at to the time it
  /// returned), from the integrator's dense output: the rows of an output interval and the row
  /// just before an event. Throws HostError outside the last step.
  void stateAt(double t, std::span<double> x);

  /// Restarts at `t` from `x` after an event: the derivatives may jump there, so the history of
  /// the steps before is dropped. The root functions found zero at `t` are not reported again
  /// until they move away from zero.
  void reinitialise(double t, std::span<const double> x);

  /// The time the integrator has reached (the last step's end).
  double time() const;
  /// The time the last step started from.
  double lastStepStart() const;
  IntegratorStatistics statistics() const;
  const IntegratorSettings& settings() const;

  /// The finest root tolerance (seconds) SUNDIALS can locate a root to at time `t` with steps
  /// of `step`: for checking a scenario's zeroCrossingTolerance before a run.
  static double finestRootTolerance(double t, double step);

  class Stepper;  // the SUNDIALS module behind the method

 private:
  void checkRoot(const IntegratorStep& step);

  ContinuousSystem& system_;
  int stateCount_;
  int rootCount_;
  IntegratorSettings settings_;
  std::unique_ptr<Stepper> stepper_;
  IntegratorStep last_;
  std::vector<double> scratch_;  // the state of a step under way
  double stepStart_ = 0.0;
  bool started_ = false;
  IntegratorStatistics before_;  // counts of the integrator's runs before the last restart
  long rootChecks_ = 0;
};

}  // namespace aeroloads
