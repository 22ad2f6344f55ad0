// Three-dimensional interpolation of a station table for all stations of a set at once.
//
// For one station j with Mach cell (kM, fM), angle cell (kA, fA) and station pair (kS, fS),
// interpolate3D forms
//   P00, P10 at station kS and P01, P11 at station kS + 1, each (T[i + 1] - T[i]) * fM + T[i]
//     along the Mach number (angle point kA for P00, P01 and kA + 1 for P10, P11),
//   Q0 = (P10 - P00) * fA + P00 and Q1 = (P11 - P01) * fA + P01 along the angle,
//   result = (Q1 - Q0) * fS + Q0 along the station.
// Every station of a set shares the Mach and angle cells, so Q0 and Q1 are the values of one
// Mach-angle stage at stations kS and kS + 1. The stage is formed once per station, all stations
// side by side, and each coefficient then takes the station step from two of them: the same
// operations on the same operands as interpolate3D, in the same order, with no value formed twice.
#pragma once

#include <cstdint>

#include "station_layout.h"

/// An interval index and the fraction within it.
struct Cell {
  uint32_t k;
  double f;
};

/// Two stations side by side. Each lane takes exactly the operations of the scalar code; the
/// vector only saves instructions (SSE2 on x86, a scalar pair elsewhere).
typedef double StationPair __attribute__((vector_size(16)));

inline StationPair loadPair(const double* p) {
  StationPair v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

/// The Mach-angle stage at every station of the set: stage[s] is what interpolate3D calls Q0 for
/// station s (and Q1 for station s - 1).
template <int AnglePoints, int Stations>
inline void machAngleStage(const StationFastestTable<AnglePoints, Stations>& table, Cell mach,
                           Cell angle, double (&stage)[Stations]) {
  const double* m0a0 = table.at(mach.k, angle.k);
  const double* m1a0 = table.at(mach.k + 1, angle.k);
  const double* m0a1 = table.at(mach.k, angle.k + 1);
  const double* m1a1 = table.at(mach.k + 1, angle.k + 1);
  const StationPair fM = {mach.f, mach.f};
  const StationPair fA = {angle.f, angle.f};
  int s = 0;
  for (; s + 2 <= Stations; s += 2) {
    const StationPair lowA0 = loadPair(m0a0 + s);
    const StationPair lowA1 = loadPair(m0a1 + s);
    const StationPair p0 = (loadPair(m1a0 + s) - lowA0) * fM + lowA0;
    const StationPair p1 = (loadPair(m1a1 + s) - lowA1) * fM + lowA1;
    const StationPair q = (p1 - p0) * fA + p0;
    __builtin_memcpy(stage + s, &q, sizeof q);
  }
  for (; s < Stations; ++s) {
    const double p0 = (m1a0[s] - m0a0[s]) * mach.f + m0a0[s];
    const double p1 = (m1a1[s] - m0a1[s]) * mach.f + m0a1[s];
    stage[s] = (p1 - p0) * angle.f + p0;
  }
}

/// The station step: coefficient j from the stage values at station kS and kS + 1 of its pair.
template <int Stations>
inline double stationStep(const double (&stage)[Stations], Cell station) {
  const double q0 = stage[station.k];
  const double q1 = stage[station.k + 1];
  return (q1 - q0) * station.f + q0;
}
