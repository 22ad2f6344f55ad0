/*
 * Buffers each column's values in an open block and seals the block once it is full, either
 * keeping it in memory or writing it to one spool file that the columns share. Writing comes
 * first: columns are added, values appended, then finish() seals the partial blocks and flushes
 * the file. Readers come after that, fetching spooled blocks by offset into their own slots and
 * sharing ownership of the store, which keeps the file open for them.
 */
#include "signal_store.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <process.h>
#include <stdio.h>

#include <atomic>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "host_error.h"

namespace aeroloads {

namespace {

/// Where the spool file goes: TMPDIR, else the system's temporary directory.
std::filesystem::path spoolDirectory() {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path() : dir;
}

[[noreturn]] void spoolFailed(const std::string& doing, int error) {
  throw HostError("cannot " + doing + " the temporary file (in " + spoolDirectory().string() +
                  ") that holds the values beyond " + std::to_string(kResidentSignalBytes >> 20) +
                  " MiB: " + std::strerror(error));
}

/// An unnamed file in the temporary directory, gone when closed (or when the process ends).
FILE* openSpool() {
#if defined(O_TMPFILE)
  const std::filesystem::path dir = spoolDirectory();
  if (!dir.empty()) {
    // Not every file system supports O_TMPFILE; when this fails, control falls through to
    // tmpfile() below.
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // On success the stream owns the descriptor and fclose closes it; otherwise it must be
      // closed here.
      if (FILE* file = ::fdopen(fd, "w+b")) return file;
      ::close(fd);
    }
  }
#elif defined(_WIN32)
  // The runtime's tmpfile() creates its file in the root of the drive, which a user may not be
  // allowed to write: the temporary directory instead, deleted when closed ("D").
  const std::filesystem::path dir = spoolDirectory();
  if (!dir.empty()) {
    static std::atomic<unsigned> count{0};
    const std::filesystem::path file = dir / ("aeroloads-signals-" + std::to_string(_getpid()) +
                                              "-" + std::to_string(count.fetch_add(1)) + ".tmp");
    if (FILE* spool = _wfopen(file.c_str(), L"w+bTD")) return spool;
  }
#endif
  return std::tmpfile();
}

}  // namespace

SignalStore::SignalStore(size_t residentBytes) : residentLimit_(residentBytes) {}

size_t SignalStore::addColumn() {
  blocks_.emplace_back();
  rows_.push_back(0);
  return blocks_.size() - 1;
}

void SignalStore::append(size_t c, double x) {
  std::vector<Block>& blocks = blocks_[c];
  // A count of 0 marks the last block as still open; seal() sets it, so the next value starts a
  // new block.
  if (blocks.empty() || blocks.back().count > 0) {
    blocks.emplace_back();
    blocks.back().values.reserve(kBlockRows);
  }
  blocks.back().values.push_back(x);
  ++rows_[c];
  if (blocks.back().values.size() == kBlockRows) seal(c);
}

void SignalStore::finish() {
  for (size_t c = 0; c < blocks_.size(); ++c) {
    if (!blocks_[c].empty() && blocks_[c].back().count == 0) seal(c);
  }
  // pread bypasses the stream's buffer, so bytes left there would be missing to readers.
  if (spool_ && std::fflush(spool_.get()) != 0) spoolFailed("write", errno);
}

void SignalStore::seal(size_t c) {
  Block& block = blocks_[c].back();
  block.count = block.values.size();
  const size_t bytes = block.count * sizeof(double);
  // With the default 2 MiB limit and full blocks of 32768 bytes, 64 blocks stay in memory; the
  // 65th goes to offset 0 of the spool file, the 66th to 32768. A shorter last block may still fit
  // after a full one was spooled.
  if (residentBytes_ + bytes <= residentLimit_) {
    residentBytes_ += bytes;
    block.values.shrink_to_fit();
    return;
  }
  if (!spool_) {
    spool_.reset(openSpool());
    if (!spool_) spoolFailed("open", errno);
  }
  if (std::fwrite(block.values.data(), sizeof(double), block.count, spool_.get()) != block.count) {
    spoolFailed("write", errno);
  }
  block.spooled = true;
  block.offset = spoolBytes_;
  spoolBytes_ += bytes;
  // Swapping with an empty vector releases the capacity, which clear() would keep.
  std::vector<double>().swap(block.values);
}

void SignalStore::readSpooled(const Block& block, double* out) const {
#if defined(_WIN32)
  std::lock_guard<std::mutex> lock(readMutex_);
  if (_fseeki64(spool_.get(), static_cast<long long>(block.offset), SEEK_SET) != 0 ||
      std::fread(out, sizeof(double), block.count, spool_.get()) != block.count) {
    spoolFailed("read", errno);
  }
#else
  // pread: forked workers share the file's position, never their reads.
  const size_t bytes = block.count * sizeof(double);
  char* to = reinterpret_cast<char*>(out);
  for (size_t done = 0; done < bytes;) {
    const ssize_t n = ::pread(::fileno(spool_.get()), to + done, bytes - done,
                              static_cast<off_t>(block.offset + done));
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 means the file ended before the block did; errno is not set then, so EIO
    // stands in.
    if (n <= 0) spoolFailed("read", n < 0 ? errno : EIO);
    done += static_cast<size_t>(n);
  }
#endif
}

// The slots are sized once, so columns must be added before a reader is made.
SignalStore::Reader::Reader(std::shared_ptr<const SignalStore> store)
    : store_(std::move(store)), slots_(store_->blocks_.size()) {}

// Row 10000 is value 1808 of block 2. A miss replaces the least recently used of the column's four
// slots; unused slots have a stamp of 0 and so go first.
double SignalStore::Reader::spooled(size_t c, size_t row) {
  const size_t b = row / kBlockRows;
  std::array<Slot, 4>& slots = slots_[c];
  Slot* oldest = &slots[0];
  for (Slot& slot : slots) {
    if (slot.block == b) {
      slot.used = ++clock_;
      return slot.values[row % kBlockRows];
    }
    if (slot.used < oldest->used) oldest = &slot;
  }
  const Block& block = store_->blocks_[c][b];
  // If the read throws, the slot must not pass for the block it held before.
  oldest->block = kNoBlock;  // until its values are in
  oldest->values.resize(block.count);
  store_->readSpooled(block, oldest->values.data());
  oldest->block = b;
  oldest->used = ++clock_;
  return oldest->values[row % kBlockRows];
}

}  // namespace aeroloads
