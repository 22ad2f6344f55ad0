// The logged rows of a run kept for the MAT file, so that a run's memory does not grow with its
// length. The MAT file stores each logged element as one column over all rows, so rows are
// gathered column by column in a chunk of a few megabytes: a column of the whole run is then
// read back as one piece per chunk. The first chunks stay in memory (a run of a few thousand
// rows never touches the disk for them) unless the run is known to outgrow them; later ones are
// spooled to a file.
//
// Columns: 0 the time, 1 the row kind (RowKind as a number), then every element of every logged
// signal in order.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "diagram.h"
#include "output_file.h"
#include "solver.h"

namespace aeroloads {

class RunRecord {
 public:
  /// Spools into `file` once the rows outgrow memory (written as FILE.partial and removed with
  /// the record). A run that will log at least `leastRows` rows too many to hold spools from its
  /// first chunk: holding the first ones would only raise its peak.
  RunRecord(const std::filesystem::path& file, const std::vector<LoggedSignal>& signals,
            double leastRows);

  /// Takes a row: time, row kind (RowKind as a number), then every logged value.
  void append(const double* row);

  const std::vector<LoggedSignal>& signals() const { return signals_; }
  size_t rows() const { return rows_; }
  /// The first column of logged signal s.
  size_t firstColumn(size_t s) const { return firstColumn_[s]; }

  /// Column c of every row, in order, handed over in pieces.
  void readColumn(size_t c, const std::function<void(const double*, size_t)>& piece);

 private:
  void writeChunk();

  std::vector<LoggedSignal> signals_;
  std::vector<size_t> firstColumn_;
  size_t columns_;
  size_t chunkRows_;
  size_t heldChunks_;
  std::filesystem::path spoolFile_;
  std::unique_ptr<PartialFile> spool_;  // made at the first chunk that is not held
  std::unique_ptr<double[]> chunk_;     // column by column, chunkRows_ rows each
  size_t inChunk_ = 0;
  std::vector<std::unique_ptr<double[]>> held_;  // the first chunks, column by column
  std::vector<uint64_t> chunkOffsets_;           // of the spooled chunks after the held ones
  std::vector<size_t> chunkSizes_;               // of every chunk, held ones first
  std::vector<double> scratch_;
  size_t rows_ = 0;
};

}  // namespace aeroloads
