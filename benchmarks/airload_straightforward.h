// The straightforward evaluation of airload_sf that its benchmark measures the plug-in against:
// what the block's description asks for, written the obvious way with the shared routines and
// the tables in their stored layout. Per call the configuration schedules are played back, the
// flow angles and their held absolute values formed, the Mach number and each angle searched
// once, then one trilinear interpolation per station of each of the four outputs of the active
// set, through the station pairs, in the described order; then the two total-angle lookups, with
// the same Mach search.
// It gives the plug-in's bits (the benchmark checks one call of each before timing).
#pragma once

#include <array>
#include <cstdint>

#include "playback.h"

namespace aeroloads::benchmarks {

struct AirloadOutputs {
  std::array<std::array<double, 79>, 4> stations;  // outputs 0 to 3
  double axialForce;                               // output 4
  double rollDamping;                              // output 5
};

class StraightforwardAirload {
 public:
  /// Bound as mdlStart binds the block: previous indices 0, sign modes 0.
  StraightforwardAirload();

  /// One mdlOutputs call at time t with inputs u0 to u5.
  void call(double t, bool major, const std::array<double, 6>& u, AirloadOutputs& out);

 private:
  TimeTable schedule_[6];
  int32_t previousIndex_[6];
  int32_t mode_[8];  // the sign modes of the six flow-angle copies, then the two total-angle ones
};

}  // namespace aeroloads::benchmarks
