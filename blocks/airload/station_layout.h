// The station tables of airload_sf re-laid, at build time, for the block's own access pattern.
//
// The stored tables put the Mach number fastest, then the angle, then the station: element
// (iM, iA, iS) at iM + 24 * iA + (24 * nA) * iS. One call of the block reads, for every station of
// a set, the same four Mach-angle corners; with the station fastest those are four contiguous
// runs of nS values, which the station loops read side by side. The values are copied, never
// recomputed, so every element keeps its exact bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr int kMachPoints = 24;

template <int AnglePoints, int Stations>
struct StationFastestTable {
  static constexpr int kAnglePoints = AnglePoints;
  static constexpr int kStations = Stations;
  static constexpr int kSize = kMachPoints * AnglePoints * Stations;

  /// Element (iM, iA, iS) of the stored table at iS + nS * (iM + 24 * iA).
  std::array<double, kSize> values;

  /// The nS station values at Mach point iM and angle point iA, station 0 first.
  const double* at(uint32_t iM, uint32_t iA) const {
    return values.data() + static_cast<size_t>(Stations) * (iM + uint32_t{kMachPoints} * iA);
  }
};

/// The stored table (Mach fastest) re-laid with the station fastest.
template <int AnglePoints, int Stations>
consteval StationFastestTable<AnglePoints, Stations> stationFastest(
    const double (&stored)[kMachPoints * AnglePoints * Stations]) {
  StationFastestTable<AnglePoints, Stations> table{};
  for (int s = 0; s < Stations; ++s) {
    for (int a = 0; a < AnglePoints; ++a) {
      for (int m = 0; m < kMachPoints; ++m) {
        table.values[s + Stations * (m + kMachPoints * a)] =
            stored[m + kMachPoints * a + (kMachPoints * AnglePoints) * s];
      }
    }
  }
  return table;
}
