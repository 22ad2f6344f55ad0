// The result files of a run, committed together: each is written as "NAME.partial" while the run
// goes on, and only when every one is complete and synced to the disk are they all renamed, so a
// results directory holds either every file of one successful run or none (with failed-run.txt
// telling why); the complete marker, renamed last, tells a reader which.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "complete_marker.h"
#include "diagram.h"
#include "output_file.h"
#include "row_writer.h"
#include "run_record.h"
#include "scenario.h"
#include "solver.h"

namespace aeroloads {

/// Every file a run may leave in its results directory, failed-run.txt last.
inline constexpr const char* kResultFileNames[] = {"outputs.csv",        "outputs.mat",
                                                   "zero-crossings.csv", "extrapolation.csv",
                                                   "signals.json",       "failed-run.txt"};

/// The header cell of element `element` of a logged signal: "OWNER.NAME.ELEMENT [UNIT]" where the
/// port names its elements, "OWNER.NAME[K] [UNIT]" otherwise, "OWNER.NAME [UNIT]" for a port of
/// one element, "SIGNALS.COLUMN [UNIT]" for an external signal; UNIT is the element's own where
/// the port's elements differ in unit, and " [UNIT]" is left out where no unit is known.
std::string columnHeader(const LoggedSignal& signal, int element);

/// A result file made whole at the end of the run (signals.json, extrapolation.csv).
struct TextResult {
  const char* name;
  std::string text;
};

class ResultFiles {
 public:
  /// Starts the results of a run in `directory` (which exists): withdraws the earlier run's
  /// complete marker first, then takes the .partial files a killed run left and the files of
  /// the earlier run from their names (removing them on a thread while the run goes on), and
  /// opens the files written row by row. `leastRows`: the
  /// rows the run will log at least (its major steps), which sizes what is held in memory.
  ResultFiles(const std::filesystem::path& directory, const std::vector<LoggedSignal>& signals,
              const OutputSettings& output, double leastRows);
  ~ResultFiles();

  /// Takes the current values of the logged signals as the row of time t.
  void appendRow(double t, RowKind kind);

  /// Writes what remains (the MAT file, the crossings, the texts), syncs every file and then
  /// renames them all to their own names, the complete marker last. Returns the names in order
  /// (the marker left out). On a failure, including one thrown by `checkStop`, no file stays
  /// under its own name.
  std::vector<std::string> commit(const std::vector<ZeroCrossingEvent>& events,
                                  const std::string& description,
                                  const std::vector<TextResult>& texts,
                                  const std::function<void()>& checkStop);

 private:
  class Csv;
  std::filesystem::path directory_;
  OutputSettings output_;
  std::vector<LoggedSignal> signals_;
  std::unique_ptr<Csv> csv_;
  std::unique_ptr<RunRecord> record_;
  std::jthread removing_;              // the earlier run's files, gone before the commit
  std::unique_ptr<RowWriter> writer_;  // last: stops before the files it writes go
};

/// What a failed run leaves for its diagnosis: failed-run.txt with the message, the time the
/// run had reached and the last crossings located. Never throws (the failure is reported
/// anyway); returns false if the file could not be written.
bool writeFailedRun(const std::filesystem::path& directory, const std::string& message,
                    double timeReached, long majorSteps,
                    const std::vector<ZeroCrossingEvent>& events);

}  // namespace aeroloads
