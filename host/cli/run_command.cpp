// sfhost run: reads a scenario, runs it through the run library and prints what the run did.
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "commands.h"
#include "host_error.h"
#include "number_text.h"
#include "run_scenario.h"
#include "scenario.h"

namespace aeroloads {

namespace {

using Clock = std::chrono::steady_clock;

/// The default scenario: in the source tree this sfhost was built from, else beside the program.
std::filesystem::path defaultScenario() {
  const std::filesystem::path name = std::filesystem::path("scenarios") / "nominal-flight.json";
  const std::filesystem::path inSource = std::filesystem::path(AEROLOADS_SOURCE_DIR) / name;
  std::error_code ec;
  if (std::filesystem::is_regular_file(inSource, ec)) return inSource;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    for (const auto& dir : {program.parent_path(), program.parent_path().parent_path()}) {
      if (std::filesystem::is_regular_file(dir / name, ec)) return dir / name;
    }
  }
  throw InputError("no scenario given and no default " + inSource.string());
}

/// A progress line on the terminal, once a run has taken more than a second.
class Progress {
 public:
  explicit Progress(bool enabled)
      : enabled_(enabled && isatty(STDERR_FILENO) != 0), began_(Clock::now()), last_(began_) {}
  ~Progress() { clear(); }

  void update(const RunProgress& p) {
    if (!enabled_) return;
    const auto now = Clock::now();
    if (now - began_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200)) {
      return;
    }
    last_ = now;
    shown_ = true;
    std::fprintf(stderr, "\r\033[Ksfhost run: t = %.2f s of %.2f (%3.0f%%), %ld major steps, "
                 "%zu zero crossings", p.time, p.stop, 100.0 * (p.time - p.start) /
                 (p.stop - p.start), p.majorSteps, p.zeroCrossings);
    std::fflush(stderr);
  }
  void clear() {
    if (shown_) std::fprintf(stderr, "\r\033[K");
    shown_ = false;
  }

 private:
  bool enabled_;
  bool shown_ = false;
  Clock::time_point began_, last_;
};

}  // namespace

int runScenarioCommand(const RunArgs& args, const std::filesystem::path& pluginDir) {
  const std::filesystem::path file =
      args.scenario.empty() ? defaultScenario() : std::filesystem::path(args.scenario);
  const Scenario scenario = readScenario(file);

  RunOptions options;
  options.pluginDir = pluginDir;
  options.outputDir = args.outputDir;
  Progress progress(!args.quiet);
  options.onProgress = [&](const RunProgress& p) { progress.update(p); };
  const RunResult result = runScenario(scenario, options);
  progress.clear();

  const double wall = result.wallSeconds;
  std::printf("%s: %s to %s s, %ld major steps, %ld minor evaluations, %zu zero crossings "
              "located, %.3f s wall (%.0f simulated s per wall s)\n",
              scenario.name.c_str(), formatDecimal(scenario.start).c_str(),
              formatDecimal(scenario.stop).c_str(), result.statistics.majorSteps,
              result.statistics.minorEvaluations, result.events.size(), wall,
              wall > 0.0 ? (scenario.stop - scenario.start) / wall : 0.0);
  std::string written;
  for (const std::string& name : result.files) written += " " + name;
  std::printf("results in %s:%s\n", result.directory.string().c_str(), written.c_str());
  return 0;
}

}  // namespace aeroloads
