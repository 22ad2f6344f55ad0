// CVODE's BDF with a dense Newton solve, its Jacobian by difference quotients: for stiff
// diagrams.
#include <cvode/cvode.h>
#include <cvode/cvode_ls.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_dense.h>

#include <cmath>

#include "host_error.h"
#include "sundials_flags.h"
#include "sundials_stepper.h"

namespace aeroloads {

namespace {

// Works on one CVODE memory block that start() creates, so start() must come before the other
// calls. CVODE advances state_ in place, while interpolated states go to dense_, so looking back
// into a step does not disturb the solution.
class BdfStepper final : public Integrator::Stepper {
 public:
  BdfStepper(ContinuousSystem& system, int stateCount, int rootCount,
             const IntegratorSettings& settings)
      : Stepper(system, stateCount, rootCount, settings, "CVODE's BDF") {}
  // The CVODE memory refers to the attached solver and matrix, so it is freed before them. The two
  // handles are tested because start() can throw before it has made them.
  ~BdfStepper() override {
    CVodeFree(&memory_);
    if (solver_) SUNLinSolFree(solver_);
    if (jacobian_) SUNMatDestroy(jacobian_);
  }

  void start(double t0, std::span<const double> x0) override {
    load(x0);
    memory_ = CVodeCreate(CV_BDF, context_);
    checkCreated(memory_, "the BDF integrator");
    // Installed ahead of the other set-up calls so that the messages CVODE raises in them already
    // reach errorCallback.
    check(CVodeSetErrHandlerFn(memory_, &Stepper::errorCallback, this), "CVodeSetErrHandlerFn", t0);
    check(CVodeInit(memory_, &Stepper::derivativesCallback, t0, state_), "CVodeInit", t0);
    // CVODE hands this pointer back to the static callbacks, which is how they find the object
    // they serve.
    check(CVodeSetUserData(memory_, this), "CVodeSetUserData", t0);
    check(CVodeSStolerances(memory_, settings_.relativeTolerance, settings_.absoluteTolerance),
          "CVodeSStolerances", t0);
    // The matrix is square and dense, so its storage grows with the square of the state count: 200
    // states take 40,000 doubles.
    jacobian_ = SUNDenseMatrix(stateCount_, stateCount_, context_);
    checkCreated(jacobian_, "the Jacobian matrix");
    solver_ = SUNLinSol_Dense(state_, jacobian_, context_);
    checkCreated(solver_, "the dense linear solver");
    // The linear solver interface has flags of its own, which overlap CVODE's.
    if (const int flag = CVodeSetLinearSolver(memory_, solver_, jacobian_); flag != CVLS_SUCCESS) {
      throw HostError("CVODE's BDF: the dense linear solver could not be attached (CVLS flag " +
                      std::to_string(flag) + ")");
    }
    // CVODE reads a maximum step of zero as no limit, so infinity becomes 0.0 while a setting of
    // 0.1 is passed on unchanged.
    check(CVodeSetMaxStep(memory_, std::isinf(settings_.maxStep) ? 0.0 : settings_.maxStep),
          "CVodeSetMaxStep", t0);
    check(CVodeSetInitStep(memory_, settings_.initialStep), "CVodeSetInitStep", t0);
    if (rootCount_ > 0) {
      check(CVodeRootInit(memory_, rootCount_, &Stepper::rootsCallback), "CVodeRootInit", t0);
      // A root function may be zero at the start, as after an event, and CVODE would otherwise
      // warn about it.
      check(CVodeSetNoInactiveRootWarn(memory_), "CVodeSetNoInactiveRootWarn", t0);
    }
  }

  StepOutcome step(double stopTime, double& t, std::span<double> x) override {
    // Set again before each step, because CVODE drops a stop time once it has returned at it.
    check(CVodeSetStopTime(memory_, stopTime), "CVodeSetStopTime", t);
    // One-step mode returns after a single internal step, or earlier at a root. On a root return,
    // t and state_ are already those at the root.
    const int flag = CVode(memory_, stopTime, state_, &t, CV_ONE_STEP);
    check(flag, "CVode", t);
    store(state_, x);
    if (flag == CV_ROOT_RETURN) return StepOutcome::Root;
    if (flag == CV_TSTOP_RETURN) return StepOutcome::StopTime;
    return StepOutcome::Step;
  }

  void stateAt(double t, std::span<double> x) override {
    // Order 0 asks for the interpolated state itself and not for one of its derivatives.
    check(CVodeGetDky(memory_, t, 0, dense_), "CVodeGetDky", t);
    store(dense_, x);
  }

  void rootDirections(std::span<int> directions) override {
    check(CVodeGetRootInfo(memory_, directions.data()), "CVodeGetRootInfo", 0.0);
  }

  void reinitialise(double t, std::span<const double> x) override {
    load(x);
    // Tolerances, linear solver and root functions stay in force, but CVODE's step count goes back
    // to zero, so a caller that wants a total reads steps() beforehand.
    check(CVodeReInit(memory_, t, state_), "CVodeReInit", t);
  }

  long steps() override {
    long n = 0;
    check(CVodeGetNumSteps(memory_, &n), "CVodeGetNumSteps", 0.0);
    return n;
  }

 private:
  std::string describe(int flag) const override { return describeCvodeFlag(flag); }

  void* memory_ = nullptr;
  SUNMatrix jacobian_ = nullptr;
  SUNLinearSolver solver_ = nullptr;
};

}  // namespace

std::unique_ptr<Integrator::Stepper> makeBdfStepper(ContinuousSystem& system, int stateCount,
                                                    int rootCount,
                                                    const IntegratorSettings& settings) {
  return std::make_unique<BdfStepper>(system, stateCount, rootCount, settings);
}

}  // namespace aeroloads
