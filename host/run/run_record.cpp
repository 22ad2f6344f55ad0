#include "run_record.h"

namespace aeroloads {

namespace {
constexpr size_t kChunkBytes = size_t{4} << 20;
// Chunks held in memory before the spool file is made: the nominal flight's rows fit.
constexpr size_t kHeldChunks = 2;
}  // namespace

RunRecord::RunRecord(const std::filesystem::path& file, const std::vector<LoggedSignal>& signals)
    : signals_(signals), columns_(2), spoolFile_(file) {
  for (const LoggedSignal& s : signals_) {
    firstColumn_.push_back(columns_);
    columns_ += static_cast<size_t>(s.width);
  }
  chunkRows_ = std::max<size_t>(16, kChunkBytes / (sizeof(double) * columns_));
  chunk_.reset(new double[chunkRows_ * columns_]);  // not cleared: every row is written first
}

void RunRecord::append(const double* row) {
  std::copy_n(row, columns_, chunk_.get() + inChunk_ * columns_);
  ++rows_;
  if (++inChunk_ == chunkRows_) writeChunk();
}

void RunRecord::writeChunk() {
  if (inChunk_ == 0) return;
  const auto column = [&](size_t c, double* out) {
    for (size_t r = 0; r < inChunk_; ++r) out[r] = chunk_[r * columns_ + c];
  };
  chunkSizes_.push_back(inChunk_);
  if (held_.size() < kHeldChunks) {
    held_.emplace_back(new double[inChunk_ * columns_]);
    for (size_t c = 0; c < columns_; ++c) column(c, held_.back().get() + c * inChunk_);
  } else {
    if (!spool_) spool_ = std::make_unique<PartialFile>(spoolFile_, PartialFile::Use::Spool);
    chunkOffsets_.push_back(spool_->position());
    for (size_t c = 0; c < columns_; ++c) {
      auto* out = reinterpret_cast<double*>(spool_->reserve(inChunk_ * sizeof(double)));
      column(c, out);
      spool_->advance(reinterpret_cast<char*>(out + inChunk_));
    }
  }
  inChunk_ = 0;
}

void RunRecord::readColumn(size_t c, const std::function<void(const double*, size_t)>& piece) {
  writeChunk();
  for (size_t k = 0; k < chunkSizes_.size(); ++k) {
    const size_t n = chunkSizes_[k];
    if (k < held_.size()) {
      piece(held_[k].get() + c * n, n);
      continue;
    }
    scratch_.resize(n);
    spool_->readAt(chunkOffsets_[k - held_.size()] + c * n * sizeof(double), scratch_.data(),
                   n * sizeof(double));
    piece(scratch_.data(), n);
  }
}

}  // namespace aeroloads
