// Worker processes that run the cases of a campaign. Each worker is a fork of the calling process
// and runs one case at a time: the blocks keep process-wide constants that they rewrite whenever
// they start, so cases run side by side only in separate processes, never as threads of one. A
// worker that dies (a block that crashes) costs only its case, which comes back failed; a new
// worker takes its place.
//
// The calling process must have no other threads when it starts the pool (a fork copies only
// the thread that calls it).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "campaign.h"
#include "case_result.h"

namespace aeroloads {

class WorkerPool {
 public:
  /// Runs every case of `cases` (-1: the nominal run) on up to `workers` processes and calls
  /// `done` in this process with each result as it arrives. `stop`, polled between results,
  /// ends the run early once it returns true: the cases in flight finish and are delivered,
  /// the rest are not started.
  static void run(const Campaign& campaign, std::deque<int64_t> cases, int workers,
                  const std::function<void(const CaseResult&)>& done,
                  const std::function<bool()>& stop);
};

/// The processors this process may run on.
int availableProcessors();

}  // namespace aeroloads
