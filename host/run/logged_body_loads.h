// Shear and bending logged during a run: the diagram of one per-station load output, worked out
// after every evaluation over the stations active at that time, so that the results carry it as
// signals of their own (the sums of bodyLoadDiagram, as sfhost body-loads makes them from the
// results).
#pragma once

#include <string>
#include <vector>

#include "block_description.h"
#include "body_loads.h"

namespace aeroloads {

class LoggedBodyLoads {
 public:
  /// The diagram of the `width` values at `load` (an output port in N, which stays put for the
  /// run), described by `description` (with station coordinates) and known as `loadColumn`
  /// ("normalLoad.stationNormalLoad"); the active stations of each time from `activeCounts`.
  LoggedBodyLoads(const double* load, int width, const PortDescription& description,
                  std::string loadColumn, std::vector<StationLayout::ActiveCount> activeCounts,
                  std::string shearName, std::string bendingName);
  LoggedBodyLoads(const LoggedBodyLoads&) = delete;  // the descriptions point into it
  LoggedBodyLoads& operator=(const LoggedBodyLoads&) = delete;

  /// The shear and bending of the load's current values at time t; NaN beyond the stations
  /// active then (no body there).
  void update(double t);

  const std::string& loadColumn() const { return loadColumn_; }
  const double* shear() const { return shear_.data(); }
  const double* bending() const { return bending_.data(); }
  int width() const { return static_cast<int>(shear_.size()); }
  const PortDescription& shearDescription() const { return shearDescription_; }
  const PortDescription& bendingDescription() const { return bendingDescription_; }

 private:
  const double* load_;
  StationLayout layout_;
  std::string loadColumn_;
  std::vector<double> shear_, bending_;
  std::string shearName_, bendingName_, bendingUnit_, shearMeaning_, bendingMeaning_;
  PortDescription shearDescription_, bendingDescription_;
};

}  // namespace aeroloads
