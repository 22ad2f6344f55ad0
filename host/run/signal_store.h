// The values of a signal table, column by column in blocks of rows: held in memory up to a limit,
// the blocks beyond it written to an unnamed temporary file and read back one at a time, so that
// a signal file far longer than a flight takes no more memory than a short one.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace aeroloads {

/// Bytes of values a table holds in memory; its further blocks go to its spool file.
constexpr size_t kResidentSignalBytes = size_t{2} << 20;

class SignalStore {
 public:
  static constexpr size_t kBlockRows = 4096;

  explicit SignalStore(size_t residentBytes = kResidentSignalBytes);
  SignalStore(const SignalStore&) = delete;
  SignalStore& operator=(const SignalStore&) = delete;

  /// A new, empty column; returns its index.
  size_t addColumn();
  /// Appends a value to column c. Throws HostError if the spool file cannot be written.
  void append(size_t c, double x);
  /// Ends the writing: every last block held at its exact size, the spool file flushed.
  void finish();

  size_t rows(size_t c) const { return rows_[c]; }

  /// Reads a store back, with its own copies of the spooled blocks it last used. Any number of
  /// readers (copies of a table, in threads or in forked processes) may share one store.
  class Reader {
   public:
    Reader() = default;
    explicit Reader(std::shared_ptr<const SignalStore> store);

    /// Value `row` of column c. Throws HostError if the spool file cannot be read.
    double operator()(size_t c, size_t row) {
      const Block& block = store_->blocks_[c][row / kBlockRows];
      if (!block.spooled) return block.values[row % kBlockRows];
      return spooled(c, row);
    }

   private:
    static constexpr size_t kNoBlock = static_cast<size_t>(-1);
    struct Slot {
      size_t block = kNoBlock;
      uint64_t used = 0;
      std::vector<double> values;
    };
    double spooled(size_t c, size_t row);

    std::shared_ptr<const SignalStore> store_;
    // Per column: an interpolation reads two rows, a time-shifted column two more elsewhere.
    std::vector<std::array<Slot, 4>> slots_;
    uint64_t clock_ = 0;
  };

 private:
  /// kBlockRows values of one column (fewer in its last block): in memory, or in the spool file
  /// at `offset`.
  struct Block {
    bool spooled = false;
    std::vector<double> values;
    uint64_t offset = 0;
    size_t count = 0;
  };
  void seal(size_t c);
  void readSpooled(const Block& block, double* out) const;

  size_t residentLimit_;
  size_t residentBytes_ = 0;
  std::vector<std::vector<Block>> blocks_;
  std::vector<size_t> rows_;
  std::unique_ptr<FILE, int (*)(FILE*)> spool_{nullptr, &std::fclose};
  uint64_t spoolBytes_ = 0;
  mutable std::mutex readMutex_;  // where reads go through the file's shared position
};

}  // namespace aeroloads
