/*
 * Deflates blocks of one raw stream, either on worker threads or, when none could be started,
 * inside start() itself. start() queues a block under the mutex, and a thread takes the oldest
 * one, deflates it with the mutex released, then marks it done and wakes the waiters. Results land
 * in the block itself, so a caller reads them only after wait() returns, and looks at the failed
 * flag, since a failed block counts as done too.
 */
#include "deflate_blocks.h"

#include <zlib.h>

#include <cstring>
#include <system_error>

namespace aeroloads {

namespace {

/// A compressor of a thread: made at its first block, reset for every further one.
class Compressor {
 public:
  explicit Compressor(int level) : level_(level) { std::memset(&z_, 0, sizeof z_); }
  ~Compressor() {
    if (ready_) deflateEnd(&z_);
  }

  void deflateBlock(DeflateBlock& block) {
    if (!ready_) {
      // Negative window bits make raw deflate, with no header or trailer around a block, which is
      // what lets blocks be joined.
      ready_ = deflateInit2(&z_, level_, Z_DEFLATED, -15, 8,
                            level_ == 1 ? Z_RLE : Z_DEFAULT_STRATEGY) == Z_OK;
      if (!ready_) {
        block.failed = true;
        return;
      }
    } else if (deflateReset(&z_) != Z_OK) {
      block.failed = true;
      return;
    }
    if (!block.dictionary.empty()) {
      deflateSetDictionary(&z_, block.dictionary.data(),
                           static_cast<uInt>(block.dictionary.size()));
    }
    // The extra 16 bytes leave room for the marker a sync flush adds. A reused output is never
    // shrunk, so outputBytes, not its size, tells the length.
    const size_t bound = deflateBound(&z_, block.input.size()) + 16;
    if (block.output.size() < bound) block.output.resize(bound);
    z_.next_in = block.input.data();
    z_.avail_in = static_cast<uInt>(block.input.size());
    z_.next_out = block.output.data();
    z_.avail_out = static_cast<uInt>(block.output.size());
    const bool last = block.last;
    block.failed = deflate(&z_, last ? Z_FINISH : Z_SYNC_FLUSH) != (last ? Z_STREAM_END : Z_OK);
    block.outputBytes = block.output.size() - z_.avail_out;
    block.adler = adler32_z(adler32(0, nullptr, 0), block.input.data(), block.input.size());
  }

 private:
  int level_;
  z_stream z_;
  bool ready_ = false;
};

}  // namespace

DeflateThreads::DeflateThreads(int level, size_t threads) : level_(level) {
  try {
    for (size_t k = 0; k < threads; ++k) threads_.emplace_back([this] { loop(); });
  } catch (const std::system_error&) {
    // As many as the system gives; with none, start() deflates on the caller's thread.
  }
}

DeflateThreads::~DeflateThreads() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void DeflateThreads::start(std::shared_ptr<DeflateBlock> block) {
  if (threads_.empty()) {
    Compressor(level_).deflateBlock(*block);
    block->done = true;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(block));
  }
  queued_.notify_one();
}

void DeflateThreads::wait(const DeflateBlock& block) {
  std::unique_lock<std::mutex> lock(mutex_);
  finished_.wait(lock, [&] { return block.done; });
}

void DeflateThreads::loop() {
  Compressor compressor(level_);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return !queue_.empty() || stopping_; });
    if (stopping_) return;
    std::shared_ptr<DeflateBlock> block = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    compressor.deflateBlock(*block);
    lock.lock();
    block->done = true;
    // Waiters may be waiting for different blocks, so all of them wake and check their own.
    finished_.notify_all();
  }
}

}  // namespace aeroloads
