// A plain evaluation of lumpload_sf, written step by step from the block's description with the
// shared playback routines, the interpolation run-time routine and the block's station data: all
// three arm vectors on every call, each sum and product in its own loop. It keeps its own
// playback state, so it is slow and obviously right: the plug-in is checked against it bit for
// bit.
#pragma once

#include <array>
#include <cstdint>

#include "playback.h"

namespace aeroloads::reference {

struct LumploadInputs {
  std::array<double, 79> loads0;  // input 0
  std::array<double, 79> loads1;  // input 1
  std::array<double, 7> scalars;  // inputs 2 to 8
};

class LumploadReference {
 public:
  /// Bound as mdlStart binds the block: previous indices 0.
  LumploadReference();

  /// One mdlOutputs call at time t: the six outputs.
  std::array<double, 6> call(double t, const LumploadInputs& u);

 private:
  TimeTable schedule_[4];
  int32_t previousIndex_[4];
};

}  // namespace aeroloads::reference
