// airdata_sf: airspeed, angle of attack and sideslip angle from the body-axis components
// (u, v, w) of the velocity relative to the air, in metres per second and radians.
//
// The two angles are formed only while abs(u) is at least 1e-5 m/s; otherwise each angle output
// is exactly 0.0. The sign of u and the two switches are modes decided in major time steps only,
// so between major steps every output stays on the branch of the last major step; the three
// zero-crossing signals let the variable-step solver place a major step where a condition flips.
#include <cmath>

#include "airdata_signals.h"
#include "block.h"

namespace {

constexpr double kSwitchThreshold = 1e-5;  // m/s of abs(u) below which both angles are off
constexpr double kSquareExponent = 2.0;    // squares are the library's pow, not products

enum Input : int { kU = 0, kV = 1, kW = 2 };
enum Output : int { kAirspeed = 0, kAngleOfAttack = 1, kSideslipAngle = 2 };
enum Work : int { kSignMode = 0, kAngleOfAttackSwitch = 1, kSideslipSwitch = 2 };

constexpr PortSpec kOutputs[] = {
    vectorPort(1, {"airspeed", "m/s", "sqrt(u^2 + v^2 + w^2)"}),
    vectorPort(1, {"angleOfAttack", "rad", "atan(w / u), or 0.0 while abs(u) < 1e-5 m/s"}),
    vectorPort(
        1, {"sideslipAngle", "rad", "atan(v / sqrt(u^2 + w^2)), or 0.0 while abs(u) < 1e-5 m/s"}),
};

constexpr PortSpec kInputs[] = {
    vectorPort(1, {"u", "m/s", "x component of the air-relative velocity in body axes"}),
    vectorPort(1, {"v", "m/s", "y component of the air-relative velocity in body axes"}),
    vectorPort(1, {"w", "m/s", "z component of the air-relative velocity in body axes"}),
};

constexpr DWorkSpec kDWork[] = {
    {1, SS_INTEGER},  // DWORK0: sign mode of u, 1 if u >= 0.0
    {1, SS_BOOLEAN},  // DWORK1: angle-of-attack switch, 1 if abs(u) >= 1e-5
    {1, SS_BOOLEAN},  // DWORK2: sideslip switch, the same test decided separately
};

double u(const SimStruct* S) { return inputValue(S, kU); }
double v(const SimStruct* S) { return inputValue(S, kV); }
double w(const SimStruct* S) { return inputValue(S, kW); }

double square(double x) { return std::pow(x, kSquareExponent); }

// In a major time step the switch is set from the held magnitude (a NaN gives 0); in a minor step
// it keeps the decision of the last major step. Tells whether the switch is on.
bool angleSwitchOn(const SimStruct* S, int work, double axialMagnitude) {
  boolean_T& on = *dwork<boolean_T>(S, work);
  if (ssIsMajorTimeStep(S)) on = kSwitchThreshold <= axialMagnitude ? 1 : 0;
  return on == 1;
}

void outputs(SimStruct* S, int_T) {
  BlockSignals* signals = blockSignals<BlockSignals>(S);

  outputValue(S, kAirspeed) = std::sqrt((square(u(S)) + square(v(S))) + square(w(S)));

  signals->axialMagnitude = heldAbs(S, u(S), *dwork<int32_t>(S, kSignMode));

  if (angleSwitchOn(S, kAngleOfAttackSwitch, signals->axialMagnitude)) {
    // The signed u divides, not the magnitude: a negative u gives a negative angle for a
    // positive w, with no four-quadrant correction.
    signals->angleOfAttack = std::atan(w(S) / u(S));
    outputValue(S, kAngleOfAttack) = signals->angleOfAttack;
  } else {
    outputValue(S, kAngleOfAttack) = 0.0;
  }

  if (angleSwitchOn(S, kSideslipSwitch, signals->axialMagnitude)) {
    signals->sideslipAngle = std::atan(v(S) / std::sqrt(square(u(S)) + square(w(S))));
    outputValue(S, kSideslipAngle) = signals->sideslipAngle;
  } else {
    outputValue(S, kSideslipAngle) = 0.0;
  }
}

// Signal 0 is u itself (the sign mode); signals 1 and 2 are the held magnitude of the latest
// mdlOutputs call against the threshold (the two switches).
void zeroCrossings(SimStruct* S) {
  const BlockSignals* signals = blockSignals<BlockSignals>(S);
  real_T* zc = ssGetNonsampledZCs(S);
  zc[0] = u(S);
  zc[1] = signals->axialMagnitude - kSwitchThreshold;
  zc[2] = signals->axialMagnitude - kSwitchThreshold;
}

}  // namespace

extern const BlockDeclaration blockDeclaration = {
    .name = AEROLOADS_SFUNCTION_NAME,
    .outputPorts = kOutputs,
    .inputPorts = kInputs,
    .dwork = kDWork,
    .numZeroCrossings = 3,
    .blockSignalsReals = realsIn<BlockSignals>(),
    .parameterRecord = nullptr,
    .checksums = {0x8E41F2A7U, 0x3C9B5D16U, 0xA7062E4BU, 0x5DF3C890U},
    .schedules = {},
    .mdlOutputs = outputs,
    .mdlZeroCrossings = zeroCrossings,
};
