// The integrator's settings as a scenario gives them under `solver`, and their checks.
#pragma once

#include <string>
#include <string_view>

namespace aeroloads {

enum class IntegrationMethod {
  /// ARKODE's explicit Dormand-Prince 5(4) pair: the default, for diagrams that are not stiff.
  DormandPrince,
  /// CVODE's variable-order BDF with a dense Newton solve: for stiff diagrams.
  Bdf,
};

struct IntegratorSettings {
  IntegrationMethod method = IntegrationMethod::DormandPrince;
  double relativeTolerance = 1e-6;
  double absoluteTolerance = 1e-8;  // in each state's own unit
  double maxStep = 0.1;             // seconds; infinity for no limit
  double initialStep = 0.0;         // seconds; zero lets the integrator choose it
  /// Seconds: a located root's time is at most this far past the crossing (the scenario's
  /// zeroCrossingTolerance).
  double rootTolerance = 1e-6;
};

/// The method named as in a scenario: "dormandPrince" or "bdf". Throws InputError naming the
/// field and the names it takes.
IntegrationMethod integrationMethodNamed(std::string_view name, const std::string& field);

/// The name a scenario gives the method.
std::string_view integrationMethodName(IntegrationMethod method);

/// Throws InputError naming the `solver.` field of the first setting out of its range.
void checkIntegratorSettings(const IntegratorSettings& settings);

}  // namespace aeroloads
