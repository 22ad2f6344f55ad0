// sfhost campaign: runs a dispersion campaign through the run library and prints what it found;
// with --merge, gathers slices run apart into one results file.
#include <cmath>
#include <csignal>
#include <cstdio>
#include <regex>

#include "commands.h"
#include "host_error.h"
#include "number_text.h"
#include "run_campaign.h"
#include "terminal.h"

namespace aeroloads {

namespace {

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
void showProgress(StatusLine& line, const CampaignProgress& p) {
  constexpr int kWidth = 30;
  const double fraction = p.total > 0 ? static_cast<double>(p.done) / p.total : 1.0;
  const int filled = static_cast<int>(fraction * kWidth);
  const double rate = p.elapsed > 0.0 ? p.done / p.elapsed : 0.0;
  const double left = rate > 0.0 ? (p.total - p.done) / rate : 0.0;
  line.show("sfhost campaign [%.*s%*s] %lld/%lld cases, %lld failed, %.1f cases/s, %.0f s left",
            filled, "##############################", kWidth - filled, "",
            static_cast<long long>(p.done), static_cast<long long>(p.total),
            static_cast<long long>(p.failed), rate, left);
}

/// Seven significant digits for the table; the results file keeps every bit.
std::string number(double x) {
  if (std::isnan(x)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.7g", x);
  return text;
}

/// `chosenBy`: the campaign file, where its output.directory chose the place (it may lead
/// anywhere: an absolute path, "../"), which is then said as a whole path.
void printSummary(const CampaignRunResult& result, const std::filesystem::path& chosenBy = {}) {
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
  std::error_code ec;
  const auto where = std::filesystem::weakly_canonical(std::filesystem::absolute(result.file), ec);
  if (chosenBy.empty() || ec) {
    std::printf("results in %s\n", result.file.string().c_str());
  } else {
    std::printf("results in %s (output.directory of %s)\n", where.string().c_str(),
                chosenBy.string().c_str());
  }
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
  StatusLine bar(!args.quiet);
  options.onProgress = [&](const CampaignProgress& p) { showProgress(bar, p); };
  options.stop = [] { return stopSignal.load() != 0; };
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
    return 128 + (stopSignal.load() != 0 ? stopSignal.load() : SIGINT);
  }
  printSummary(result, args.outputDir.empty() && !campaign.outputDir.empty()
                           ? campaign.file
                           : std::filesystem::path());
  return 0;
}

}  // namespace aeroloads
