// Preloaded into sfhost by the commit tests: kills the process (SIGKILL, no clean-up) just before
// its K-th rename, K from AEROLOADS_KILL_AT_RENAME, so that a test can stop a run at every step
// of moving the earlier results aside and of committing its own.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<long> renames{0};
}  // namespace

extern "C" __attribute__((visibility("default"))) int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  static const long killAt = [] {
    const char* k = std::getenv("AEROLOADS_KILL_AT_RENAME");
    return k != nullptr ? std::atol(k) : 0L;
  }();
  if (++renames == killAt) kill(getpid(), SIGKILL);
  return real(from, to);
}
