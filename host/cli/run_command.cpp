// sfhost run: simulates the blocks of a scenario over its time span and writes the logged
// signals (CSV and MAT) and the located zero crossings into a results directory.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>

#include "commands.h"
#include "diagram.h"
#include "host_error.h"
#include "number_text.h"
#include "result_files.h"
#include "run_record.h"
#include "scenario.h"
#include "solver.h"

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
  Progress(double start, double stop, bool enabled)
      : start_(start), stop_(stop), enabled_(enabled && isatty(STDERR_FILENO) != 0),
        began_(Clock::now()), last_(began_) {}
  ~Progress() { clear(); }

  void update(double t, long steps, size_t crossings) {
    if (!enabled_) return;
    const auto now = Clock::now();
    if (now - began_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200)) {
      return;
    }
    last_ = now;
    shown_ = true;
    std::fprintf(stderr, "\r\033[Ksfhost run: t = %.2f s of %.2f (%3.0f%%), %ld major steps, %zu "
                 "zero crossings", t, stop_, 100.0 * (t - start_) / (stop_ - start_), steps,
                 crossings);
    std::fflush(stderr);
  }
  void clear() {
    if (shown_) std::fprintf(stderr, "\r\033[K");
    shown_ = false;
  }

 private:
  double start_, stop_;
  bool enabled_;
  bool shown_ = false;
  Clock::time_point began_, last_;
};

}  // namespace

int runRun(const RunArgs& args, const std::filesystem::path& pluginDir) {
  const std::filesystem::path file =
      args.scenario.empty() ? defaultScenario() : std::filesystem::path(args.scenario);
  const Scenario scenario = readScenario(file);
  std::filesystem::path directory = std::filesystem::path("results") / scenario.name;
  if (!scenario.output.directory.empty()) directory = scenario.output.directory;
  if (!args.outputDir.empty()) directory = args.outputDir;

  auto diagram = Diagram::build(scenario, pluginDir);
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);
  if (ec) throw InputError("cannot make the results directory " + directory.string());

  // The results of an earlier run go first: a run that fails leaves no result at all, never one
  // that belongs to another run.
  for (const char* name : {"outputs.csv", "outputs.mat", "zero-crossings.csv"}) {
    std::filesystem::remove(directory / name, ec);
  }

  std::optional<CsvLog> csv;
  if (scenario.output.csv) csv.emplace(directory / "outputs.csv", diagram->logged());
  RunRecord record(diagram->logged());
  std::vector<ZeroCrossingEvent> events;
  Progress progress(scenario.start, scenario.stop, !args.quiet);
  long steps = 0;

  const auto began = Clock::now();
  RunStatistics stats;
  try {
    diagram->start();
    stats = simulate(*diagram, scenario.solver, scenario.start, scenario.stop,
                     [&](double t) {
                       ++steps;
                       if (csv) csv->appendRow(t);
                       if (scenario.output.mat) record.append(t);
                       progress.update(t, steps, events.size());
                     },
                     events);
  } catch (const HostError&) {
    progress.clear();
    diagram->terminate();
    throw;
  }
  diagram->terminate();
  const double wall = std::chrono::duration<double>(Clock::now() - began).count();
  progress.clear();

  std::string written;
  if (csv) {
    csv->commit();
    written += " outputs.csv";
  }
  if (scenario.output.mat) {
    writeMatFile(directory / "outputs.mat", record, events, scenario.description);
    written += " outputs.mat";
  }
  writeEventsCsv(directory / "zero-crossings.csv", events);
  written += " zero-crossings.csv";

  std::printf("%s: %s to %s s, %ld major steps, %ld minor evaluations, %zu zero crossings "
              "located, %.3f s wall (%.0f simulated s per wall s)\n",
              scenario.name.c_str(), formatDecimal(scenario.start).c_str(),
              formatDecimal(scenario.stop).c_str(), stats.majorSteps, stats.minorEvaluations,
              events.size(), wall, wall > 0.0 ? (scenario.stop - scenario.start) / wall : 0.0);
  std::printf("results in %s:%s\n", directory.string().c_str(), written.c_str());
  return 0;
}

}  // namespace aeroloads
