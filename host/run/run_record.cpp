#include "run_record.h"

namespace aeroloads {

namespace {
constexpr size_t kChunkBytes = size_t{4} << 20;
// Chunks held in memory before the spool file is made: the nominal flight's rows fit.
constexpr size_t kHeldChunks = 2;
}  // namespace

RunRecord::RunRecord(const std::filesystem::path& file, const std::vector<LoggedSignal>& signals,
                     double leastRows)
    : signals_(signals), columns_(2), spoolFile_(file) {
  for (const LoggedSignal& s : signals_) {
    firstColumn_.push_back(columns_);
    columns_ += static_cast<size_t>(s.width);
  }
  chunkRows_ = std::max<size_t>(16, kChunkBytes / (sizeof(double) * columns_));
  // The held chunks and the one being gathered.
  const double rowsInMemory = static_cast<double>(chunkRows_ * (kHeldChunks + 1));
  heldChunks_ = leastRows > rowsInMemory ? 0 : kHeldChunks;
}

void RunRecord::append(const double* row) {
  // Not cleared: every row of a chunk is written before it is read.
  if (!chunk_) chunk_.reset(new double[chunkRows_ * columns_]);
  double* cell = chunk_.get() + inChunk_;
  for (size_t c = 0; c < columns_; ++c, cell += chunkRows_) *cell = row[c];
  ++rows_;
  if (++inChunk_ == chunkRows_) writeChunk();
}

void RunRecord::writeChunk() {
  if (inChunk_ == 0) return;
  chunkSizes_.push_back(inChunk_);
  if (held_.size() < heldChunks_) {
    held_.push_back(std::move(chunk_));
  } else {
    if (!spool_) spool_ = std::make_unique<PartialFile>(spoolFile_, PartialFile::Use::Spool);
    chunkOffsets_.push_back(spool_->position());
    for (size_t c = 0; c < columns_; ++c) {
      spool_->write(chunk_.get() + c * chunkRows_, inChunk_ * sizeof(double));
    }
  }
  inChunk_ = 0;
}

void RunRecord::readColumn(size_t c, const std::function<void(const double*, size_t)>& piece) {
  writeChunk();
  for (size_t k = 0; k < chunkSizes_.size(); ++k) {
    const size_t n = chunkSizes_[k];
    if (k < held_.size()) {
      piece(held_[k].get() + c * chunkRows_, n);
      continue;
    }
    scratch_.resize(n);
    spool_->readAt(chunkOffsets_[k - held_.size()] + c * n * sizeof(double), scratch_.data(),
                   n * sizeof(double));
    piece(scratch_.data(), n);
  }
}

}  // namespace aeroloads
