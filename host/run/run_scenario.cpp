#include "run_scenario.h"

#include <chrono>
#include <csignal>

#include "diagram.h"
#include "number_text.h"
#include "result_files.h"
#include "signals_json.h"
#include "state_solver.h"

namespace aeroloads {

namespace {

const char* signalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "a signal";
  }
}

/// The integrator's settings fit only a diagram that has an integrator: one without continuous
/// states refuses them rather than let a setting pass that changes nothing.
void checkSolverKeys(const Scenario& scenario, const Diagram& diagram) {
  if (diagram.numStates() == 0 && !scenario.solver.integratorKeys.empty()) {
    throw InputError(scenarioError(scenario, scenario.solver.integratorKeys.front(),
                                   "applies to a diagram with continuous states (an integrator, "
                                   "a rigid body); this one has none"));
  }
  if (diagram.numStates() > 0 && !canIntegrateStates()) {
    throw InputError(scenarioError(scenario, "instances",
                                   "the diagram has continuous states, and this build has no "
                                   "integrator for them (SUNDIALS)"));
  }
}

}  // namespace

std::filesystem::path resultsDirectory(const Scenario& scenario, const RunOptions& options) {
  if (!options.outputDir.empty()) return options.outputDir;
  if (!scenario.output.directory.empty()) return scenario.output.directory;
  return std::filesystem::path("results") / scenario.name;
}

RunResult runScenario(const Scenario& scenario, const RunOptions& options) {
  using Clock = std::chrono::steady_clock;
  const auto began = Clock::now();
  RunResult result;
  auto diagram = Diagram::build(scenario, options.pluginDir);
  checkSolverKeys(scenario, *diagram);
  if (options.writeFiles) {
    result.directory = resultsDirectory(scenario, options);
    std::error_code ec;
    std::filesystem::create_directories(result.directory, ec);
    if (ec) {
      throw InputError("cannot make the results directory " + result.directory.string() + ": " +
                       ec.message());
    }
  }

  double reached = scenario.start;
  const auto checkStop = [&] {
    const int signal = options.stopSignal != nullptr ? options.stopSignal->load() : 0;
    if (signal != 0) {
      throw RunInterrupted(signal, std::string("interrupted by ") + signalName(signal) +
                                       " at t = " + formatDecimal(reached) + " s");
    }
  };

  // From here on the results are the new run's: the earlier ones go, and a failure leaves
  // failed-run.txt in their place.
  std::unique_ptr<ResultFiles> files;
  bool started = false;
  long steps = 0;
  result.blockEvents = diagram->eventTimes();
  std::vector<double> eventTimes;
  for (const Diagram::EventTime& e : result.blockEvents) eventTimes.push_back(e.time);
  const SolverSettings solver = withEventTimes(scenario.solver, eventTimes);
  try {
    if (options.writeFiles) {
      // A major step at least every maxStep.
      const double leastRows = (scenario.stop - scenario.start) / scenario.solver.maxStep;
      files = std::make_unique<ResultFiles>(result.directory, diagram->logged(), scenario.output,
                                            leastRows);
    }
    if (options.sink != nullptr) options.sink->begin(diagram->logged());
    started = true;
    diagram->start();
    result.statistics = simulate(
        *diagram, solver, scenario.start, scenario.stop, scenario.output.interval,
        [&](double t, RowKind kind) {
          reached = t;
          if (files) files->appendRow(t, kind);
          if (options.sink != nullptr) options.sink->row(t, kind);
          if (kind != RowKind::Major) return;
          ++steps;
          checkStop();
          if (options.onProgress) {
            options.onProgress({t, scenario.start, scenario.stop, steps, result.events.size()});
          }
        },
        result.events);
    started = false;
    diagram->terminate();
    result.extrapolations = extrapolationsOf(*diagram);
    if (options.strict && !result.extrapolations.empty()) {
      std::string message = "tables looked up outside their data (a strict run fails on it):";
      for (const std::string& line : extrapolationLines(result.extrapolations)) {
        message += "\n  " + line;
      }
      throw HostError(message);
    }
    if (files) {
      const std::vector<TextResult> texts = {
          {"extrapolation.csv", extrapolationCsv(result.extrapolations)},
          {"signals.json", signalsJson(scenario, diagram->logged(), result.blockEvents)}};
      result.files = files->commit(result.events, scenario.description, texts, checkStop);
    }
  } catch (const std::exception& e) {
    if (started) diagram->terminate();
    files.reset();  // its .partial files go before the failure is recorded
    if (options.writeFiles) {
      writeFailedRun(result.directory, e.what(), reached, steps, result.events);
    }
    throw;
  }
  result.wallSeconds = std::chrono::duration<double>(Clock::now() - began).count();
  return result;
}

}  // namespace aeroloads
