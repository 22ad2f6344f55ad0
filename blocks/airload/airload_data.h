// The constant data of airload_sf besides its schedules: the station and total-angle tables
// (embedded from data/*.csv and common/data/*.csv at build time), the station index pairs of its
// parameter record, the station maps, the index limits and the reference sizes.
//
// Arrays chosen by configuration are indexed by configurationSlot: 1 and 2 are their own,
// every other value (3, and the 0 played back before the first schedule time) is configuration 3.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "aero_breakpoints.h"
#include "configuration.h"
#include "airload_tables.h"
#include "total_angle_tables.h"

/// Stations of each configuration's station set, in slot order.
inline constexpr int32_t stationCount[3] = {79, 35, 13};

/// The block's parameter record: six arrays of (index, fraction) pairs, the index held as a real.
/// Station j reads its own table column, (j, 0.0); the last station reads through the end of the
/// last interval, (n - 2, 1.0), so no station is interpolated between two columns.
struct StationPairRecord {
  double firstAngle79[2 * 79];
  double secondAngle79[2 * 79];
  double firstAngle35[2 * 35];
  double secondAngle35[2 * 35];
  double firstAngle13[2 * 13];
  double secondAngle13[2 * 13];
};
static_assert(sizeof(StationPairRecord) == 508 * sizeof(double));

template <size_t Reals>
constexpr void fillStationPairs(double (&pairs)[Reals]) {
  constexpr size_t n = Reals / 2;
  for (size_t j = 0; j + 1 < n; ++j) {
    pairs[2 * j] = static_cast<double>(j);
    pairs[2 * j + 1] = 0.0;
  }
  pairs[2 * (n - 1)] = static_cast<double>(n - 2);
  pairs[2 * (n - 1) + 1] = 1.0;
}

constexpr StationPairRecord makeStationPairRecord() {
  StationPairRecord record{};
  fillStationPairs(record.firstAngle79);
  fillStationPairs(record.secondAngle79);
  fillStationPairs(record.firstAngle35);
  fillStationPairs(record.secondAngle35);
  fillStationPairs(record.firstAngle13);
  fillStationPairs(record.secondAngle13);
  return record;
}

inline constexpr StationPairRecord stationPairRecord = makeStationPairRecord();

/// 1-based positions of each station set's coefficients in a 79-element output.
template <size_t N>
constexpr std::array<int32_t, N> oneBasedPositions() {
  std::array<int32_t, N> map{};
  for (size_t j = 0; j < N; ++j) map[j] = static_cast<int32_t>(j + 1);
  return map;
}
inline constexpr std::array<int32_t, 79> stationMap79 = oneBasedPositions<79>();
inline constexpr std::array<int32_t, 35> stationMap35 = oneBasedPositions<35>();
inline constexpr std::array<int32_t, 13> stationMap13 = oneBasedPositions<13>();

/// The output vector every station set starts from.
inline constexpr double zeroStations[79] = {};

/// Upper limits of clampIndex: n - 2 of each table dimension, as reals.
inline constexpr double machIndexLimit = 22.0;
inline constexpr double signedAngleIndexLimit = 12.0;
inline constexpr double absAngleIndexLimit = 6.0;
inline constexpr double stationIndexLimit[3] = {77.0, 33.0, 11.0};

/// Bounds of the cosine product before its arccosine.
inline constexpr double cosineUpperBound = 1.0;
inline constexpr double cosineLowerBound = -1.0;

/// Reference area (square metres, pi * (d * d) / 4 of the diameter) and diameter (metres), by slot.
inline constexpr double referenceArea[3] = {1.6741547250980005, 1.6741547250980005,
                                            0.5781818535593191};
inline constexpr double referenceDiameter[3] = {1.46, 1.46, 0.858};

/// Station tables and total-angle tables, by slot.
inline constexpr const double* signedAngleTables[3] = {signedAngleTable79, signedAngleTable35,
                                                       signedAngleTable13};
inline constexpr const double* absAngleTables[3] = {absAngleTable79, absAngleTable35,
                                                    absAngleTable13};
inline constexpr const double* axialForceTables[3] = {axialForceTable1, axialForceTable2,
                                                      axialForceTable3};
inline constexpr const double* rollDampingTables[3] = {rollDampingTable1, rollDampingTable2,
                                                       rollDampingTable3};

static_assert(std::size(signedAngleTable79) == 24 * 14 * 79);
static_assert(std::size(signedAngleTable35) == 24 * 14 * 35);
static_assert(std::size(signedAngleTable13) == 24 * 14 * 13);
static_assert(std::size(absAngleTable79) == 24 * 8 * 79);
static_assert(std::size(absAngleTable35) == 24 * 8 * 35);
static_assert(std::size(absAngleTable13) == 24 * 8 * 13);
static_assert(std::size(axialForceTable1) == 24 * 8 && std::size(axialForceTable2) == 24 * 8 &&
              std::size(axialForceTable3) == 24 * 8);
static_assert(std::size(rollDampingTable1) == 24 * 8 && std::size(rollDampingTable2) == 24 * 8 &&
              std::size(rollDampingTable3) == 24 * 8);
