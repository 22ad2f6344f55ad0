// The station coefficient distributions of airload_sf (outputs 0 to 3) for one station set.
//
// For each flow angle: the signed-angle table at the signed angle and the absolute-angle table at
// the held absolute angle, every station of the set read through its (index, fraction) pair of
// the block's parameter record, station j written to output element j and zeroStations beyond
// the set (what the set's station map gives; station_sets.cpp checks the maps at build time).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "aero_breakpoints.h"
#include "airload_data.h"
#include "lookup.h"
#include "station_interpolation.h"
#include "station_layout.h"

/// One station set: its two tables laid station fastest and its two arrays of (index, fraction)
/// pairs, read from the parameter record, one per flow angle.
template <int Stations>
struct StationSet {
  const StationFastestTable<14, Stations>& signedTable;
  const StationFastestTable<8, Stations>& absTable;
  const double* firstAnglePairs;
  const double* secondAnglePairs;
};

StationSet<79> stations79(const StationPairRecord& record);
StationSet<35> stations35(const StationPairRecord& record);
StationSet<13> stations13(const StationPairRecord& record);

/// The upper limit of the station indices of a set.
template <int Stations>
inline constexpr double kStationIndexLimit = Stations == 79   ? stationIndexLimit[0]
                                             : Stations == 35 ? stationIndexLimit[1]
                                                              : stationIndexLimit[2];

/// A flow angle in degrees and its held absolute value.
struct FlowAngle {
  double angleDeg;
  double absAngleDeg;
};

/// Outputs 0 to 3, 79 elements each.
struct StationOutputs {
  double* signedFirst;
  double* signedSecond;
  double* absFirst;
  double* absSecond;
};

inline constexpr int kOutputStations = 79;

/// The station cells of one pairs array, each index limited to the set's last interval.
template <int Stations>
inline void stationCells(const double* pairs, Cell (&cells)[Stations]) {
  for (int j = 0; j < Stations; ++j) {
    cells[j] = {clampIndex(pairs[2 * j], kStationIndexLimit<Stations>), pairs[2 * j + 1]};
  }
}

/// zeroStations holds +0.0 in every element, so its elements beyond a set are written as a fill
/// rather than copied from the table.
constexpr bool zeroStationsArePositiveZeros() {
  for (double x : zeroStations) {
    if (std::bit_cast<uint64_t>(x) != 0) return false;
  }
  return true;
}
static_assert(zeroStationsArePositiveZeros());

/// The coefficients of all stations from the stage values, then zeroStations beyond the set.
template <int Stations>
inline void placeStations(const double (&stage)[Stations], const Cell (&stations)[Stations],
                          double* output) {
  for (int j = 0; j < Stations; ++j) output[j] = stationStep(stage, stations[j]);
  std::fill(output + Stations, output + kOutputStations, 0.0);
}

template <int AnglePoints, int Stations>
inline void writeCoefficients(const StationFastestTable<AnglePoints, Stations>& table, Cell mach,
                              Cell angle, const Cell (&stations)[Stations], double* output) {
  double stage[Stations];
  machAngleStage(table, mach, angle, stage);
  placeStations(stage, stations, output);
}

/// Signed-angle coefficients at `angleDeg`.
template <int Stations>
inline void writeSignedCoefficients(const StationSet<Stations>& set, Cell mach, double angleDeg,
                                    const Cell (&stations)[Stations], double* output) {
  Cell angle;
  angle.k = findInterval(angleDeg, signedAngleBreakpoints, 13, angle.f);
  angle.k = clampIndex(angle.k, signedAngleIndexLimit);
  writeCoefficients(set.signedTable, mach, angle, stations, output);
}

/// Absolute-angle coefficients at the held absolute angle `absAngleDeg`.
template <int Stations>
inline void writeAbsCoefficients(const StationSet<Stations>& set, Cell mach, double absAngleDeg,
                                 const Cell (&stations)[Stations], double* output) {
  Cell angle;
  angle.k = findInterval(absAngleDeg, angleMagnitudeBreakpoints, 7, angle.f);
  angle.k = clampIndex(angle.k, absAngleIndexLimit);
  writeCoefficients(set.absTable, mach, angle, stations, output);
}

/// Outputs 0 to 3 from the station set of the active configuration, in the order signed first,
/// absolute first, signed second, absolute second.
template <int Stations>
inline void writeStationOutputs(const StationSet<Stations>& set, double machNumber,
                                FlowAngle first, FlowAngle second, const StationOutputs& out) {
  Cell mach;
  mach.k = findInterval(machNumber, machBreakpoints, 23, mach.f);
  mach.k = clampIndex(mach.k, machIndexLimit);

  Cell firstStations[Stations];
  stationCells(set.firstAnglePairs, firstStations);
  writeSignedCoefficients(set, mach, first.angleDeg, firstStations, out.signedFirst);
  writeAbsCoefficients(set, mach, first.absAngleDeg, firstStations, out.absFirst);

  Cell secondStations[Stations];
  stationCells(set.secondAnglePairs, secondStations);
  writeSignedCoefficients(set, mach, second.angleDeg, secondStations, out.signedSecond);
  writeAbsCoefficients(set, mach, second.absAngleDeg, secondStations, out.absSecond);
}
