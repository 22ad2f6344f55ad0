/*
 * Evaluates the lumped aerodynamic moments and forces for one time and one set of inputs in plain
 * scalar steps. Seventeen schedule instances are played at that time and supply the gates, the
 * configurations and the reference points; coefficients are then looked up by Mach number and
 * angle, blended for damping and scaled to loads. Between calls the object keeps a previous index
 * for each schedule instance and eight sign modes. The modes are renewed only on a major step, so
 * a minor step depends on the last major step, or on the initial modes if there was none.
 */
#include "lumped_reference.h"

#include <cmath>

#include "aero_breakpoints.h"
#include "lookup.h"
#include "lumped_data.h"
#include "lumped_tables.h"
#include "schedule_data.h"
#include "total_angle_tables.h"

namespace {

// Instances 5 and 9 are the reference point (linear playback); the rest the configuration (hold).
bool isReferencePoint(int k) { return k == 5 || k == 9; }

// 1 and 2 select configurations 1 and 2; every other truncated value configuration 3.
int configurationOf(double played) {
  // The cast drops the fraction, and 0.0 falls through to configuration 3 just as 3.0 does.
  const auto index = static_cast<int32_t>(played);  // the schedule holds 0.0, 1.0, 2.0, 3.0 only
  return index == 1 ? 1 : index == 2 ? 2 : 3;
}

const double* pick(int configuration, const double* one, const double* two, const double* three) {
  return configuration == 1 ? one : configuration == 2 ? two : three;
}

// Needs a configuration from 1 to 3, which configurationOf guarantees; 0 would index before the
// array.
const ConfigurationConstants& constantsOf(int configuration) {
  return configurationConstants[configuration - 1];
}

double signedLookup(double M, double angle, const double* table) {
  // Last indices of 24 Mach rows and 14 angle columns, written out here rather than taken from
  // lumped_data.h, so a change of table size must be made here too.
  const uint32_t maxIndex[2] = {23, 13};
  return lookup2D(M, angle, machBreakpoints, signedAngleBreakpoints, table, maxIndex, 24);
}
double magnitudeLookup(double M, double angle, const double* table) {
  const uint32_t maxIndex[2] = {23, 7};
  return lookup2D(M, angle, machBreakpoints, angleMagnitudeBreakpoints, table, maxIndex, 24);
}

double dampingBlend(double first, double second, double x, double anchorFirst, double anchorSecond,
                    double span) {
  return ((anchorSecond - x) * first + (x - anchorFirst) * second) / span;
}

}  // namespace

LumpedReference::LumpedReference(const std::array<int32_t, 8>& initialModes)
    : modes_(initialModes) {
  for (int k = 0; k < 17; ++k) {
    // The data bound here must match the playback that P selects for the same k, so both ask
    // isReferencePoint.
    bindTimeTable(&tables_[k], previousIndex_[k],
                  isReferencePoint(k) ? referencePointPlayback : configurationPlayback);
  }
}

double LumpedReference::P(int k, double t) {
  return isReferencePoint(k) ? linearPlayback(&tables_[k], previousIndex_[k], t)
                             : holdPlayback(&tables_[k], previousIndex_[k], t);
}

double LumpedReference::heldAbs(double x, int mode, bool major) {
  if (major) modes_[mode] = 0.0 <= x ? 1 : 0;
  return modes_[mode] > 0 ? x : -x;
}

LumpedReference::Plane LumpedReference::plane(double M, double angleDeg, int firstMode, int c,
                                              double x, double span, bool major) {
  // All three modes follow the angle, whichever configuration is active.
  const double held1 = heldAbs(angleDeg, firstMode, major);
  // Skipping the inactive modes would leave them with an old sign when the schedule later switches
  // configuration.
  const double held2 = heldAbs(angleDeg, firstMode + 1, major);
  const double held3 = heldAbs(angleDeg, firstMode + 2, major);
  const double heldK = c == 1 ? held1 : c == 2 ? held2 : held3;
  Plane out;
  out.normalForce =
      signedLookup(M, angleDeg, pick(c, normalForceTable1, normalForceTable2, normalForceTable3));
  out.moment = signedLookup(M, angleDeg, pick(c, momentTable1, momentTable2, momentTable3));
  const double first = magnitudeLookup(
      M, heldK, pick(c, dampingTableFirst1, dampingTableFirst2, dampingTableFirst3));
  const double second = magnitudeLookup(
      M, heldK, pick(c, dampingTableSecond1, dampingTableSecond2, dampingTableSecond3));
  // span must belong to the same configuration c as the two anchors, otherwise the blend weights
  // no longer add up to 1.
  out.damping =
      dampingBlend(first, second, x, constantsOf(c).anchorFirst, constantsOf(c).anchorSecond, span);
  return out;
}

LumpedResult LumpedReference::evaluate(double t, bool major, const LumpedInputs& in) {
  LumpedResult out{};
  const AnchorSpans& spans = anchorSpans;

  // 1-3
  const double P0 = P(0, t);
  const double P1 = P(1, t);
  // The gate is 1 while both instances play the same value and 0 when P1 is one below P0; it is
  // not clamped.
  const double momentGate = (P1 - P0) + 1.0;
  const double halfRho = 0.5 * in.rho;
  const double halfRhoV = halfRho * in.V;
  const int c2 = configurationOf(P(2, t));
  // 4
  const double c = std::cos(in.alpha) * std::cos(in.beta);
  // Keeps the argument of acos within [-1, 1], outside which it returns NaN.
  if (1.0 < c) {
    totalAngleOfAttack_ = std::acos(1.0);
  } else if (c < -1.0) {
    totalAngleOfAttack_ = std::acos(-1.0);
  } else {
    totalAngleOfAttack_ = std::acos(c);
  }
  // 5-8
  const double rollAngle = radiansToDegrees * heldAbs(totalAngleOfAttack_, 0, major);
  const double Clp = magnitudeLookup(
      in.M, rollAngle, pick(c2, rollDampingTable1, rollDampingTable2, rollDampingTable3));
  const double rollArea = constantsOf(configurationOf(P(3, t))).referenceArea;
  const double rollDiameter = constantsOf(configurationOf(P(4, t))).referenceDiameter;
  // The outer 0.5 comes on top of the one in halfRhoV, as the roll rate is scaled by diameter / (2
  // V). Pitch and yaw damping use length / V and have no such factor. V is already cancelled, so
  // zero speed divides nothing.
  const double rollMoment =
      0.5 * (((((halfRhoV * in.p) * Clp) * rollArea) * rollDiameter) * rollDiameter);
  // 9-13
  const double qbar = (halfRho * in.V) * in.V;
  const double xPitch = P(5, t);
  const int c6 = configurationOf(P(6, t));
  angleOfAttackDeg_ = radiansToDegrees * in.alpha;
  const Plane pitch = plane(in.M, angleOfAttackDeg_, 1, c6, xPitch, spans.pitch[c6 - 1], major);
  const double CN = pitch.normalForce;
  const double Cm = pitch.moment;
  const double Cmq = pitch.damping;
  // 14-17
  const double pitchArea = constantsOf(configurationOf(P(7, t))).referenceArea;
  const double normalCoefficientArea = CN * pitchArea;
  const double pitchLength = constantsOf(configurationOf(P(8, t))).referenceLength;
  // The second term moves the normal force to the reference point, with xPitch as its lever arm.
  const double pitchStatic = ((Cm * pitchArea) * pitchLength) + (xPitch * normalCoefficientArea);
  const double pitchMoment =
      ((((Cmq * pitchArea) * pitchLength) * pitchLength) * (halfRhoV * in.q)) +
      (qbar * pitchStatic);
  // 18-21
  const double xYaw = P(9, t);
  const int c10 = configurationOf(P(10, t));
  sideslipDeg_ = radiansToDegrees * in.beta;
  const Plane yaw = plane(in.M, sideslipDeg_, 4, c10, xYaw, spans.yaw[c10 - 1], major);
  const double CNy = yaw.normalForce;
  const double Cny = yaw.moment;
  const double Cnr = yaw.damping;
  // 22-24
  const double yawArea = constantsOf(configurationOf(P(11, t))).referenceArea;
  const double sideCoefficientArea = CNy * yawArea;
  const double yawOffsetTerm = xYaw * sideCoefficientArea;
  const double yawLength = constantsOf(configurationOf(P(12, t))).referenceLength;
  out.moment[0] = momentGate * rollMoment;
  out.moment[1] = momentGate * pitchMoment;
  // Only the static part is negated; the yaw damping term keeps its sign.
  out.moment[2] = ((-1.0 * ((((Cny * yawArea) * yawLength) + yawOffsetTerm) * qbar)) +
                   ((((Cnr * yawArea) * yawLength) * yawLength) * (halfRhoV * in.r))) *
                  momentGate;
  // 25-30
  const double P13 = P(13, t);
  const double P14 = P(14, t);
  // Forces have their own pair of instances, so they can be gated independently of the moments.
  const double forceGate = (P14 - P13) + 1.0;
  const int c15 = configurationOf(P(15, t));
  // Same angle as for roll damping, but held through its own mode 7 instead of mode 0.
  const double axialAngle = radiansToDegrees * heldAbs(totalAngleOfAttack_, 7, major);
  const double CA = magnitudeLookup(
      in.M, axialAngle, pick(c15, axialForceTable1, axialForceTable2, axialForceTable3));
  const double axialArea = constantsOf(configurationOf(P(16, t))).referenceArea;
  out.force[0] = (-1.0 * ((qbar * CA) * axialArea)) * forceGate;
  out.force[1] = (-1.0 * (qbar * sideCoefficientArea)) * forceGate;
  out.force[2] = (-1.0 * (qbar * normalCoefficientArea)) * forceGate;

  // The order matches the modes: 0 roll damping, 1 to 3 pitch plane, 4 to 6 yaw plane, 7 axial
  // force. Each entry is the signal whose sign that mode holds.
  out.zeroCrossings = {totalAngleOfAttack_, angleOfAttackDeg_,  angleOfAttackDeg_,
                       angleOfAttackDeg_,   sideslipDeg_,       sideslipDeg_,
                       sideslipDeg_,        totalAngleOfAttack_};
  return out;
}
