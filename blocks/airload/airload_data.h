// The constant data of airload_sf besides its schedules: the station and total-angle tables
// (embedded from data/*.csv and common/data/*.csv at build time), the station index pairs of its
// parameter record, the station maps and the index limits; the reference sizes are shared with
// the lumped block (aero_shared.h).
//
// Arrays chosen by configuration are indexed by configurationSlot: 1 and 2 are their own,
// every other value (3, and the 0 played back before the first schedule time) is configuration 3.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "aero_breakpoints.h"
#include "aero_shared.h"
#include "airload_tables.h"
#include "configuration.h"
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

/// True if the pairs are (j, +0.0) for every station but the last and (n - 2, 1.0) for the last,
/// to the bit: what the station kernels take for granted when the host hands back this record.
template <size_t Reals>
constexpr bool readsOwnStations(const double (&pairs)[Reals]) {
  constexpr size_t n = Reals / 2;
  for (size_t j = 0; j + 1 < n; ++j) {
    if (pairs[2 * j] != static_cast<double>(j) || std::bit_cast<uint64_t>(pairs[2 * j + 1]) != 0) {
      return false;
    }
  }
  return pairs[2 * (n - 1)] == static_cast<double>(n - 2) && pairs[2 * (n - 1) + 1] == 1.0;
}
static_assert(readsOwnStations(stationPairRecord.firstAngle79) &&
              readsOwnStations(stationPairRecord.secondAngle79) &&
              readsOwnStations(stationPairRecord.firstAngle35) &&
              readsOwnStations(stationPairRecord.secondAngle35) &&
              readsOwnStations(stationPairRecord.firstAngle13) &&
              readsOwnStations(stationPairRecord.secondAngle13));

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

/// The outputs are written station j at position j, zeroStations beyond the set: that is what the
/// station maps give, and only while they are 1, 2, ..., n.
template <size_t N>
constexpr bool placesStationJAtJ(const std::array<int32_t, N>& map) {
  for (size_t j = 0; j < N; ++j) {
    if (map[j] != static_cast<int32_t>(j + 1)) return false;
  }
  return true;
}
static_assert(placesStationJAtJ(stationMap79) && placesStationJAtJ(stationMap35) &&
              placesStationJAtJ(stationMap13));

/// The output vector every station set starts from.
inline constexpr double zeroStations[79] = {};

/// zeroStations holds +0.0 in every element, so its elements beyond a set are written as zeros
/// rather than copied.
constexpr bool zeroStationsArePositiveZeros() {
  for (double x : zeroStations) {
    if (std::bit_cast<uint64_t>(x) != 0) return false;
  }
  return true;
}
static_assert(zeroStationsArePositiveZeros());

/// Upper limits of clampIndex: n - 2 of each table dimension, as reals (22, 12, 6; 77, 33, 11).
/// An index that findInterval found is at most n - 2 already, so only the station indices of the
/// parameter record ever need the clamp.
inline constexpr double machIndexLimit = machLastIndex - 1;
inline constexpr double signedAngleIndexLimit = signedAngleLastIndex - 1;
inline constexpr double absAngleIndexLimit = angleMagnitudeLastIndex - 1;
inline constexpr double stationIndexLimit[3] = {stationCount[0] - 2, stationCount[1] - 2,
                                                stationCount[2] - 2};

/// Station tables and total-angle tables, by slot.
inline constexpr const double* signedAngleTables[3] = {signedAngleTable79, signedAngleTable35,
                                                       signedAngleTable13};
inline constexpr const double* absAngleTables[3] = {absAngleTable79, absAngleTable35,
                                                    absAngleTable13};
inline constexpr const double* axialForceTables[3] = {axialForceTable1, axialForceTable2,
                                                      axialForceTable3};
inline constexpr const double* rollDampingTables[3] = {rollDampingTable1, rollDampingTable2,
                                                       rollDampingTable3};

/// Sizes of the table dimensions, from the breakpoints that index them.
inline constexpr size_t kMachRows = std::size(machBreakpoints);
inline constexpr size_t kSignedColumns = std::size(signedAngleBreakpoints);
inline constexpr size_t kMagnitudeColumns = std::size(angleMagnitudeBreakpoints);

static_assert(std::size(signedAngleTable79) == kMachRows * kSignedColumns * 79);
static_assert(std::size(signedAngleTable35) == kMachRows * kSignedColumns * 35);
static_assert(std::size(signedAngleTable13) == kMachRows * kSignedColumns * 13);
static_assert(std::size(absAngleTable79) == kMachRows * kMagnitudeColumns * 79);
static_assert(std::size(absAngleTable35) == kMachRows * kMagnitudeColumns * 35);
static_assert(std::size(absAngleTable13) == kMachRows * kMagnitudeColumns * 13);
static_assert(std::size(axialForceTable1) == kMachRows * kMagnitudeColumns &&
              std::size(axialForceTable2) == kMachRows * kMagnitudeColumns &&
              std::size(axialForceTable3) == kMachRows * kMagnitudeColumns);
static_assert(std::size(rollDampingTable1) == kMachRows * kMagnitudeColumns &&
              std::size(rollDampingTable2) == kMachRows * kMagnitudeColumns &&
              std::size(rollDampingTable3) == kMachRows * kMagnitudeColumns);
