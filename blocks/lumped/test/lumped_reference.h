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

  TimeTable tables_[17];
  int32_t previousIndex_[17];
  std::array<int32_t, 8> modes_;
  double totalAngleOfAttack_ = 0.0;
  double angleOfAttackDeg_ = 0.0;
  double sideslipDeg_ = 0.0;
};
