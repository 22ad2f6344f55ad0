/*
 * Evaluates one step of the block in a single pass. The two flow angles give signed coefficients
 * for all six sections; the played configuration then picks the station set whose two sections
 * fill the four vectors; the cosines of the same angles give the total angle behind axial force
 * and roll damping. Playback indices, sign modes and signals stay in the object between calls, so
 * a comparison holds only if both sides receive the same calls in the same order.
 */
#include "airload_reference.h"

#include <cmath>

#include "aero_breakpoints.h"
#include "airload_data.h"
#include "airload_tables.h"
#include "lookup.h"
#include "nonfinite.h"
#include "schedule_data.h"
#include "total_angle_tables.h"

namespace aeroloads::reference {

namespace {

double heldAbs(double x, int32_t& mode, bool major) {
  // Only a major step decides the sign; a minor step reuses it, so after a major step at 5 degrees
  // a minor one at -5 gives -5, not 5. Both 0.0 and -0.0 set mode 1; a NaN sets mode 0 and comes
  // back as NaN.
  if (major) mode = 0.0 <= x ? 1 : 0;
  return mode > 0 ? x : -x;
}

// One section: a station set and a flow angle.
struct Section {
  int stations;
  const double* signedTable;
  const double* stationPairs;
  // The station count less 2, the last column that still has a next one to interpolate with.
  double stationLimit;
  int angleMember;  // index in the block signals; the absolute member follows it
  int mode;         // index in the sign modes
};

struct StationSetData {
  int stations;
  const double* absTable;
  const int32_t* stationMap;
  double stationLimit;
  int firstSection;  // P; the second-angle section Q follows it
};

// Configuration value of a playback, truncated toward zero (the data holds 0.0 to 3.0 only).
int32_t truncated(double value) { return static_cast<int32_t>(value); }

}  // namespace

AirloadReference::AirloadReference() : schedule_{}, previousIndex_{}, mode_{}, signals_{} {
  initNonFinite(8);
  // Each schedule has its own previous index, so the six are played independently of one another.
  for (int k = 0; k < 6; ++k) bindTimeTable(&schedule_[k], previousIndex_[k], scheduleTimes);
}

AirloadResult AirloadReference::call(double t, bool major, const std::array<double, 6>& u) {
  const StationPairRecord& record = stationPairRecord;
  const Section sections[6] = {
      {79, signedAngleTable79, record.firstAngle79, 77.0, 0, 0},    // A
      {79, signedAngleTable79, record.secondAngle79, 77.0, 2, 1},   // B
      {35, signedAngleTable35, record.firstAngle35, 33.0, 4, 2},    // C
      {35, signedAngleTable35, record.secondAngle35, 33.0, 6, 3},   // D
      {13, signedAngleTable13, record.firstAngle13, 11.0, 8, 4},    // E
      {13, signedAngleTable13, record.secondAngle13, 11.0, 10, 5},  // F
  };
  const StrideTriple signedStrides = {1, 24, 336};
  const StrideTriple absStrides = {1, 24, 192};

  // Step 1: the configuration.
  const int32_t c = truncated(holdPlayback(&schedule_[0], previousIndex_[0], t));

  // Step 2: the six sections, every station of each.
  double theta1 = 0.0;
  double theta2 = 0.0;
  uint32_t kM[6];
  double fM[6];
  double coefficients[6][79];
  for (int s = 0; s < 6; ++s) {
    const Section& section = sections[s];
    kM[s] = findInterval(u[1], machBreakpoints, 23, fM[s]);
    // Each angle is formed once, by section 0 or 1, and reused by the later sections of the same
    // parity, so the loop must run upward.
    if (s == 0) theta1 = u[2] + atan2Safe(u[4], u[0]);
    if (s == 1) theta2 = u[3] + atan2Safe(u[5], u[0]);
    const double theta = s % 2 == 0 ? theta1 : theta2;
    double& angle = signals_[section.angleMember];
    angle = radiansToDegrees * theta;
    double fA;
    const uint32_t kA = findInterval(angle, signedAngleBreakpoints, 13, fA);
    for (int j = 0; j < section.stations; ++j) {
      const uint32_t k[3] = {clampIndex(kM[s], 22.0), clampIndex(kA, 12.0),
                             clampIndex(section.stationPairs[2 * j], section.stationLimit)};
      const double f[3] = {fM[s], fA, section.stationPairs[2 * j + 1]};
      coefficients[s][j] = interpolate3D(k, f, section.signedTable, signedStrides);
    }
    // This also runs for sections outside the active station set, so their sign modes are current
    // when the configuration changes.
    signals_[section.angleMember + 1] = heldAbs(angle, mode_[section.mode], major);
  }

  // Step 3: the station set of the configuration.
  const StationSetData set79 = {79, absAngleTable79, stationMap79.data(), 77.0, 0};
  const StationSetData set35 = {35, absAngleTable35, stationMap35.data(), 33.0, 2};
  const StationSetData set13 = {13, absAngleTable13, stationMap13.data(), 11.0, 4};
  // Any value but 1 and 2 takes the 13-station set, 0 included.
  const StationSetData& set = c == 1 ? set79 : c == 2 ? set35 : set13;

  // Step 4: the four vectors, in the order 0, 2, 1, 3.
  double vectors[4][79];
  const auto signedVector = [&](int section, double* vector) {
    // The zeros go in first because a smaller set overwrites only its own stations: 35 stations
    // leave 44 zeros.
    for (int i = 0; i < 79; ++i) vector[i] = zeroStations[i];
    for (int j = 0; j < set.stations; ++j) vector[set.stationMap[j] - 1] = coefficients[section][j];
  };
  const auto absVector = [&](int s, double* vector) {
    const Section& section = sections[s];
    double fB;
    // On a minor step the held magnitude can be negative; it then lies below the first angle point
    // and the first interval is extended.
    const uint32_t kB =
        findInterval(signals_[section.angleMember + 1], angleMagnitudeBreakpoints, 7, fB);
    double values[79];
    for (int j = 0; j < set.stations; ++j) {
      const uint32_t k[3] = {clampIndex(kM[s], 22.0), clampIndex(kB, 6.0),
                             clampIndex(section.stationPairs[2 * j], set.stationLimit)};
      const double f[3] = {fM[s], fB, section.stationPairs[2 * j + 1]};
      values[j] = interpolate3D(k, f, set.absTable, absStrides);
    }
    for (int i = 0; i < 79; ++i) vector[i] = zeroStations[i];
    for (int j = 0; j < set.stations; ++j) vector[set.stationMap[j] - 1] = values[j];
  };
  signedVector(set.firstSection, vectors[0]);
  // Vectors 0 and 2 come from the set's first section and 1 and 3 from its second, so each signed
  // vector shares its flow angle with the absolute one two places on.
  absVector(set.firstSection, vectors[2]);
  signedVector(set.firstSection + 1, vectors[1]);
  absVector(set.firstSection + 1, vectors[3]);

  // Step 5: the outputs.
  AirloadResult result{};
  for (int v = 0; v < 4; ++v) {
    for (int i = 0; i < 79; ++i) result.stations[v][i] = vectors[v][i];
  }

  // The total-angle coefficients.
  const auto areaFor = [](int32_t value) {
    return value == 1 ? referenceArea[0] : value == 2 ? referenceArea[1] : referenceArea[2];
  };
  const auto diameterFor = [](int32_t value) {
    return value == 1   ? referenceDiameter[0]
           : value == 2 ? referenceDiameter[1]
                        : referenceDiameter[2];
  };
  const uint32_t maxIndex[2] = {23, 7};
  double& totalAngleOfAttack = signals_[12];

  const double area4 = areaFor(truncated(holdPlayback(&schedule_[1], previousIndex_[1], t)));
  const int32_t c2 = truncated(holdPlayback(&schedule_[2], previousIndex_[2], t));
  const double cosineProduct = std::cos(theta1) * std::cos(theta2);
  // acos gives NaN outside -1 to 1, so the product is limited first. A NaN product fails both
  // comparisons and goes through acos as NaN, so it reaches the outputs.
  if (cosineProduct > 1.0) {
    totalAngleOfAttack = std::acos(1.0);
  } else if (cosineProduct < -1.0) {
    totalAngleOfAttack = std::acos(-1.0);
  } else {
    totalAngleOfAttack = std::acos(cosineProduct);
  }
  // acos returns no negative angle, but mode 0, the starting state, still negates it on a minor
  // step made before any major one.
  const double a4 = radiansToDegrees * heldAbs(totalAngleOfAttack, mode_[6], major);
  const double* axialTable = c2 == 1   ? axialForceTable1
                             : c2 == 2 ? axialForceTable2
                                       : axialForceTable3;
  const double ca =
      lookup2D(u[1], a4, machBreakpoints, angleMagnitudeBreakpoints, axialTable, maxIndex, 24);
  result.axialForce = area4 * ca;

  const double area5 = areaFor(truncated(holdPlayback(&schedule_[3], previousIndex_[3], t)));
  const int32_t c4 = truncated(holdPlayback(&schedule_[4], previousIndex_[4], t));
  const double a5 = radiansToDegrees * heldAbs(totalAngleOfAttack, mode_[7], major);
  const double* rollTable = c4 == 1   ? rollDampingTable1
                            : c4 == 2 ? rollDampingTable2
                                      : rollDampingTable3;
  const double clp =
      lookup2D(u[1], a5, machBreakpoints, angleMagnitudeBreakpoints, rollTable, maxIndex, 24);
  const double d = diameterFor(truncated(holdPlayback(&schedule_[5], previousIndex_[5], t)));
  // The grouping decides the rounding; multiplying by d * d instead could change the last bit and
  // break the bitwise comparison.
  result.rollDamping = ((area5 * clp) * d) * d;

  // mdlZeroCrossings.
  result.zeroCrossings = {signals_[0], signals_[2],  signals_[4],  signals_[6],
                          signals_[8], signals_[10], signals_[12], signals_[12]};
  return result;
}

}  // namespace aeroloads::reference
