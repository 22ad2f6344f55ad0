// sfhost run: reads a scenario, runs it through the run library and prints what the run did.
#include <chrono>
#include <cstdio>

#include "commands.h"
#include "host_error.h"
#include "number_text.h"
#include "run_scenario.h"
#include "scenario.h"
#include "terminal.h"

namespace aeroloads {

namespace {

using Clock = std::chrono::steady_clock;

/// The default scenario: in the source tree this sfhost was built from, else beside the program.
std::filesystem::path defaultScenario() {
  const std::filesystem::path name = std::filesystem::path("scenarios") / "nominal-flight.json";
  // The source directory is fixed when the program is built, so on another machine it may well not
  // exist; the check below then falls through to the places near the program.
  const std::filesystem::path inSource = std::filesystem::path(AEROLOADS_SOURCE_DIR) / name;
  std::error_code ec;
  if (std::filesystem::is_regular_file(inSource, ec)) return inSource;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // Looks beside the program first, then one level up: for PREFIX/bin/sfhost that is
    // PREFIX/bin/scenarios and then PREFIX/scenarios.
    for (const auto& dir : {program.parent_path(), program.parent_path().parent_path()}) {
      if (std::filesystem::is_regular_file(dir / name, ec)) return dir / name;
    }
  }
  // An InputError, so the command ends with exit status 2. Only the source path is named, not the
  // places tried near the program.
  throw InputError("no scenario given and no default " + inSource.string());
}

/// The run's progress on the terminal, once it has taken more than a second.
class Progress {
 public:
  explicit Progress(bool enabled) : line_(enabled), began_(Clock::now()), last_(began_) {}

  void update(const RunProgress& p) {
    if (!line_.enabled()) return;
    const auto now = Clock::now();
    // Both limits must have passed. With updates at 0.5, 1.0, 1.1 and 1.2 s the line is drawn at
    // 1.0 and 1.2: last_ starts equal to began_, so the first drawing waits only for the full
    // second.
    if (now - began_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200)) {
      return;
    }
    last_ = now;
    // The percentage is the share of the time span, not of the stop time: from 10 to 60 s, t = 35
    // gives 100 * 25 / 50 = 50%.
    line_.show("sfhost run: t = %.2f s of %.2f (%3.0f%%), %ld major steps, %zu zero crossings",
               p.time, p.stop, 100.0 * (p.time - p.start) / (p.stop - p.start), p.majorSteps,
               p.zeroCrossings);
  }
  void clear() { line_.clear(); }

 private:
  StatusLine line_;
  // The order matters: members are initialised as declared, and last_ is copied from began_.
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
  options.strict = args.strict;
  Progress progress(!args.quiet);
  options.onProgress = [&](const RunProgress& p) { progress.update(p); };
  options.stopSignal = &stopSignal;
  RunResult result;
  try {
    StopOnSignals stopOnSignals;
    result = runScenario(scenario, options);
  } catch (const RunInterrupted& e) {
    // The shells' convention: 128 plus the signal's number (130 for SIGINT, 143 for SIGTERM).
    progress.clear();
    std::fprintf(stderr, "sfhost run: %s; no results kept (%s says so)\n", e.what(),
                 (resultsDirectory(scenario, options) / "failed-run.txt").string().c_str());
    return 128 + e.signal();
  }
  progress.clear();

  const double wall = result.wallSeconds;
  std::printf(
      "%s: %s to %s s, %ld major steps, %ld minor evaluations, %zu zero crossings "
      "located, %.3f s wall (%.0f simulated s per wall s)\n",
      scenario.name.c_str(), formatDecimal(scenario.start).c_str(),
      formatDecimal(scenario.stop).c_str(), result.statistics.majorSteps,
      result.statistics.minorEvaluations, result.events.size(), wall,
      wall > 0.0 ? (scenario.stop - scenario.start) / wall : 0.0);
  if (result.extrapolations.empty()) {
    std::printf("no table looked up outside its data\n");
  } else {
    std::printf("tables looked up outside their data (extrapolated; counted in major steps):\n");
    for (const std::string& line : extrapolationLines(result.extrapolations)) {
      std::printf("  %s\n", line.c_str());
    }
  }
  std::string written;
  for (const std::string& name : result.files) written += " " + name;
  if (args.outputDir.empty() && !scenario.output.directory.empty()) {
    // The scenario chose the place, and may lead anywhere (an absolute path, "../"): say where
    // the results went as a whole path, "..", "." and links resolved.
    std::error_code ec;
    const auto where =
        std::filesystem::weakly_canonical(std::filesystem::absolute(result.directory), ec);
    std::printf("results in %s (output.directory of %s):%s\n",
                (ec ? result.directory : where).string().c_str(), file.string().c_str(),
                written.c_str());
  } else {
    std::printf("results in %s:%s\n", result.directory.string().c_str(), written.c_str());
  }
  return 0;
}

}  // namespace aeroloads
