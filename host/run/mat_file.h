// The MAT file of a run (level 5), as the host logs signals: per logged signal a structure
// OWNER_NAME (aero_force, trajectory_mach) with fields time (N x 1), signals (values N x width,
// dimensions, label "OWNER.NAME", units, elements: a cell of the element names, empty where the
// port has none) and blockName; tout (N x 1); row (N x 1, the kind of each row: 0 a major
// step, 1 the value just before an event, 2 an output-interval row); zeroCrossings (time,
// instance, plugin, signal, direction, one row per crossing); description.
//
// Every element declares exactly the bytes it stores, text is UTF-8 character data, and each
// variable is compressed on its own (or not at all), so that readers that check sizes accept it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "run_record.h"
#include "scenario.h"
#include "solver.h"

namespace aeroloads {

/// Writes the MAT file `file` (as FILE.partial, finished and synced but not yet renamed: the
/// caller commits it with the run's other files). `checkStop` is called between pieces of work
/// and may throw to abandon the file.
void writeMatFile(PartialFile& file, RunRecord& record,
                  const std::vector<ZeroCrossingEvent>& events, const std::string& description,
                  MatCompression compression, const std::function<void()>& checkStop);

}  // namespace aeroloads
