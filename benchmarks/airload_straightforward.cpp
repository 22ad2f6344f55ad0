/*
 * Evaluates the airload outputs one station at a time with the shared lookup routines, as a
 * reference whose results are compared bit for bit. Construction binds six schedule tables, and
 * each call then plays them back to pick the station set, reference areas, diameter and
 * total-angle tables. Playback indices and sign modes persist between calls, so a result can
 * depend on the calls made before it.
 */
#include "airload_straightforward.h"

#include <bit>

#include "aero_breakpoints.h"
#include "airload_data.h"
#include "lookup.h"
#include "nonfinite.h"
#include "schedule_data.h"

namespace aeroloads::benchmarks {

namespace {

// The sign is chosen on major steps and only reused on minor ones, so the result can be negative:
// with mode 1 held, a minor step at x = -0.1 returns -0.1. A NaN on a major step sets mode 0.
double heldAbs(double x, int32_t& mode, bool major) {
  if (major) mode = 0.0 <= x ? 1 : 0;
  return mode > 0 ? x : -x;
}

int slotOf(double played) { return configurationSlot(configurationNumber(played)); }

// The pair arrays interleave an interval index and a fraction for each station, both stored as
// doubles.
struct StationSet {
  int stations;
  const double* signedTable;
  const double* absTable;
  const double* firstPairs;
  const double* secondPairs;
};

// One output: every station of the set through its pair, station j at position j, zeros beyond.
void interpolateStations(const StationSet& set, const double* table, uint32_t angleStride,
                         double angleLimit, uint32_t kM, double fM, uint32_t kA, double fA,
                         const double* pairs, double* out) {
  const StrideTriple strides = {1, 24, angleStride};
  // The last interval starts two below the station count, for example 77 of 79, so that its upper
  // neighbour is still a station.
  const double limit = set.stations - 2.0;
  for (int j = 0; j < set.stations; ++j) {
    const uint32_t k[3] = {clampIndex(kM, machIndexLimit), clampIndex(kA, angleLimit),
                           clampIndex(pairs[2 * j], limit)};
    const double f[3] = {fM, fA, pairs[2 * j + 1]};
    out[j] = interpolate3D(k, f, table, strides);
  }
  // Clears what a larger set may have left in the caller's array; with 13 stations, positions 13
  // to 78 become zero.
  for (int j = set.stations; j < 79; ++j) out[j] = 0.0;
}

}  // namespace

StraightforwardAirload::StraightforwardAirload() : schedule_{}, previousIndex_{}, mode_{} {
  initNonFinite(8);
  for (int k = 0; k < 6; ++k) bindTimeTable(&schedule_[k], previousIndex_[k], scheduleTimes);
}

void StraightforwardAirload::call(double t, bool major, const std::array<double, 6>& u,
                                  AirloadOutputs& out) {
  const auto play = [&](int k) { return holdPlayback(&schedule_[k], previousIndex_[k], t); };
  const int slot = slotOf(play(0));
  // Angles add in radians and are scaled to degrees for the tables: u2 = 0.02, u4 = 28 and u0 =
  // 320 give about 0.107 rad, or 6.15 degrees.
  const double theta1 = u[2] + atan2Safe(u[4], u[0]);
  const double theta2 = u[3] + atan2Safe(u[5], u[0]);
  const double angle1 = radiansToDegrees * theta1;
  const double angle2 = radiansToDegrees * theta2;
  double abs1[3];
  double abs2[3];
  // All three sets update their sign modes, though only the active slot's values are used below,
  // so a set that becomes active on a minor step finds signs from the latest major step.
  for (int s = 0; s < 3; ++s) {
    abs1[s] = heldAbs(angle1, mode_[2 * s], major);
    abs2[s] = heldAbs(angle2, mode_[2 * s + 1], major);
  }

  const StationPairRecord& r = stationPairRecord;
  const StationSet sets[3] = {
      {79, signedAngleTable79, absAngleTable79, r.firstAngle79, r.secondAngle79},
      {35, signedAngleTable35, absAngleTable35, r.firstAngle35, r.secondAngle35},
      {13, signedAngleTable13, absAngleTable13, r.firstAngle13, r.secondAngle13},
  };
  const StationSet& set = sets[slot];
  double fM, fA1, fB1, fA2, fB2;
  const uint32_t kM = findInterval(u[1], machBreakpoints, 23, fM);
  const uint32_t kA1 = findInterval(angle1, signedAngleBreakpoints, 13, fA1);
  const uint32_t kB1 = findInterval(abs1[slot], angleMagnitudeBreakpoints, 7, fB1);
  const uint32_t kA2 = findInterval(angle2, signedAngleBreakpoints, 13, fA2);
  const uint32_t kB2 = findInterval(abs2[slot], angleMagnitudeBreakpoints, 7, fB2);
  // Elements from one station to the next: 24 Mach points times 14 signed angles, or times 8
  // magnitudes below.
  const uint32_t signedStride = 24 * 14;
  const uint32_t absStride = 24 * 8;
  interpolateStations(set, set.signedTable, signedStride, signedAngleIndexLimit, kM, fM, kA1, fA1,
                      set.firstPairs, out.stations[0].data());
  interpolateStations(set, set.absTable, absStride, absAngleIndexLimit, kM, fM, kB1, fB1,
                      set.firstPairs, out.stations[2].data());
  interpolateStations(set, set.signedTable, signedStride, signedAngleIndexLimit, kM, fM, kA2, fA2,
                      set.secondPairs, out.stations[1].data());
  interpolateStations(set, set.absTable, absStride, absAngleIndexLimit, kM, fM, kB2, fB2,
                      set.secondPairs, out.stations[3].data());

  // The two total-angle lookups take the call's one Mach search, and search the held total angle
  // once (again only where the two held values differ).
  const double area4 = referenceArea[slotOf(play(1))];
  const int slot4 = slotOf(play(2));
  const double totalAngle = totalAngleOfAttack(theta1, theta2);
  const double a4 = radiansToDegrees * heldAbs(totalAngle, mode_[6], major);
  double fT4;
  const uint32_t kT4 = findInterval(a4, angleMagnitudeBreakpoints, 7, fT4);
  const uint32_t k4[2] = {kM, kT4};
  const double f4[2] = {fM, fT4};
  out.axialForce = area4 * interpolate2D(k4, f4, axialForceTables[slot4], 24);
  const double area5 = referenceArea[slotOf(play(3))];
  const int slot5 = slotOf(play(4));
  const double a5 = radiansToDegrees * heldAbs(totalAngle, mode_[7], major);
  uint32_t k5[2] = {kM, kT4};
  double f5[2] = {fM, fT4};
  // Comparing bits lets a NaN with an identical pattern reuse the first search, which != would
  // repeat.
  if (std::bit_cast<uint64_t>(a5) != std::bit_cast<uint64_t>(a4)) {
    k5[1] = findInterval(a5, angleMagnitudeBreakpoints, 7, f5[1]);
  }
  const double clp = interpolate2D(k5, f5, rollDampingTables[slot5], 24);
  const double d = referenceDiameter[slotOf(play(5))];
  // The grouping fixes the rounding; multiplying by d * d instead could change the last bit and
  // fail the bitwise comparison.
  out.rollDamping = ((area5 * clp) * d) * d;
}

}  // namespace aeroloads::benchmarks
