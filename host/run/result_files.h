// Result files of a run. Each is written under a temporary name beside its own and renamed when
// complete, so that an interrupted or failed run never leaves a truncated file that looks whole.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "diagram.h"
#include "run_record.h"
#include "solver.h"

namespace aeroloads {

/// A file written under "NAME.partial" and renamed to NAME by commit(); removed if never
/// committed.
class PartialFile {
 public:
  explicit PartialFile(std::filesystem::path file);
  ~PartialFile();
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  const std::filesystem::path& temporary() const { return temporary_; }
  const std::filesystem::path& file() const { return file_; }
  /// Renames the temporary file to its own name; throws HostError if that fails.
  void commit();

 private:
  std::filesystem::path file_;
  std::filesystem::path temporary_;
  bool committed_ = false;
};

/// The logged signals as CSV, one row per major step, written while the run goes on. The header
/// names every column: "time", then "INSTANCE.yPORT[ELEMENT]" for output elements and
/// "SIGNALS.COLUMN" for external signals.
class CsvLog {
 public:
  CsvLog(const std::filesystem::path& file, const std::vector<LoggedSignal>& signals);
  ~CsvLog();
  void appendRow(double t);
  void commit();

 private:
  PartialFile partial_;
  std::FILE* out_;
  std::vector<LoggedSignal> signals_;
  std::string line_;
};

/// The located zero crossings as CSV: time, instance, plugin, signal, direction.
void writeEventsCsv(const std::filesystem::path& file,
                    const std::vector<ZeroCrossingEvent>& events);

/// The run as a MAT file (level 5, compressed), as MATLAB logs signals: per logged signal a
/// structure INSTANCE_yPORT (or SIGNALS_COLUMN) with fields time (N x 1), signals (values N x
/// width, dimensions, label) and blockName; tout (N x 1); zeroCrossings (time, instance, plugin,
/// signal, direction, one row per crossing); description.
void writeMatFile(const std::filesystem::path& file, const RunRecord& record,
                  const std::vector<ZeroCrossingEvent>& events, const std::string& description);

}  // namespace aeroloads
