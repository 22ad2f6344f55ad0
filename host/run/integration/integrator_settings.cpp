/*
 * Translates integration methods between their scenario names and enum values through one table,
 * and checks the numeric settings. The checks stop at the first value out of range and report it
 * as an InputError that names the scenario field.
 */
#include "integrator_settings.h"

#include <cmath>
#include <sstream>

#include "host_error.h"

namespace aeroloads {

namespace {

struct MethodName {
  IntegrationMethod method;
  std::string_view name;
};
// Both lookups read this table, but the error text in integrationMethodNamed spells the names out
// by hand, so a new method needs a change in both places.
constexpr MethodName kMethodNames[] = {
    {IntegrationMethod::DormandPrince, "dormandPrince"},
    {IntegrationMethod::Bdf, "bdf"},
};

[[noreturn]] void outOfRange(const char* field, double value, const char* range) {
  std::ostringstream message;
  message.precision(17);
  message << "solver." << field << " is " << value << ": it must be " << range;
  throw InputError(message.str());
}

}  // namespace

IntegrationMethod integrationMethodNamed(std::string_view name, const std::string& field) {
  for (const MethodName& entry : kMethodNames) {
    if (entry.name == name) return entry.method;
  }
  throw InputError(field + " is \"" + std::string(name) +
                   "\": it must be \"dormandPrince\" (explicit Dormand-Prince 5(4)) or \"bdf\" "
                   "(implicit BDF, for stiff diagrams)");
}

std::string_view integrationMethodName(IntegrationMethod method) {
  for (const MethodName& entry : kMethodNames) {
    if (entry.method == method) return entry.name;
  }
  // Reached only by an enum value without a row in the table.
  return "unknown";
}

// The conditions are negated as a whole so that NaN, which fails every comparison, is refused too.
void checkIntegratorSettings(const IntegratorSettings& s) {
  // Below about ten unit roundoffs a relative tolerance asks for digits a double does not have.
  if (!(s.relativeTolerance >= 1e-15 && s.relativeTolerance < 1.0)) {
    outOfRange("relativeTolerance", s.relativeTolerance, "at least 1e-15 and below 1");
  }
  if (!(s.absoluteTolerance > 0.0 && std::isfinite(s.absoluteTolerance))) {
    outOfRange("absoluteTolerance", s.absoluteTolerance, "positive and finite");
  }
  // Infinity passes, as it stands for no limit.
  if (!(s.maxStep > 0.0)) outOfRange("maxStep", s.maxStep, "positive (seconds)");
  // Comes after the maxStep check, so the upper bound is known to be positive: with 0.1, an
  // initial step of 0.1 passes and 0.2 is refused.
  if (!(s.initialStep >= 0.0 && s.initialStep <= s.maxStep)) {
    outOfRange("initialStep", s.initialStep,
               "zero (the integrator's own estimate) or positive and at most solver.maxStep");
  }
  if (!(s.rootTolerance > 0.0 && std::isfinite(s.rootTolerance))) {
    outOfRange("zeroCrossingTolerance", s.rootTolerance, "positive (seconds)");
  }
}

}  // namespace aeroloads
