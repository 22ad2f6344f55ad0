// A plain evaluation of airload_sf, written step by step from the block's description with the
// shared lookup, playback and arctangent routines of common/ and the tables in their stored
// layout. It keeps its own playback state and sign modes, and runs every section of every call,
// so it is slow and obviously right: the plug-in is checked against it bit for bit, and
// benchmarked beside it.
#pragma once

#include <array>
#include <cstdint>

#include "playback.h"

namespace aeroloads::reference {

struct AirloadResult {
  std::array<std::array<double, 79>, 4> stations;  // outputs 0 to 3
  double axialForce;                               // output 4
  double rollDamping;                              // output 5
  std::array<double, 8> zeroCrossings;
};

class AirloadReference {
 public:
  /// Bound as mdlStart binds the block: previous indices 0, sign modes 0 (the host's zeroed work).
  AirloadReference();

  /// One mdlOutputs call followed by mdlZeroCrossings, at time t, with inputs u0 to u5.
  AirloadResult call(double t, bool major, const std::array<double, 6>& u);

 private:
  TimeTable schedule_[6];
  int32_t previousIndex_[6];
  // Sign modes in work order: DWORK45, 49, 53, 57, 61, 65, 66, 67.
  int32_t mode_[8];
  // The block signals in their order: angle1Deg79, absAngle1Deg79, angle2Deg79, ...,
  // absAngle2Deg13, totalAngleOfAttack.
  double signals_[13];
};

}  // namespace aeroloads::reference
