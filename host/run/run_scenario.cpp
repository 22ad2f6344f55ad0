#include "run_scenario.h"

#include <chrono>
#include <optional>

#include "diagram.h"
#include "host_error.h"
#include "result_files.h"
#include "run_record.h"

namespace aeroloads {

std::filesystem::path resultsDirectory(const Scenario& scenario, const RunOptions& options) {
  if (!options.outputDir.empty()) return options.outputDir;
  if (!scenario.output.directory.empty()) return scenario.output.directory;
  return std::filesystem::path("results") / scenario.name;
}

RunResult runScenario(const Scenario& scenario, const RunOptions& options) {
  using Clock = std::chrono::steady_clock;
  RunResult result;
  result.directory = resultsDirectory(scenario, options);

  auto diagram = Diagram::build(scenario, options.pluginDir);
  std::error_code ec;
  std::filesystem::create_directories(result.directory, ec);
  if (ec) throw InputError("cannot make the results directory " + result.directory.string());

  // The results of an earlier run go first: a run that fails leaves no result at all, never one
  // that belongs to another run.
  for (const char* name : {"outputs.csv", "outputs.mat", "zero-crossings.csv"}) {
    std::filesystem::remove(result.directory / name, ec);
  }

  std::optional<CsvLog> csv;
  if (scenario.output.csv) csv.emplace(result.directory / "outputs.csv", diagram->logged());
  RunRecord record(diagram->logged());
  long steps = 0;

  const auto began = Clock::now();
  try {
    diagram->start();
    result.statistics = simulate(
        *diagram, scenario.solver, scenario.start, scenario.stop,
        [&](double t) {
          ++steps;
          if (csv) csv->appendRow(t);
          if (scenario.output.mat) record.append(t);
          if (options.onProgress) {
            options.onProgress({t, scenario.start, scenario.stop, steps, result.events.size()});
          }
        },
        result.events);
  } catch (const HostError&) {
    diagram->terminate();
    throw;
  }
  diagram->terminate();
  result.wallSeconds = std::chrono::duration<double>(Clock::now() - began).count();

  if (csv) {
    csv->commit();
    result.files.push_back("outputs.csv");
  }
  if (scenario.output.mat) {
    writeMatFile(result.directory / "outputs.mat", record, result.events, scenario.description);
    result.files.push_back("outputs.mat");
  }
  writeEventsCsv(result.directory / "zero-crossings.csv", result.events);
  result.files.push_back("zero-crossings.csv");
  return result;
}

}  // namespace aeroloads
