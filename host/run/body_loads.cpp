/*
 * Turns point loads along a body into running sums of shear and bending, and derives moments about
 * other points from the last station's sums. The span overload does the arithmetic; the one
 * returning a diagram allocates the arrays and calls it, and bodyLoadHistory does so row by row
 * for a recorded signal.
 */
#include "body_loads.h"

#include <stdexcept>

namespace aeroloads {

BodyLoadDiagram bodyLoadDiagram(std::span<const double> positions, std::span<const double> loads) {
  BodyLoadDiagram d{std::vector<double>(loads.size()), std::vector<double>(loads.size())};
  bodyLoadDiagram(positions, loads, d.shear, d.bending);
  return d;
}

void bodyLoadDiagram(std::span<const double> positions, std::span<const double> loads,
                     std::span<double> shear, std::span<double> bending) {
  if (positions.size() != loads.size() || shear.size() != loads.size() ||
      bending.size() != loads.size()) {
    throw std::invalid_argument("bodyLoadDiagram: " + std::to_string(loads.size()) + " loads for " +
                                std::to_string(positions.size()) + " positions");
  }
  const size_t n = loads.size();
  if (n == 0) return;
  // The first sum starts from the first load itself, not from 0.0 + load: the total then has the
  // bits of the load-integration block's total, -0.0 included.
  shear[0] = loads[0];
  bending[0] = 0.0;
  // Bending uses the shear before load k is added, since a load has no arm about its own station.
  // Loads 10, 20, 30 at 0, 2, 5 give shear 10, 30, 60 and bending 0, 20, 110.
  for (size_t k = 1; k < n; ++k) {
    shear[k] = shear[k - 1] + loads[k];
    bending[k] = bending[k - 1] + shear[k - 1] * (positions[k] - positions[k - 1]);
  }
}

double momentAbout(const BodyLoadDiagram& diagram, std::span<const double> positions,
                   double point) {
  if (diagram.shear.empty()) return 0.0;
  // With loads 10, 20, 30 at 0, 2, 5 the moment about 0 is 60 * 5 - 110 = 190, which equals 20 * 2
  // + 30 * 5.
  return diagram.shear.back() * (positions.back() - point) - diagram.bending.back();
}

bool isStationLoad(const ResultSignal& signal) {
  return signal.stations.has_value() && signal.unit == "N" && signal.derivedFrom.empty();
}

BodyLoadHistory bodyLoadHistory(const RunResults& results, const ResultSignal& signal) {
  if (!signal.stations) {
    throw std::invalid_argument("bodyLoadHistory: " + signal.column + " is not per station");
  }
  // The history keeps the address of `signal`, so the results that own it must outlive the
  // history.
  BodyLoadHistory h{&signal, {}, {}};
  h.active.reserve(results.times.size());
  h.diagrams.reserve(results.times.size());
  std::vector<double> loads;
  for (size_t row = 0; row < results.times.size(); ++row) {
    const int n = signal.stations->activeAt(results.times[row]);
    loads.resize(n);
    for (int k = 0; k < n; ++k) loads[k] = results.value(row, signal, k);
    h.active.push_back(n);
    h.diagrams.push_back(bodyLoadDiagram(std::span(signal.stations->coordinates).first(n), loads));
  }
  return h;
}

}  // namespace aeroloads
