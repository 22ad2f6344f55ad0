/*
 * Drives one SUNDIALS stepper a step at a time and keeps what the host reads between calls: the
 * start and end of the last step, its state and its root directions. start() makes the stepper for
 * the chosen method and must come before step(), stateAt() and reinitialise(). A step is computed
 * in a scratch vector and taken over only on success; a located root is then checked against the
 * root tolerance. Step counts from before a restart are carried in before_, because the stepper's
 * own count begins again.
 */
#include "integrator.h"

#include <cfloat>
#include <cmath>
#include <sstream>

#include "host_error.h"
#include "sundials_stepper.h"

namespace aeroloads {

namespace {

// Seventeen significant digits tell any two doubles apart, so two nearly equal times in a message
// do not print alike.
std::string seconds(double t) {
  std::ostringstream text;
  text.precision(17);
  text << t << " s";
  return text.str();
}

}  // namespace

Integrator::Integrator(ContinuousSystem& system, int stateCount, int rootCount,
                       const IntegratorSettings& settings)
    : system_(system), stateCount_(stateCount), rootCount_(rootCount), settings_(settings) {
  checkIntegratorSettings(settings_);
  if (stateCount_ < 1 || rootCount_ < 0) {
    throw HostError(
        "the integrator needs at least one continuous state and no negative count "
        "of root functions (given " +
        std::to_string(stateCount_) + " states and " + std::to_string(rootCount_) +
        " root functions)");
  }
}

// Defined here, where Stepper is a complete type, because the unique_ptr member must be able to
// delete it.
Integrator::~Integrator() = default;

void Integrator::start(double t0, std::span<const double> x0) {
  if (static_cast<int>(x0.size()) != stateCount_) {
    throw HostError("the integrator starts from " + std::to_string(x0.size()) +
                    " state values for " + std::to_string(stateCount_) + " states");
  }
  stepper_.reset();  // a second start begins a new run
  stepper_ = settings_.method == IntegrationMethod::Bdf
                 ? makeBdfStepper(system_, stateCount_, rootCount_, settings_)
                 : makeErkStepper(system_, stateCount_, rootCount_, settings_);
  stepper_->start(t0, x0);
  last_ = IntegratorStep{};
  last_.time = t0;
  last_.state.assign(x0.begin(), x0.end());
  last_.rootDirections.assign(rootCount_, 0);
  stepStart_ = t0;
  before_ = IntegratorStatistics{};
  rootChecks_ = 0;
  started_ = true;
}

const IntegratorStep& Integrator::step(double stopTime) {
  if (!started_) throw HostError("the integrator was asked for a step before it was started");
  // Written as a negation so that a NaN stop time is refused as well.
  if (!(stopTime > last_.time)) {
    throw HostError("the integrator's stop time " + seconds(stopTime) + " is not after its time " +
                    seconds(last_.time));
  }
  // The step's time and state are kept only once it succeeds: after a failure the integrator
  // still tells the last accepted step.
  double t = last_.time;
  // scratch_ and last_.state trade buffers in the swap below, so steps after the first few need no
  // allocation here. The caller's reference is to last_, so its contents change with the next
  // step.
  std::vector<double>& x = scratch_;
  x.resize(stateCount_);
  const StepOutcome outcome = stepper_->step(stopTime, t, x);
  // Moved forward before checkRoot runs, which measures the step from it.
  stepStart_ = last_.time;
  last_.time = t;
  last_.state.swap(x);
  last_.rootFound = outcome == StepOutcome::Root;
  last_.stopTimeReached = outcome == StepOutcome::StopTime;
  if (last_.rootFound) {
    stepper_->rootDirections(last_.rootDirections);
    checkRoot(last_);
  } else {
    std::fill(last_.rootDirections.begin(), last_.rootDirections.end(), 0);
  }
  return last_;
}

// SUNDIALS returns the end of the bracket it narrowed the crossing to: the root functions have
// their new sign there (or are zero). The crossing is within the tolerance before it when, at
// the tolerance before it, every root function found has its old sign still (or is zero).
void Integrator::checkRoot(const IntegratorStep& found) {
  // With a root at 2 s and a tolerance of 1e-6 s, the root functions are evaluated at 1.999999 s.
  const double before = found.time - settings_.rootTolerance;
  if (!(before > stepStart_)) return;  // the whole step is within the tolerance
  std::vector<double> x(stateCount_);
  std::vector<double> g(rootCount_);
  stepper_->stateAt(before, x);
  // This evaluation calls the system directly and bypasses the stepper, so it is counted
  // separately and added in statistics().
  ++rootChecks_;
  system_.roots(before, x, g);
  for (int i = 0; i < rootCount_; ++i) {
    const int direction = found.rootDirections[i];
    // A function that rose (+1) must still be at or below zero here. A value of 0.3 means it
    // crossed earlier than the tolerance allows, and the run ends; functions with direction 0 are
    // not judged.
    if ((direction > 0 && g[i] > 0.0) || (direction < 0 && g[i] < 0.0)) {
      throw HostError(
          "root function " + std::to_string(i) + " was located at t = " + seconds(found.time) +
          " but had crossed zero more than solver.zeroCrossingTolerance (" +
          seconds(settings_.rootTolerance) + ") before: the integrator locates roots there to " +
          "about " + seconds(finestRootTolerance(found.time, found.time - stepStart_)) +
          "; make the tolerance coarser");
    }
  }
}

void Integrator::stateAt(double t, std::span<double> x) {
  if (!started_) throw HostError("the integrator's state was asked for before it was started");
  if (!(t >= stepStart_ && t <= last_.time) || static_cast<int>(x.size()) != stateCount_) {
    throw HostError("the integrator's state at t = " + seconds(t) +
                    " was asked for outside its last step, from " + seconds(stepStart_) + " to " +
                    seconds(last_.time));
  }
  // The end of the step is answered from the stored state, bit for bit. Right after start() or
  // reinitialise() this is the only time accepted, and the stepper has no step to interpolate in
  // yet.
  if (t == last_.time) {
    std::copy(last_.state.begin(), last_.state.end(), x.begin());
    return;
  }
  stepper_->stateAt(t, x);
}

void Integrator::reinitialise(double t, std::span<const double> x) {
  if (!started_) throw HostError("the integrator was reinitialised before it was started");
  if (static_cast<int>(x.size()) != stateCount_) {
    throw HostError("the integrator restarts from " + std::to_string(x.size()) +
                    " state values for " + std::to_string(stateCount_) + " states");
  }
  // Read before the stepper restarts and its count returns to zero: 40 steps before an event and
  // 25 after it add up to 65 in statistics().
  before_.steps += stepper_->steps();
  ++before_.reinitialisations;
  stepper_->reinitialise(t, x);
  last_.time = t;
  last_.state.assign(x.begin(), x.end());
  last_.rootFound = false;
  last_.stopTimeReached = false;
  std::fill(last_.rootDirections.begin(), last_.rootDirections.end(), 0);
  // Start and end of the last step now coincide, so stateAt() no longer reaches back before the
  // event.
  stepStart_ = t;
}

double Integrator::time() const { return last_.time; }

double Integrator::lastStepStart() const { return stepStart_; }

IntegratorStatistics Integrator::statistics() const {
  IntegratorStatistics s = before_;
  if (stepper_) {
    // Only the steps are added to the carried count; the derivative count is taken from the
    // stepper as it stands.
    s.steps += stepper_->steps();
    s.derivativeEvaluations = stepper_->derivativeEvaluations();
    s.rootEvaluations = stepper_->rootEvaluations() + rootChecks_;
  }
  return s;
}

const IntegratorSettings& Integrator::settings() const { return settings_; }

// At t = 100 s with steps of 0.1 s this gives about 2.2e-12 s; the limit grows with time, so a
// late root is located less finely than an early one.
double Integrator::finestRootTolerance(double t, double step) {
  // SUNDIALS narrows a root's bracket to 100 unit roundoffs of (|t| + |h|).
  return 100.0 * DBL_EPSILON * (std::fabs(t) + std::fabs(step));
}

}  // namespace aeroloads
