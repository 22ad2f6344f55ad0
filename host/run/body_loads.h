// Shear force and bending moment along the body from per-station loads: what the sizing of a
// structure starts from. Each station's load is a point load acting at the station's position;
// the sums run from the nose aft, so the diagram holds for the body forward of each cut.
#pragma once

#include <span>
#include <vector>

namespace aeroloads {

/// Shear and bending at each station of one load distribution.
struct BodyLoadDiagram {
  /// shear[k] = load[0] + load[1] + ... + load[k], added in that order (the loads' unit, N): the
  /// shear force carried by the body just aft of station k. shear.back() is the total load.
  std::vector<double> shear;
  /// bending[k] = the moment about station k's position of the loads forward of it, the sum over
  /// i < k of load[i] * (position[k] - position[i]) (N m); bending[0] = 0. A positive load at the
  /// nose gives a positive bending moment aft of it.
  std::vector<double> bending;
};

/// The diagram of `loads` acting at `positions` (metres from the nose, in station order). Built
/// by running sums: bending[k] = bending[k-1] + shear[k-1] * (position[k] - position[k-1]).
/// Throws std::invalid_argument when the two spans differ in length.
BodyLoadDiagram bodyLoadDiagram(std::span<const double> positions, std::span<const double> loads);

/// The same sums written into `shear` and `bending`, which are as long as `loads`: the one routine
/// behind every diagram, those of a results directory and those logged during a run alike.
void bodyLoadDiagram(std::span<const double> positions, std::span<const double> loads,
                     std::span<double> shear, std::span<double> bending);

/// The moment of all the loads of `diagram` about `point` (m): the sum over stations of
/// load[i] * (position[i] - point), obtained from the last station as
/// shear.back() * (positions.back() - point) - bending.back(). 0.0 for no station.
double momentAbout(const BodyLoadDiagram& diagram, std::span<const double> positions, double point);

}  // namespace aeroloads

#include "results_reader.h"

namespace aeroloads {

/// The shear and bending of one per-station load signal of a run, row by row, over the stations
/// active at each row's time.
struct BodyLoadHistory {
  const ResultSignal* signal;             // in the RunResults it was made from
  std::vector<int> active;                // per row: the active stations, the leading ones
  std::vector<BodyLoadDiagram> diagrams;  // per row, over the active stations
};

/// Per-station signals whose shear and bending mean something: the loads, those in newtons (the
/// area-scaled coefficients, in m2, have none), not a shear logged as a signal of its own.
bool isStationLoad(const ResultSignal& signal);

/// The histories of `signal` (a per-station signal of `results`) at every row.
BodyLoadHistory bodyLoadHistory(const RunResults& results, const ResultSignal& signal);

}  // namespace aeroloads
