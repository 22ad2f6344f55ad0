// The marker of a whole set of results: `sfhost run` renames it into the results directory after
// every result file of the run is under its own name (and those names are on the disk), and
// removes it before it changes anything there. It lists the run's result files, one a line.
#pragma once

namespace aeroloads {

inline constexpr const char* kCompleteMarker = "complete";

}  // namespace aeroloads
