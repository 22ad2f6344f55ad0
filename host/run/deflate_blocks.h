// One raw deflate stream made in blocks on a few threads: each block of the input is deflated on
// its own with the 32 KiB before it as its dictionary and ended byte-aligned (a sync flush) or,
// for the last, as the stream's end, so that the blocks laid end to end are one stream, the same
// whatever the number of threads.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace aeroloads {

struct DeflateBlock {
  std::vector<unsigned char> input;
  std::vector<unsigned char> dictionary;  // the 32 KiB of the stream before the input
  bool last = false;
  // Set by the thread that deflates it:
  std::vector<unsigned char> output;  // outputBytes of it (kept large: blocks are reused)
  size_t outputBytes = 0;
  unsigned long adler = 1;  // the zlib check value of the input alone
  bool failed = false;
  bool done = false;
};

/// Threads that stay for a whole file and deflate the blocks handed to them, each with a
/// compressor of its own reset for every block (the same stream as a new compressor gives).
class DeflateThreads {
 public:
  /// zlib `level` 1 deflates with run-length matches only, any other level as zlib does.
  DeflateThreads(int level, size_t threads);
  /// Stops the threads; blocks not yet started are left undone.
  ~DeflateThreads();
  DeflateThreads(const DeflateThreads&) = delete;
  DeflateThreads& operator=(const DeflateThreads&) = delete;

  void start(std::shared_ptr<DeflateBlock> block);
  void wait(const DeflateBlock& block);

 private:
  void loop();

  int level_;
  std::mutex mutex_;
  std::condition_variable queued_;    // a block to deflate, or the threads to stop
  std::condition_variable finished_;  // a block deflated
  std::deque<std::shared_ptr<DeflateBlock>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace aeroloads
