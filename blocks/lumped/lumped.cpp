// lumped_sf: the total aerodynamic moment (roll, pitch, yaw) and force (axial, side, normal) of
// the vehicle in body axes, from air density, airspeed, Mach number, angle of attack, sideslip
// angle and the three body rates.
//
// Static and damping coefficients come from Mach-by-angle tables of the configuration that the
// configuration schedule gives at the current time; the rate damping is blended between the two
// anchor points of that configuration by the moment reference point, played back from the
// reference-point schedule. Absolute values of the flow angles keep the sign decided in the last
// major time step, and the three angles are reported as eight zero-crossing signals so that the
// solver places a major step where one of them changes sign.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "aero_breakpoints.h"
#include "aero_shared.h"
#include "block.h"
#include "lookup.h"
#include "lumped_data.h"
#include "playback.h"
#include "schedule_data.h"
#include "table_axes.h"

namespace {

// ---- Ports --------------------------------------------------------------------------------------

constexpr const char* kMomentAxes[] = {"roll", "pitch", "yaw"};
constexpr const char* kForceAxes[] = {"axial", "side", "normal"};

constexpr PortSpec kOutputs[] = {
    withElements(vectorPort(3, {"moment", "N m", "aerodynamic moment in body axes"}), kMomentAxes),
    withElements(vectorPort(3, {"force", "N", "aerodynamic force in body axes (x, y, z)"}),
                 kForceAxes),
};

enum Input : int {
  kDensity = 0,
  kAirspeed = 1,
  kMach = 2,
  kAngleOfAttack = 3,  // radians
  kSideslip = 4,       // radians
  kRollRate = 5,
  kPitchRate = 6,
  kYawRate = 7,
};

constexpr PortSpec kInputs[] = {
    vectorPort(1, {"density", "kg/m3", "air density; enters only as 0.5 times it"}),
    vectorPort(1, {"airspeed", "m/s", "airspeed"}),
    vectorPort(1, {"mach", "1", "Mach number, first coordinate of every table lookup"}),
    vectorPort(1, {"angleOfAttack", "rad", "angle of attack"}),
    vectorPort(1, {"sideslipAngle", "rad", "sideslip angle"}),
    vectorPort(1, {"rollRate", "rad/s", "roll rate, multiplies the roll damping"}),
    vectorPort(1, {"pitchRate", "rad/s", "pitch rate, multiplies the pitch damping"}),
    vectorPort(1, {"yawRate", "rad/s", "yaw rate, multiplies the yaw damping"}),
};

// ---- Table axes ---------------------------------------------------------------------------------

enum Axis : int { kMachAxis, kAngleOfAttackAxis, kSideslipAxis, kTotalAngleAxis, kTimeAxis };
constexpr TableAxisDescription kTableAxes[] = {
    machAxis,
    signedAngleAxis("angleOfAttack", "angle of attack of the pitch-plane tables"),
    signedAngleAxis("sideslipAngle", "sideslip angle of the yaw-plane tables"),
    totalAngleAxis,
    scheduleTimeAxis,
};

// ---- Work ---------------------------------------------------------------------------------------

constexpr int kPlaybackInstances = 17;

// The sign modes, one per held absolute value; zero-crossing signal k follows the signal that
// mode k follows.
enum SignMode : int {
  kRollDampingMode = 0,    // totalAngleOfAttack
  kPitchDampingModes = 1,  // angleOfAttackDeg, configurations 1, 2, 3
  kYawDampingModes = 4,    // sideslipDeg, configurations 1, 2, 3
  kAxialForceMode = 7,     // totalAngleOfAttack
  kSignModes = 8,
};

/// The 44 work vectors by group, in registration order.
struct LumpedWork {
  WorkLayout<44> layout;
  int timeTables;       // TimeTable of playback instances 0 to 16
  int spares;           // two pointers registered and never used
  int previousIndices;  // previousIndex of playback instances 0 to 16
  int signModes;        // the eight sign modes
};
constexpr LumpedWork makeWork() {
  LumpedWork w{};
  w.timeTables = w.layout.add({3, SS_POINTER}, kPlaybackInstances);
  w.spares = w.layout.add({1, SS_POINTER}, 2);
  w.previousIndices = w.layout.add({1, SS_INTEGER}, kPlaybackInstances);
  w.signModes = w.layout.add({1, SS_INTEGER}, kSignModes);
  return w;
}
constexpr LumpedWork kWork = makeWork();
static_assert(kWork.layout.size == 44, "every work vector registered");
constexpr int kFirstPreviousIndexWork = kWork.previousIndices;
constexpr int kFirstSignModeWork = kWork.signModes;

struct LumpedSignals {
  double totalAngleOfAttack;  // radians
  double angleOfAttackDeg;
  double sideslipDeg;
};

// ---- Start: the playback instances
// ---------------------------------------------------------------

// Instances 5 and 9 play back the moment reference point (linear); all others the configuration
// (hold).
constexpr const double* kConfiguration = configurationPlayback;
constexpr const double* kReferencePoint = referencePointPlayback;

constexpr ScheduleBinding binding(int k, const double* run) {
  return {k, kFirstPreviousIndexWork + k, run};
}
constexpr ScheduleBinding kSchedules[kPlaybackInstances] = {
    binding(0, kConfiguration),  binding(1, kConfiguration),  binding(2, kConfiguration),
    binding(3, kConfiguration),  binding(4, kConfiguration),  binding(5, kReferencePoint),
    binding(6, kConfiguration),  binding(7, kConfiguration),  binding(8, kConfiguration),
    binding(9, kReferencePoint), binding(10, kConfiguration), binding(11, kConfiguration),
    binding(12, kConfiguration), binding(13, kConfiguration), binding(14, kConfiguration),
    binding(15, kConfiguration), binding(16, kConfiguration),
};

// ---- Outputs ------------------------------------------------------------------------------------

double in(const SimStruct* S, Input port) { return inputValue(S, port); }

int32_t& previousIndexOf(const SimStruct* S, int k) {
  return *dwork<int32_t>(S, kFirstPreviousIndexWork + k);
}
// The configuration instances of one call. Instance 0 is played back first; every other one holds
// the same data and is played back at the same time, so it takes instance 0's interval
// (holdPlaybackBeside) instead of walking to it.
class ConfigurationPlayback {
 public:
  explicit ConfigurationPlayback(const SimStruct* S)
      : S_(S), t_(ssGetT(S)), leader_(dwork<TimeTable>(S, 0)) {}
  double first() const { return holdPlayback(leader_, previousIndexOf(S_, 0), t_); }
  double operator()(int k) const {
    return holdPlaybackBeside(dwork<TimeTable>(S_, k), previousIndexOf(S_, k), t_, leader_,
                              previousIndexOf(S_, 0));
  }

 private:
  const SimStruct* S_;
  double t_;
  const TimeTable* leader_;
};
double linear(const SimStruct* S, int k) {
  return linearPlayback(dwork<TimeTable>(S, k), *dwork<int32_t>(S, kFirstPreviousIndexWork + k),
                        ssGetT(S));
}
// The slot (0, 1, 2) of the configuration a played-back configuration value selects: the value
// truncated toward zero, 1 and 2 their own configurations, anything else (3, or the 0.0 played
// back before the first schedule time) configuration 3. Hold playback of the configuration
// schedule gives only 0.0, 1.0, 2.0 and 3.0, so the conversion is always defined.
int slotOf(double playedValue) { return configurationSlot(configurationNumber(playedValue)); }
const ConfigurationConstants& constantsBy(double playedValue) {
  return configurationConstants[slotOf(playedValue)];
}
double held(const SimStruct* S, double x, int mode) {
  return heldAbs(S, x, *dwork<int32_t>(S, kFirstSignModeWork + mode));
}

// A point of the Mach-by-angle tables: the cells of the Mach number and of the angle in degrees,
// as lookup2D finds them. Every lookup of a call has the same Mach number, and the tables looked
// up in pairs share their angle too, so each search is made once and its result used for every
// table at that point: the interpolation gets the very indices and fractions that a lookup2D of
// its own would find.
struct TablePoint {
  Cell mach;
  Cell angle;
};
// Tables over signed angle (14 columns) or angle magnitude (8 columns), degrees.
TablePoint signedAnglePoint(Cell mach, double angleDeg) {
  return {mach, findCell(angleDeg, signedAngleBreakpoints)};
}
TablePoint magnitudePoint(Cell mach, double angleDeg) {
  return {mach, findCell(angleDeg, angleMagnitudeBreakpoints)};
}
double valueAt(const TablePoint& p, const double* table) {
  return interpolate2D(p.mach, p.angle, table, machStride);
}

// The damping coefficient at reference point x, linear between its values at the two anchors and
// extrapolated beyond them; span is anchorSecond - anchorFirst.
double dampingBlend(double first, double second, double x, double anchorFirst, double anchorSecond,
                    double span) {
  return (((anchorSecond - x) * first) + ((x - anchorFirst) * second)) / span;
}

// The coefficients of one plane (pitch or yaw) in configuration `slot`, looked up in this order:
// the normal-force and moment coefficients at the signed angle, then the two damping tables at
// the held angle magnitude, blended at the reference point x. Only that configuration's tables
// are looked up.
struct PlaneCoefficients {
  double normalForce;
  double moment;
  double damping;
};
PlaneCoefficients planeCoefficients(Cell mach, int slot, double angleDeg, double heldAngleDeg,
                                    double x, double span) {
  const LumpedTables& tables = lumpedTables[slot];
  const ConfigurationConstants& anchors = configurationConstants[slot];
  PlaneCoefficients c;
  const TablePoint staticPoint = signedAnglePoint(mach, angleDeg);
  c.normalForce = valueAt(staticPoint, tables.normalForce);
  c.moment = valueAt(staticPoint, tables.moment);
  const TablePoint dampingPoint = magnitudePoint(mach, heldAngleDeg);
  const double first = valueAt(dampingPoint, tables.dampingFirst);
  const double second = valueAt(dampingPoint, tables.dampingSecond);
  c.damping = dampingBlend(first, second, x, anchors.anchorFirst, anchors.anchorSecond, span);
  return c;
}

// The steps run in the order that fixes the results: each playback instance is evaluated where
// its value is first needed (it moves its remembered interval), each product and sum is grouped
// as written, and each input is read from the host where it is used; the Mach number, the same
// in every lookup of the call, has its interval found once.
void outputs(SimStruct* S, int_T) {
  auto* signals = blockSignals<LumpedSignals>(S);
  const auto* spans = static_cast<const AnchorSpans*>(ssGetParameterRecord(S));
  checkAxis(S, kTimeAxis, ssGetT(S));
  checkAxis(S, kMachAxis, in(S, kMach));

  // Roll.
  const ConfigurationPlayback hold(S);
  const double gate0 = hold.first();
  const double momentGate = (hold(1) - gate0) + 1.0;
  const double halfRho = 0.5 * in(S, kDensity);
  const double halfRhoV = halfRho * in(S, kAirspeed);
  const LumpedTables& rollDampingTables = lumpedTables[slotOf(hold(2))];

  signals->totalAngleOfAttack = totalAngleOfAttack(in(S, kAngleOfAttack), in(S, kSideslip));
  checkAxis(S, kTotalAngleAxis, radiansToDegrees * signals->totalAngleOfAttack);
  const double rollAngle =
      radiansToDegrees * held(S, signals->totalAngleOfAttack, kRollDampingMode);
  const Cell mach = findCell(in(S, kMach), machBreakpoints);
  const TablePoint rollPoint = magnitudePoint(mach, rollAngle);
  const double Clp = valueAt(rollPoint, rollDampingTables.rollDamping);
  const double rollArea = constantsBy(hold(3)).referenceArea;
  const double rollDiameter = constantsBy(hold(4)).referenceDiameter;
  const double rollMoment =
      0.5 * (((((halfRhoV * in(S, kRollRate)) * Clp) * rollArea) * rollDiameter) * rollDiameter);

  // Pitch.
  const double qbar = (halfRho * in(S, kAirspeed)) * in(S, kAirspeed);
  const double xPitch = linear(S, 5);
  const int pitchSlot = slotOf(hold(6));
  signals->angleOfAttackDeg = radiansToDegrees * in(S, kAngleOfAttack);
  checkAxis(S, kAngleOfAttackAxis, signals->angleOfAttackDeg);
  double heldAlpha[3];
  for (int k = 0; k < 3; ++k) {  // all three modes follow the angle, whichever configuration
    heldAlpha[k] = held(S, signals->angleOfAttackDeg, kPitchDampingModes + k);
  }

  const PlaneCoefficients pitch =
      planeCoefficients(mach, pitchSlot, signals->angleOfAttackDeg, heldAlpha[pitchSlot], xPitch,
                        spans->pitch[pitchSlot]);
  const double CN = pitch.normalForce;
  const double Cm = pitch.moment;
  const double Cmq = pitch.damping;

  const double pitchArea = constantsBy(hold(7)).referenceArea;
  const double normalCoefficientArea = CN * pitchArea;
  const double pitchLength = constantsBy(hold(8)).referenceLength;
  const double pitchStatic = ((Cm * pitchArea) * pitchLength) + (xPitch * normalCoefficientArea);
  const double pitchMoment =
      ((((Cmq * pitchArea) * pitchLength) * pitchLength) * (halfRhoV * in(S, kPitchRate))) +
      (qbar * pitchStatic);

  // Yaw.
  const double xYaw = linear(S, 9);
  const int yawSlot = slotOf(hold(10));
  signals->sideslipDeg = radiansToDegrees * in(S, kSideslip);
  checkAxis(S, kSideslipAxis, signals->sideslipDeg);
  double heldBeta[3];
  for (int k = 0; k < 3; ++k) {
    heldBeta[k] = held(S, signals->sideslipDeg, kYawDampingModes + k);
  }

  const PlaneCoefficients yaw = planeCoefficients(mach, yawSlot, signals->sideslipDeg,
                                                  heldBeta[yawSlot], xYaw, spans->yaw[yawSlot]);
  const double CNy = yaw.normalForce;
  const double Cny = yaw.moment;
  const double Cnr = yaw.damping;

  const double yawArea = constantsBy(hold(11)).referenceArea;
  const double sideCoefficientArea = CNy * yawArea;
  const double yawOffsetTerm = xYaw * sideCoefficientArea;
  const double yawLength = constantsBy(hold(12)).referenceLength;

  double* moment = ssGetOutputPortRealSignal(S, 0);
  moment[0] = momentGate * rollMoment;
  moment[1] = momentGate * pitchMoment;
  moment[2] = ((-1.0 * ((((Cny * yawArea) * yawLength) + yawOffsetTerm) * qbar)) +
               ((((Cnr * yawArea) * yawLength) * yawLength) * (halfRhoV * in(S, kYawRate)))) *
              momentGate;

  // Forces. The side and normal forces reuse the coefficient-area products of the yaw and pitch
  // moments, with the areas chosen there.
  const double gate13 = hold(13);
  const double forceGate = (hold(14) - gate13) + 1.0;
  const LumpedTables& axialTables = lumpedTables[slotOf(hold(15))];
  const double axialAngle =
      radiansToDegrees * held(S, signals->totalAngleOfAttack, kAxialForceMode);
  // Both held values of the total angle are the same unless their modes differ: the roll point's
  // search then serves the axial force too.
  const TablePoint axialPoint =
      std::bit_cast<uint64_t>(axialAngle) == std::bit_cast<uint64_t>(rollAngle)
          ? rollPoint
          : magnitudePoint(mach, axialAngle);
  const double CA = valueAt(axialPoint, axialTables.axialForce);
  const double axialArea = constantsBy(hold(16)).referenceArea;

  double* force = ssGetOutputPortRealSignal(S, 1);
  force[0] = (-1.0 * ((qbar * CA) * axialArea)) * forceGate;
  force[1] = (-1.0 * (qbar * sideCoefficientArea)) * forceGate;
  force[2] = (-1.0 * (qbar * normalCoefficientArea)) * forceGate;
}

// ---- Zero crossings -----------------------------------------------------------------------------

// The signals of the last mdlOutputs call, in the order of the sign modes that follow them.
void zeroCrossings(SimStruct* S) {
  const auto* signals = blockSignals<LumpedSignals>(S);
  double* zc = ssGetNonsampledZCs(S);
  zc[0] = signals->totalAngleOfAttack;
  zc[1] = signals->angleOfAttackDeg;
  zc[2] = signals->angleOfAttackDeg;
  zc[3] = signals->angleOfAttackDeg;
  zc[4] = signals->sideslipDeg;
  zc[5] = signals->sideslipDeg;
  zc[6] = signals->sideslipDeg;
  zc[7] = signals->totalAngleOfAttack;
}

}  // namespace

extern const BlockDeclaration blockDeclaration = {
    .name = AEROLOADS_SFUNCTION_NAME,
    .outputPorts = kOutputs,
    .inputPorts = kInputs,
    .dwork = kWork.layout.vectors,
    .numZeroCrossings = 8,
    .blockSignalsReals = realsIn<LumpedSignals>(),
    .parameterRecord = &anchorSpans,
    .checksums = {0x9B41D3A7U, 0x2E65C80FU, 0xD70C4E19U, 0x46A9F2B3U},
    .schedules = kSchedules,
    .mdlOutputs = outputs,
    .mdlZeroCrossings = zeroCrossings,
    .tableAxes = kTableAxes,
    .eventTimes = configurationChangeEvents,
};
