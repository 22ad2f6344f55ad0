// sfhost campaign: runs a dispersion campaign through the run library and prints what it found;
// with --merge, gathers slices run apart into one results file.
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <regex>

#include "commands.h"
#include "host_error.h"
#include "number_text.h"
#include "run_campaign.h"

namespace aeroloads {

namespace {

// The signal that stopped the campaign (SIGINT from the terminal, SIGTERM from a batch scheduler
// at the end of a job's time), 0 while none has.
volatile std::sig_atomic_t interrupted = 0;
void onInterrupt(int signal) { interrupted = signal; }

/// SIGINT and SIGTERM stop the handing out of cases while installed; the previous handlers come
/// back at the end of the scope.
class StopOnSignals {
 public:
  StopOnSignals() {
    interrupted = 0;
    previousInt_ = std::signal(SIGINT, onInterrupt);
    previousTerm_ = std::signal(SIGTERM, onInterrupt);
  }
  ~StopOnSignals() {
    std::signal(SIGINT, previousInt_);
    std::signal(SIGTERM, previousTerm_);
  }

 private:
  void (*previousInt_)(int);
  void (*previousTerm_)(int);
};

/// "A:B" as cases A to B - 1.
void parseCases(const std::string& text, CampaignOptions& options) {
  static const std::regex form("([0-9]{1,15}):([0-9]{1,15})");
  std::smatch m;
  if (!std::regex_match(text, m, form)) {
    throw InputError("--cases " + text + ": expected A:B, the cases A to B - 1 (0-based)");
  }
  options.first = std::stoll(m[1]);
  options.last = std::stoll(m[2]);
}

/// A progress bar on the terminal: cases done, rate, time left.
class ProgressBar {
 public:
  explicit ProgressBar(bool enabled) : enabled_(enabled && isatty(STDERR_FILENO) != 0) {}
  ~ProgressBar() { clear(); }

  void update(const CampaignProgress& p) {
    if (!enabled_) return;
    constexpr int kWidth = 30;
    const double fraction = p.total > 0 ? static_cast<double>(p.done) / p.total : 1.0;
    const int filled = static_cast<int>(fraction * kWidth);
    const double rate = p.elapsed > 0.0 ? p.done / p.elapsed : 0.0;
    const double left = rate > 0.0 ? (p.total - p.done) / rate : 0.0;
    std::fprintf(stderr,
                 "\r\033[Ksfhost campaign [%.*s%*s] %lld/%lld cases, %lld failed, "
                 "%.1f cases/s, %.0f s left",
                 filled, "##############################", kWidth - filled, "",
                 static_cast<long long>(p.done), static_cast<long long>(p.total),
                 static_cast<long long>(p.failed), rate, left);
    std::fflush(stderr);
    shown_ = true;
  }
  void clear() {
    if (shown_) std::fprintf(stderr, "\r\033[K");
    shown_ = false;
  }

 private:
  bool enabled_;
  bool shown_ = false;
};

/// Seven significant digits for the table; the results file keeps every bit.
std::string number(double x) {
  if (std::isnan(x)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.7g", x);
  return text;
}

void printSummary(const CampaignRunResult& result) {
  const CampaignSummary& s = result.summary;
  std::printf("%lld cases stored, %lld failed\n", static_cast<long long>(s.stored),
              static_cast<long long>(s.failed));
  std::printf("%-48s %7s %22s %22s %22s\n", "peak", "cases", "mean", "standard deviation",
              "bound 99.73%/90%");
  for (const PeakSummary& p : s.peaks) {
    const PeakStatistics& st = p.statistics;
    const std::string bound =
        st.haveBound ? number(st.bound) : "needs " + std::to_string(st.casesNeeded) + " cases";
    std::printf("%-48s %7lld %22s %22s %22s\n", p.name.c_str(), static_cast<long long>(st.count),
                number(st.mean).c_str(), number(st.standardDeviation).c_str(), bound.c_str());
  }
  std::printf("results in %s\n", result.file.string().c_str());
}

int merge(const Campaign& campaign, const CampaignArgs& args) {
  if (args.outputDir.empty()) throw InputError("--merge needs --output DIR, where the whole goes");
  if (!args.cases.empty()) throw InputError("--merge takes no --cases: it gathers what is stored");
  std::vector<std::filesystem::path> dirs(args.merge.begin(), args.merge.end());
  const CampaignRunResult result = mergeCampaign(campaign, dirs, args.outputDir);
  std::printf("%s: %lld cases merged (%lld failed), %lld already there or repeated\n",
              campaign.name.c_str(), static_cast<long long>(result.ran),
              static_cast<long long>(result.failed), static_cast<long long>(result.skipped));
  printSummary(result);
  return 0;
}

}  // namespace

int runCampaignCommand(const CampaignArgs& args, const std::filesystem::path& pluginDir) {
  const Campaign campaign = readCampaign(args.file, pluginDir);
  if (!args.merge.empty()) return merge(campaign, args);
  CampaignOptions options;
  options.outputDir = args.outputDir;
  options.workers = args.workers;
  if (!args.cases.empty()) parseCases(args.cases, options);
  ProgressBar bar(!args.quiet);
  options.onProgress = [&](const CampaignProgress& p) { bar.update(p); };
  options.stop = [] { return interrupted != 0; };
  CampaignRunResult result;
  {
    const StopOnSignals stopOnSignals;
    result = runCampaign(campaign, options);
  }
  bar.clear();

  const double rate = result.wallSeconds > 0.0 ? result.ran / result.wallSeconds : 0.0;
  std::printf(
      "%s: %lld cases run (%lld failed), %lld stored before, %.3f s wall "
      "(%.1f cases per s)\n",
      campaign.name.c_str(), static_cast<long long>(result.ran),
      static_cast<long long>(result.failed), static_cast<long long>(result.skipped),
      result.wallSeconds, rate);
  if (result.interrupted) {
    std::printf(
        "interrupted: the finished cases are stored in %s; the same command again runs "
        "the rest\n",
        result.journal.string().c_str());
    return 128 + (interrupted != 0 ? interrupted : SIGINT);
  }
  printSummary(result);
  return 0;
}

}  // namespace aeroloads
