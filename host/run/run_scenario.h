// A whole run of a scenario: build the diagram, start it, simulate its time span, write the
// results, end it. The one entry point that sfhost run, the tests and the Python package share.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "diagram.h"
#include "extrapolation.h"
#include "host_error.h"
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

/// Takes the logged values of a run as it goes, beside the result files or instead of them.
class RunSink {
 public:
  virtual ~RunSink() = default;
  /// Once, before the first row: the logged signals. Their `values` stay valid for the run and
  /// hold the row's values whenever row() is called.
  virtual void begin(const std::vector<LoggedSignal>& signals) = 0;
  /// Every row of the results, in time order: each major step, the value just before each event
  /// and the rows of an output interval, as the result files have them.
  virtual void row(double t, RowKind kind) = 0;
};

struct RunOptions {
  std::filesystem::path pluginDir;  // searched before the plug-in path and the build's own
  /// The results directory; empty: the scenario's, else results/NAME in the working directory.
  std::filesystem::path outputDir;
  /// false: no results directory and no result files, whatever the scenario's output settings
  /// (the logged values go to `sink` alone).
  bool writeFiles = true;
  /// Receives every logged row (may be null).
  RunSink* sink = nullptr;
  /// Called after every major step (may be empty).
  std::function<void(const RunProgress&)> onProgress;
  /// Set to a signal's number (from a signal handler) to stop the run; checked after every row
  /// and while the files are written. May be null.
  const std::atomic<int>* stopSignal = nullptr;
  /// Any table evaluation outside its data fails the run (HostError, no results but
  /// failed-run.txt).
  bool strict = false;
};

/// A run stopped by a signal (SIGINT, SIGTERM) through RunOptions::stopSignal.
class RunInterrupted : public HostError {
 public:
  RunInterrupted(int signal, const std::string& message) : HostError(message), signal_(signal) {}
  int signal() const { return signal_; }

 private:
  int signal_;
};

struct RunResult {
  std::filesystem::path directory;  // where the results were written (empty: none written)
  std::vector<std::string> files;   // the result files written there, in order
  RunStatistics statistics;
  std::vector<ZeroCrossingEvent> events;
  /// What the blocks looked up outside their tables' data, counted in major steps.
  std::vector<Extrapolation> extrapolations;
  /// The blocks' own event times, which the solver stepped onto.
  std::vector<Diagram::EventTime> blockEvents;
  double wallSeconds = 0.0;  // the whole run: solver, blocks and every result file
};

/// The results directory a run of the scenario writes into under these options.
std::filesystem::path resultsDirectory(const Scenario& scenario, const RunOptions& options);

/// Runs the scenario and writes its results. Throws InputError for a bad scenario (before
/// anything is written: the earlier results stay), HostError for a block's error, a chattering
/// signal, a file that cannot be written or (strict) an extrapolation, RunInterrupted for a stop
/// signal. A run that fails once its results are begun leaves none of them, only
/// failed-run.txt. The solver steps onto the blocks' own event times as onto the scenario's hit
/// times.
RunResult runScenario(const Scenario& scenario, const RunOptions& options);

}  // namespace aeroloads
