// What the long-running commands (run, campaign) share on the terminal: one status line that
// rewrites itself, and SIGINT/SIGTERM turned into a request to stop.
#pragma once

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>

namespace aeroloads {

/// One line on standard error, rewritten in place; shown only on a terminal and only if enabled.
class StatusLine {
 public:
  explicit StatusLine(bool enabled) : enabled_(enabled && isatty(STDERR_FILENO) != 0) {}
  ~StatusLine() { clear(); }
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  bool enabled() const { return enabled_; }

  __attribute__((format(gnu_printf, 2, 3))) void show(const char* format, ...) {
    if (!enabled_) return;
    std::fputs("\r\033[K", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
    shown_ = true;
  }
  void clear() {
    if (shown_) std::fputs("\r\033[K", stderr);
    shown_ = false;
  }

 private:
  bool enabled_;
  bool shown_ = false;
};

/// The signal that asked the command to stop, 0 while none has: a handler may only set a
/// lock-free atomic, and the work checks it between pieces.
inline std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" inline void requestStop(int signal) { stopSignal.store(signal); }

/// SIGINT (the terminal's Ctrl-C) and SIGTERM (a batch scheduler at the end of a job's time) set
/// stopSignal while this lasts; the previous handlers come back after it.
class StopOnSignals {
 public:
  StopOnSignals() {
    stopSignal.store(0);
    interrupt_ = std::signal(SIGINT, requestStop);
    terminate_ = std::signal(SIGTERM, requestStop);
  }
  ~StopOnSignals() {
    std::signal(SIGINT, interrupt_);
    std::signal(SIGTERM, terminate_);
  }
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

 private:
  void (*interrupt_)(int);
  void (*terminate_)(int);
};

}  // namespace aeroloads
