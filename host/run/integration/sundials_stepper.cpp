/*
 * Bridges the C callbacks of SUNDIALS to a ContinuousSystem and turns a failed call into one
 * exception that says where it happened. During a SUNDIALS call the static callbacks find their
 * stepper through the user-data pointer, count the evaluation and leave what went wrong in its
 * fields: an exception, the text of a non-finite derivative or SUNDIALS' own message. check()
 * reads those fields after the call has returned, so it belongs right behind each call. The
 * vectors are made with the context, so they are destroyed before it.
 */
#include "sundials_stepper.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>

#include "host_error.h"

namespace aeroloads {

namespace {

std::span<double> values(N_Vector v, int n) {
  // A view of the vector's own storage, not a copy: what the system writes through it is what
  // SUNDIALS reads.
  return {N_VGetArrayPointer(v), static_cast<std::size_t>(n)};
}

std::string numberText(double v) {
  // Seventeen significant digits tell any two doubles apart: 0.5 prints as 0.5, 0.1 as
  // 0.10000000000000001.
  std::ostringstream text;
  text.precision(17);
  text << v;
  return text.str();
}

}  // namespace

Integrator::Stepper::Stepper(ContinuousSystem& system, int stateCount, int rootCount,
                             const IntegratorSettings& settings, const char* moduleName)
    : system_(system),
      stateCount_(stateCount),
      rootCount_(rootCount),
      settings_(settings),
      moduleName_(moduleName) {
  // No communicator: a serial run.
  if (SUNContext_Create(nullptr, &context_) != 0) {
    throw HostError("the SUNDIALS context could not be created (out of memory)");
  }
  state_ = N_VNew_Serial(stateCount, context_);
  dense_ = state_ ? N_VNew_Serial(stateCount, context_) : nullptr;
  // dense_ is also null where state_ could not be made, so this one test covers both. The
  // destructor does not run for a constructor that throws, so everything made so far is released
  // here.
  if (!dense_) {
    if (state_) N_VDestroy(state_);
    SUNContext_Free(&context_);
    throw HostError("the integrator's state vectors could not be made (out of memory)");
  }
}

Integrator::Stepper::~Stepper() {
  N_VDestroy(dense_);
  N_VDestroy(state_);
  SUNContext_Free(&context_);
}

int Integrator::Stepper::derivativesCallback(double t, N_Vector x, N_Vector xdot, void* self) {
  auto& stepper = *static_cast<Stepper*>(self);
  ++stepper.derivativeCalls_;
  try {
    std::span<double> derivatives = values(xdot, stepper.stateCount_);
    stepper.system_.derivatives(t, values(x, stepper.stateCount_), derivatives);
    for (std::size_t i = 0; i < derivatives.size(); ++i) {
      if (!std::isfinite(derivatives[i])) {
        // Unrecoverable: CVODE would retry ever shorter steps toward the time where the
        // derivatives turn non-finite and never arrive.
        stepper.nonFinite_ = "the derivative of state " + std::to_string(i) + " is " +
                             numberText(derivatives[i]) + " at t = " + numberText(t) + " s";
        return -1;
      }
    }
    return 0;
  } catch (...) {
    stepper.pending_ = std::current_exception();
    stepper.pendingWhere_ = "the derivatives at t = " + numberText(t) + " s";
    return -1;  // unrecoverable: SUNDIALS returns at once
  }
}

int Integrator::Stepper::rootsCallback(double t, N_Vector x, double* g, void* self) {
  auto& stepper = *static_cast<Stepper*>(self);
  ++stepper.rootCalls_;
  try {
    stepper.system_.roots(t, values(x, stepper.stateCount_),
                          {g, static_cast<std::size_t>(stepper.rootCount_)});
    return 0;
  } catch (...) {
    stepper.pending_ = std::current_exception();
    stepper.pendingWhere_ = "the root functions at t = " + numberText(t) + " s";
    return -1;
  }
}

void Integrator::Stepper::errorCallback(int code, const char*, const char*, char* message,
                                        void* self) {
  // Warnings (positive codes) say nothing a run acts on; errors end in check()'s message
  // rather than on the standard error stream.
  if (code < 0) static_cast<Stepper*>(self)->lastMessage_ = message ? message : "";
}

void Integrator::Stepper::check(int flag, const char* call, double t) {
  // A kept exception comes before the flag, which only reports that a callback gave up. The
  // exchange empties pending_ first, so a later check() does not throw it again.
  if (pending_) {
    std::exception_ptr pending = std::exchange(pending_, nullptr);
    try {
      std::rethrow_exception(pending);
    } catch (const HostError&) {
      // These two already carry a message for the user and pass unchanged; other exceptions gain
      // the place and time from pendingWhere_.
      throw;
    } catch (const InputError&) {
      throw;
    } catch (const std::exception& e) {
      throw HostError(pendingWhere_ + " failed: " + e.what());
    } catch (...) {
      throw HostError(pendingWhere_ + " failed with an exception of no known type");
    }
  }
  // Both texts are taken before the flag is tested, so that one left by a call that still
  // succeeded is not attached to a later failure.
  const std::string sundialsMessage = std::exchange(lastMessage_, "");
  const std::string nonFinite = std::exchange(nonFinite_, "");
  if (flag >= 0) return;
  std::string message =
      moduleName_ + " failed at t = " + numberText(t) + " s in " + call + ": " + describe(flag);
  if (!nonFinite.empty()) message += ": " + nonFinite;
  if (!sundialsMessage.empty()) message += ". " + sundialsMessage;
  throw HostError(message);
}

void Integrator::Stepper::checkCreated(const void* object, const char* what) {
  if (!object) throw HostError(moduleName_ + ": " + what + " could not be made (out of memory)");
}

void Integrator::Stepper::load(std::span<const double> x) {
  // The length of x decides how much is copied, so it must equal stateCount_.
  std::copy(x.begin(), x.end(), N_VGetArrayPointer(state_));
}

void Integrator::Stepper::store(N_Vector from, std::span<double> x) const {
  std::span<double> v = values(from, stateCount_);
  std::copy(v.begin(), v.end(), x.begin());
}

}  // namespace aeroloads
