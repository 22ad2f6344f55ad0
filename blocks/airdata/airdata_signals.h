// The air data block's BlockSignals record: the values that outlive one mdlOutputs call or reach
// mdlZeroCrossings. All three are 0.0 when mdlStart allocates the record.
#pragma once

struct BlockSignals {
  /// u with the sign mode applied: abs(u) in every major time step; in a minor step it may be
  /// negative when u has changed sign since the last major step.
  double axialMagnitude;
  /// The last angle of attack in radians, written only while its switch is on.
  double angleOfAttack;
  /// The last sideslip angle in radians, written only while its switch is on.
  double sideslipAngle;
};
