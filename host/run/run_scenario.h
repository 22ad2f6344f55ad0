// A whole run of a scenario: build the diagram, start it, simulate its time span, write the
// results, end it. The one entry point that sfhost run, the tests and the Python package share.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "scenario.h"
#include "solver.h"

namespace aeroloads {

/// Where the solver has got to, for a progress display.
struct RunProgress {
  double time;
  double start;
  double stop;
  long majorSteps;
  size_t zeroCrossings;
};

struct RunOptions {
  std::filesystem::path pluginDir;  // searched before the plug-in path and the build's own
  /// The results directory; empty: the scenario's, else results/NAME in the working directory.
  std::filesystem::path outputDir;
  /// Called after every major step (may be empty).
  std::function<void(const RunProgress&)> onProgress;
};

struct RunResult {
  std::filesystem::path directory;  // where the results were written
  std::vector<std::string> files;   // the result files written there, in order
  RunStatistics statistics;
  std::vector<ZeroCrossingEvent> events;
  double wallSeconds = 0.0;  // solver and blocks, with the writing of rows during the run
};

/// The results directory a run of the scenario writes into under these options.
std::filesystem::path resultsDirectory(const Scenario& scenario, const RunOptions& options);

/// Runs the scenario and writes its results. Throws InputError for a bad scenario (before
/// anything is written) and HostError for a block's error or a chattering signal; a run that
/// fails leaves no results in the directory.
RunResult runScenario(const Scenario& scenario, const RunOptions& options);

}  // namespace aeroloads
