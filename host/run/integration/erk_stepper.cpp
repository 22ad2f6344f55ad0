// ARKODE's explicit stepper with the Dormand-Prince 5(4) table: the default method.
#include <arkode/arkode_erkstep.h>

#include <cmath>

#include "sundials_flags.h"
#include "sundials_stepper.h"

namespace aeroloads {

namespace {

// Works on one ARKODE memory block, made by start() and released by the destructor. The method is
// explicit, so it needs no Jacobian and no linear solver, and its steps cost little beyond the
// derivative evaluations of the stages.
class ErkStepper final : public Integrator::Stepper {
 public:
  ErkStepper(ContinuousSystem& system, int stateCount, int rootCount,
             const IntegratorSettings& settings)
      : Stepper(system, stateCount, rootCount, settings, "ARKODE's Dormand-Prince 5(4)") {}
  ~ErkStepper() override { ERKStepFree(&memory_); }

  void start(double t0, std::span<const double> x0) override {
    load(x0);
    // ERKStep takes the derivative function and the initial state at creation. It does not
    // evaluate the derivatives yet, so the user data they need can be set on the next line.
    memory_ = ERKStepCreate(&Stepper::derivativesCallback, t0, state_, context_);
    checkCreated(memory_, "the explicit stepper");
    check(ERKStepSetUserData(memory_, this), "ERKStepSetUserData", t0);
    check(ERKStepSetErrHandlerFn(memory_, &Stepper::errorCallback, this), "ERKStepSetErrHandlerFn",
          t0);
    // The table has seven stages, a fifth-order solution and an embedded fourth-order one; the
    // difference between the two is the error estimate that controls the step size.
    check(ERKStepSetTableNum(memory_, ARKODE_DORMAND_PRINCE_7_4_5), "ERKStepSetTableNum", t0);
    check(ERKStepSStolerances(memory_, settings_.relativeTolerance, settings_.absoluteTolerance),
          "ERKStepSStolerances", t0);
    // Zero is SUNDIALS' "no limit".
    check(ERKStepSetMaxStep(memory_, std::isinf(settings_.maxStep) ? 0.0 : settings_.maxStep),
          "ERKStepSetMaxStep", t0);
    // Zero leaves the size of the first step to ARKODE's own estimate.
    check(ERKStepSetInitStep(memory_, settings_.initialStep), "ERKStepSetInitStep", t0);
    // Without root functions nothing is registered, so rootsCallback is not called for such a
    // system.
    if (rootCount_ > 0) {
      check(ERKStepRootInit(memory_, rootCount_, &Stepper::rootsCallback), "ERKStepRootInit", t0);
      // A root function zero at the start is normal right after an event.
      check(ERKStepSetNoInactiveRootWarn(memory_), "ERKStepSetNoInactiveRootWarn", t0);
    }
  }

  StepOutcome step(double stopTime, double& t, std::span<double> x) override {
    // ARKODE clears a stop time once it has been reached, so each step sets its own.
    check(ERKStepSetStopTime(memory_, stopTime), "ERKStepSetStopTime", t);
    const int flag = ERKStepEvolve(memory_, stopTime, state_, &t, ARK_ONE_STEP);
    check(flag, "ERKStepEvolve", t);
    store(state_, x);
    // Root and stop-time returns are successes with positive flags of their own. At a root, t and
    // state_ have been moved back from the end of the internal step to the root.
    if (flag == ARK_ROOT_RETURN) return StepOutcome::Root;
    if (flag == ARK_TSTOP_RETURN) return StepOutcome::StopTime;
    return StepOutcome::Step;
  }

  void stateAt(double t, std::span<double> x) override {
    // Interpolates within the last step into dense_, leaving state_ as the solution to continue
    // from.
    check(ERKStepGetDky(memory_, t, 0, dense_), "ERKStepGetDky", t);
    store(dense_, x);
  }

  void rootDirections(std::span<int> directions) override {
    check(ERKStepGetRootInfo(memory_, directions.data()), "ERKStepGetRootInfo", 0.0);
  }

  void reinitialise(double t, std::span<const double> x) override {
    load(x);
    // Takes the derivative function anew but keeps the tolerances, table and root functions. The
    // step count restarts at zero, which Integrator::reinitialise allows for.
    check(ERKStepReInit(memory_, &Stepper::derivativesCallback, t, state_), "ERKStepReInit", t);
  }

  long steps() override {
    long n = 0;
    check(ERKStepGetNumSteps(memory_, &n), "ERKStepGetNumSteps", 0.0);
    return n;
  }

 private:
  // ARKODE numbers some failures differently from CVODE, so each stepper looks its flags up in its
  // own table.
  std::string describe(int flag) const override { return describeArkodeFlag(flag); }

  void* memory_ = nullptr;
};

}  // namespace

std::unique_ptr<Integrator::Stepper> makeErkStepper(ContinuousSystem& system, int stateCount,
                                                    int rootCount,
                                                    const IntegratorSettings& settings) {
  return std::make_unique<ErkStepper>(system, stateCount, rootCount, settings);
}

}  // namespace aeroloads
