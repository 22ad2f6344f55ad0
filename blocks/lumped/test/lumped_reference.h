// A plain evaluation of the lumped force and moment outputs, written step by step from the
// block's description with the shared lookup and playback routines, against which the loaded
// plug-in is checked bit for bit. It keeps its own playback instances, sign modes and block
// signals, and shares no code with the block source.
#pragma once

#include <array>
#include <cstdint>

#include "playback.h"

struct LumpedInputs {
  double rho, V, M, alpha, beta, p, q, r;
};

struct LumpedResult {
  std::array<double, 3> moment;
  std::array<double, 3> force;
  std::array<double, 8> zeroCrossings;
};

class LumpedReference {
 public:
  /// The 17 instances bound as at start; the sign modes start with the host's contents.
  explicit LumpedReference(const std::array<int32_t, 8>& initialModes);

  /// One mdlOutputs call at time t, followed by the zero-crossing signals it leaves.
  LumpedResult evaluate(double t, bool major, const LumpedInputs& in);

 private:
  double P(int k, double t);
  double heldAbs(double x, int mode, bool major);

  // The coefficients of one plane (pitch or yaw) in configuration c: the normal-force and moment
  // coefficients at the signed angle, and the damping at the angle magnitude held by the modes
  // firstMode .. firstMode + 2 (the one of configuration c), blended at reference point x.
  struct Plane {
    double normalForce, moment, damping;
  };
  Plane plane(double M, double angleDeg, int firstMode, int c, double x, double span, bool major);

  TimeTable tables_[17];
  int32_t previousIndex_[17];
  std::array<int32_t, 8> modes_;
  double totalAngleOfAttack_ = 0.0;
  double angleOfAttackDeg_ = 0.0;
  double sideslipDeg_ = 0.0;
};
