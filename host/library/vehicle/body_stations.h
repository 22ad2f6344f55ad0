// bodyStations: the body stations of the active configuration as a diagram needs them to turn
// sectional coefficients into loads.
#pragma once

#include <memory>

#include "library_parameters.h"

namespace aeroloads {

/// Outputs: 0 `stripArea` (79, m2): the configuration's reference diameter times each station's
/// width, 0.0 beyond its stations: a station's sectional normal-force coefficient times the
/// dynamic pressure times its strip area is its normal force; 1 `stationWidth` (79, m);
/// 2 `activeStations` (1); 3 `configuration` (1). No inputs, no parameters.
std::unique_ptr<LibraryBlock> makeBodyStations(const LibraryParameters&);

}  // namespace aeroloads
