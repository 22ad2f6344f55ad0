// The station tables of airload_sf re-laid, at build time, for the block's own access pattern.
//
// The stored tables put the Mach number fastest, then the angle, then the station: element
// (iM, iA, iS) at iM + 24 * iA + (24 * nA) * iS. One call of the block reads, for every station of
// a set, the same Mach-angle corners, and each corner enters only as T(iM, iA, s) and the Mach step
// T(iM + 1, iA, s) - T(iM, iA, s). So each (iM, iA) of the 23 Mach intervals gets one row of the
// nS station values followed by one row of their Mach steps, station fastest, each row padded with
// +0.0 to whole blocks of eight stations (the widest kernel's lanes).
//
// The values are copied, never recomputed. The Mach steps are the very subtraction the
// interpolation makes, T[j + 1] - T[j] of the same two 8-byte reals, done ahead by the compiler,
// whose constant arithmetic rounds to nearest as the processor does: every step keeps its bits.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>

#include "aero_breakpoints.h"

inline constexpr int kMachPoints = static_cast<int>(std::size(machBreakpoints));
inline constexpr int kMachIntervals = kMachPoints - 1;

/// Stations per block of the widest kernel; every row is padded to a whole number of them.
inline constexpr int kStationBlock = 8;

constexpr int paddedStations(int stations) {
  return (stations + kStationBlock - 1) / kStationBlock * kStationBlock;
}

template <int AnglePoints, int Stations>
struct StationTable {
  static constexpr int kAnglePoints = AnglePoints;
  static constexpr int kStations = Stations;
  static constexpr int kPadded = paddedStations(Stations);
  /// Reals from the value row of (iM, iA) to its Mach-step row, and to the rows of (iM, iA + 1).
  static constexpr int kStepOffset = kPadded;
  static constexpr int kAngleStride = 2 * kPadded * kMachIntervals;
  static constexpr int kSize = kAngleStride * AnglePoints;

  /// The value row of (iM, iA) at 2 * kPadded * (iM + 23 * iA), its Mach-step row after it.
  alignas(64) double values[kSize];

  /// The value row of Mach interval iM at angle point iA, station 0 first.
  const double* row(uint32_t iM, uint32_t iA) const {
    return values + static_cast<size_t>(2 * kPadded) * (iM + uint32_t{kMachIntervals} * iA);
  }
};

/// The stored table (Mach fastest) re-laid in value and Mach-step rows, station fastest.
template <int AnglePoints, int Stations>
consteval StationTable<AnglePoints, Stations> stationTable(
    const double (&stored)[kMachPoints * AnglePoints * Stations]) {
  using Table = StationTable<AnglePoints, Stations>;
  Table table{};
  for (int a = 0; a < AnglePoints; ++a) {
    for (int m = 0; m < kMachIntervals; ++m) {
      double* row = table.values + 2 * Table::kPadded * (m + kMachIntervals * a);
      for (int s = 0; s < Stations; ++s) {
        const double low = stored[m + kMachPoints * a + (kMachPoints * AnglePoints) * s];
        const double high = stored[(m + 1) + kMachPoints * a + (kMachPoints * AnglePoints) * s];
        row[s] = low;
        row[Table::kStepOffset + s] = high - low;
      }
    }
  }
  return table;
}

/// The largest Mach and angle fraction magnitude for which the kernels take the station step of
/// a pair (j, 0.0) as the Mach-angle stage value itself (see stageStaysFinite).
inline constexpr double kBoundedFraction = 1e100;

/// Whether, with |fM| and |fA| at most kBoundedFraction, every Mach-angle stage value
/// (T1 - T0) * fA + T0 with T = step * fM + value, and every difference of two of them, is finite
/// and no stage value is -0.0. Then the station step (q1 - q0) * 0.0 + q0 of a pair (j, 0.0) is
/// q0 + (+-0.0), which is q0 to the bit, and the kernels store q0 without the step. A stage value
/// is -0.0 only where its value entry is -0.0 (a sum is -0.0 only when both terms are), so no
/// value may be -0.0. With every entry at most L in magnitude and B = kBoundedFraction,
/// |T| <= L (B + 1), |q| <= L (B + 1) (2 B + 1) and a difference at most twice that; the limit on
/// L keeps a margin of 4 beyond it for the rounding of the five operations.
template <class Table>
consteval bool stageStaysFinite(const Table& table) {
  constexpr double kLimit =
      std::numeric_limits<double>::max() / 16 / (kBoundedFraction + 1) / (2 * kBoundedFraction + 1);
  for (int a = 0; a < Table::kAnglePoints; ++a) {
    for (int m = 0; m < kMachIntervals; ++m) {
      const double* row = table.values + 2 * Table::kPadded * (m + kMachIntervals * a);
      for (int s = 0; s < Table::kStations; ++s) {
        if (std::bit_cast<uint64_t>(row[s]) == std::bit_cast<uint64_t>(-0.0)) return false;
        for (double x : {row[s], row[Table::kStepOffset + s]}) {
          if (!(x <= kLimit && x >= -kLimit)) return false;
        }
      }
    }
  }
  return true;
}

/// The six tables, built once in station_sets.cpp and read by every station kernel.
extern const StationTable<14, 79> signedStationTable79;
extern const StationTable<14, 35> signedStationTable35;
extern const StationTable<14, 13> signedStationTable13;
extern const StationTable<8, 79> absStationTable79;
extern const StationTable<8, 35> absStationTable35;
extern const StationTable<8, 13> absStationTable13;
