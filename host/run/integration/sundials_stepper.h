// What the two SUNDIALS modules share behind the integrator: the context and the state vector,
// the C callbacks into the system, and failed calls turned into HostError.
//
// No C++ exception may unwind through SUNDIALS' C frames: a callback catches what the system
// throws, keeps it and returns SUNDIALS' "unrecoverable" flag; the exception is rethrown once
// the SUNDIALS call has returned.
#pragma once

#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>

#include <exception>
#include <memory>
#include <span>
#include <string>

#include "integrator.h"

namespace aeroloads {

/// How one call of the module's one-step evolve ended.
enum class StepOutcome { Step, StopTime, Root };

class Integrator::Stepper {
 public:
  Stepper(ContinuousSystem& system, int stateCount, int rootCount,
          const IntegratorSettings& settings, const char* moduleName);
  virtual ~Stepper();
  Stepper(const Stepper&) = delete;
  Stepper& operator=(const Stepper&) = delete;

  /// Creates and configures the module at `t0` from `x0`.
  virtual void start(double t0, std::span<const double> x0) = 0;
  /// One step toward `stopTime`: its end time into `t`, the state there into `x`.
  virtual StepOutcome step(double stopTime, double& t, std::span<double> x) = 0;
  virtual void stateAt(double t, std::span<double> x) = 0;
  /// Per root function +1, -1 or 0, after a step that ended at a root.
  virtual void rootDirections(std::span<int> directions) = 0;
  virtual void reinitialise(double t, std::span<const double> x) = 0;
  /// Accepted steps since start or the last reinitialisation (SUNDIALS resets its counts).
  virtual long steps() = 0;

  long derivativeEvaluations() const { return derivativeCalls_; }
  long rootEvaluations() const { return rootCalls_; }

  // The callbacks SUNDIALS calls, with the stepper as user data.
  static int derivativesCallback(double t, N_Vector x, N_Vector xdot, void* self);
  static int rootsCallback(double t, N_Vector x, double* g, void* self);
  static void errorCallback(int code, const char* module, const char* function, char* message,
                            void* self);

 protected:
  /// After each SUNDIALS call: rethrows what a callback threw, then throws HostError for a
  /// negative flag, naming the call, the flag, its meaning and SUNDIALS' own message.
  void check(int flag, const char* call, double t);
  /// Throws HostError where SUNDIALS could not create an object.
  void checkCreated(const void* object, const char* what);
  /// The flag in words, in the module's own names.
  virtual std::string describe(int flag) const = 0;

  void load(std::span<const double> x);  // into the state vector
  void store(N_Vector from, std::span<double> x) const;

  ContinuousSystem& system_;
  int stateCount_;
  int rootCount_;
  IntegratorSettings settings_;
  SUNContext context_ = nullptr;
  N_Vector state_ = nullptr;  // the module's working state and what it returns
  N_Vector dense_ = nullptr;  // dense output

 private:
  std::string moduleName_;
  std::exception_ptr pending_;
  std::string pendingWhere_;
  std::string lastMessage_;  // SUNDIALS' own text of its last error
  std::string nonFinite_;    // the last non-finite derivative, where one was met
  long derivativeCalls_ = 0;
  long rootCalls_ = 0;
};

std::unique_ptr<Integrator::Stepper> makeErkStepper(ContinuousSystem& system, int stateCount,
                                                    int rootCount,
                                                    const IntegratorSettings& settings);
std::unique_ptr<Integrator::Stepper> makeBdfStepper(ContinuousSystem& system, int stateCount,
                                                    int rootCount,
                                                    const IntegratorSettings& settings);

}  // namespace aeroloads
