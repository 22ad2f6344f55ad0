#include "worker_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "case_runner.h"
#include "draws.h"
#include "host_error.h"

namespace aeroloads {

namespace {

constexpr int64_t kIdle = INT64_MIN;

bool writeAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool readAll(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

/// The worker's life: a case number in, its record (length, bytes) out, until the pipe closes.
[[noreturn]] void workerMain(const Campaign& campaign, int in, int out) {
  // An interrupt (the terminal's, or a batch scheduler's SIGTERM to the job's processes) stops
  // the coordinator handing out cases, not the case in flight; the worker ends when its pipe
  // closes, or with the coordinator.
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGTERM, SIG_IGN);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  int64_t c;
  while (readAll(in, &c, sizeof c)) {
    const CaseResult result = c < 0 ? runNominal(campaign) : runCase(campaign, c);
    const std::string bytes = encodeCaseResult(result);
    const uint64_t length = bytes.size();
    if (!writeAll(out, &length, sizeof length) || !writeAll(out, bytes.data(), bytes.size())) {
      break;
    }
  }
  ::_exit(0);  // nothing of the coordinator's (files, buffers) is flushed or closed from here
}

struct Worker {
  pid_t pid = -1;
  int toWorker = -1;
  int fromWorker = -1;
  int64_t busy = kIdle;
  std::string buffer;
};

class Pool {
 public:
  Pool(const Campaign& campaign, const std::function<void(const CaseResult&)>& done)
      : campaign_(campaign), done_(done) {}
  ~Pool() {
    for (Worker& w : workers_) retire(w);
  }

  void spawn() {
    int down[2], up[2];
    if (::pipe(down) != 0) throw HostError(std::string("cannot make a pipe: ") + strerror(errno));
    if (::pipe(up) != 0) {
      ::close(down[0]);
      ::close(down[1]);
      throw HostError(std::string("cannot make a pipe: ") + strerror(errno));
    }
    const pid_t pid = ::fork();
    if (pid < 0) throw HostError(std::string("cannot start a worker: ") + strerror(errno));
    if (pid == 0) {
      // Only its own ends stay open, so that each worker sees its pipe close.
      for (const Worker& w : workers_) {
        ::close(w.toWorker);
        ::close(w.fromWorker);
      }
      ::close(down[1]);
      ::close(up[0]);
      workerMain(campaign_, down[0], up[1]);
    }
    ::close(down[0]);
    ::close(up[1]);
    Worker w;
    w.pid = pid;
    w.toWorker = down[1];
    w.fromWorker = up[0];
    workers_.push_back(std::move(w));
  }

  std::vector<Worker>& workers() { return workers_; }

  bool assign(Worker& w, int64_t c) {
    w.busy = c;
    return writeAll(w.toWorker, &c, sizeof c);
  }

  /// Reads what the worker has sent; delivers a whole record. False when the worker is gone.
  bool receive(Worker& w) {
    char chunk[65536];
    const ssize_t n = ::read(w.fromWorker, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) return false;
    w.buffer.append(chunk, static_cast<size_t>(n));
    while (w.buffer.size() >= 8) {
      uint64_t length;
      std::memcpy(&length, w.buffer.data(), 8);
      if (w.buffer.size() - 8 < length) break;
      CaseResult result = decodeCaseResult(std::string_view(w.buffer).substr(8, length));
      w.buffer.erase(0, 8 + length);
      w.busy = kIdle;
      done_(result);
    }
    return true;
  }

  /// A worker that ended: its case, if it had one, comes back failed with the reason.
  void lost(Worker& w) {
    int status = 0;
    ::close(w.toWorker);
    ::close(w.fromWorker);
    w.toWorker = w.fromWorker = -1;
    if (w.pid > 0) ::waitpid(w.pid, &status, 0);
    w.pid = -1;
    if (w.busy == kIdle) return;
    CaseResult failed;
    failed.caseNumber = w.busy;
    if (w.busy >= 0) failed.parameters = drawCase(campaign_, w.busy);
    failed.peaks.assign(campaign_.peaks.size(), {std::nan(""), std::nan("")});
    failed.message = WIFSIGNALED(status)
                         ? "the worker process running this case was ended by signal " +
                               std::to_string(WTERMSIG(status)) + " (" +
                               strsignal(WTERMSIG(status)) + ")"
                         : "the worker process running this case ended (exit status " +
                               std::to_string(WEXITSTATUS(status)) + ")";
    w.busy = kIdle;
    done_(failed);
  }

  void retire(Worker& w) {
    if (w.toWorker >= 0) ::close(w.toWorker);
    if (w.fromWorker >= 0) ::close(w.fromWorker);
    w.toWorker = w.fromWorker = -1;
    if (w.pid > 0) ::waitpid(w.pid, nullptr, 0);
    w.pid = -1;
  }

 private:
  const Campaign& campaign_;
  const std::function<void(const CaseResult&)>& done_;
  std::vector<Worker> workers_;
};

/// SIGPIPE off while the pool runs: a worker that died makes a write fail, not the coordinator.
class IgnorePipeSignal {
 public:
  IgnorePipeSignal() { old_ = ::signal(SIGPIPE, SIG_IGN); }
  ~IgnorePipeSignal() { ::signal(SIGPIPE, old_); }

 private:
  void (*old_)(int);
};

}  // namespace

int availableProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

void WorkerPool::run(const Campaign& campaign, std::deque<int64_t> cases, int workers,
                     const std::function<void(const CaseResult&)>& done,
                     const std::function<bool()>& stop) {
  IgnorePipeSignal ignore;
  Pool pool(campaign, done);
  const size_t count = std::min<size_t>(static_cast<size_t>(std::max(1, workers)), cases.size());
  for (size_t i = 0; i < count; ++i) pool.spawn();
  bool stopping = false;
  std::function<void(Worker&)> next = [&](Worker& w) {
    while (!stopping && !cases.empty()) {
      const int64_t c = cases.front();
      cases.pop_front();
      if (pool.assign(w, c)) return;
      pool.lost(w);  // it died before it took the case: the case comes back failed
      pool.spawn();
      next(pool.workers().back());
      return;
    }
    pool.retire(w);
  };
  for (Worker& w : pool.workers()) next(w);

  while (true) {
    std::vector<pollfd> fds;
    std::vector<size_t> which;
    for (size_t i = 0; i < pool.workers().size(); ++i) {
      if (pool.workers()[i].fromWorker >= 0) {
        fds.push_back({pool.workers()[i].fromWorker, POLLIN, 0});
        which.push_back(i);
      }
    }
    if (fds.empty()) break;
    const int ready = ::poll(fds.data(), fds.size(), 200);
    if (ready < 0 && errno != EINTR) throw HostError(std::string("poll: ") + strerror(errno));
    if (!stopping && stop && stop()) stopping = true;
    if (ready <= 0) continue;
    for (size_t k = 0; k < fds.size(); ++k) {
      if (fds[k].revents == 0) continue;
      // A worker may be added (and the vector moved) below: find it by index each time.
      const size_t i = which[k];
      if (!pool.receive(pool.workers()[i])) {
        pool.lost(pool.workers()[i]);
        if (!stopping && !cases.empty()) {
          pool.spawn();
          next(pool.workers().back());
        }
        continue;
      }
      if (pool.workers()[i].busy == kIdle) {
        if (!stopping && stop && stop()) stopping = true;
        next(pool.workers()[i]);
      }
    }
  }
}

}  // namespace aeroloads
