// What the blocks of a run looked up outside the data of their tables, gathered from every
// instance after the run: per instance and axis, how often (in major time steps), when first and
// last, and the extreme values.
#pragma once

#include <string>
#include <vector>

#include "diagram.h"

namespace aeroloads {

struct Extrapolation {
  std::string instance;
  std::string plugin;
  std::string axis;
  std::string unit;
  double dataLow;  // the range of the axis's data
  double dataHigh;
  OutOfRangeCount count;
};

/// Every axis of every instance with at least one evaluation outside its data, in the diagram's
/// instance order and each block's axis order.
std::vector<Extrapolation> extrapolationsOf(Diagram& diagram);

/// One line per entry for a person, e.g. "aero (lumped_sf) mach: 412 evaluations outside 0.2 to
/// 7.96, from 12.3 to 53.4 s, values 8.01 to 12.0".
std::vector<std::string> extrapolationLines(const std::vector<Extrapolation>& entries);

/// The text of extrapolation.csv: instance, plugin, axis, unit, dataLow, dataHigh, evaluations,
/// firstTime, lastTime, lowest, highest; a header alone when nothing was extrapolated.
std::string extrapolationCsv(const std::vector<Extrapolation>& entries);

}  // namespace aeroloads
