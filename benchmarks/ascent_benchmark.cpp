// The closed-loop ascent (scenarios/ascent.json) as a user runs it: a fresh sfhost process per
// iteration, the whole process timed (start, plug-ins loaded, 187.49 s flown, the CSV and MAT
// files written), as simulated seconds per wall second; the same without result files, and with
// BDF, to show where the time goes. And the 1000-case closed-loop campaign
// (scenarios/ascent-campaign.json) on every processor, written to its campaign.h5.
//
//   build-benchmark/bin/ascent_benchmark --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "run_campaign.h"
#include "worker_pool.h"

namespace aeroloads {
namespace {

const std::filesystem::path kScenarios = std::filesystem::path(AEROLOADS_SOURCE_DIR) / "scenarios";
constexpr double kFlightSeconds = 187.49;

std::filesystem::path workDirectory() {
  static const std::filesystem::path dir = [] {
    const auto d = std::filesystem::temp_directory_path() /
                   ("aeroloads-ascent-benchmark-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

/// The ascent with its programme read where it is, these outputs and this method.
std::filesystem::path scenarioFile(const std::string& name, bool files, const char* method) {
  std::ifstream in(kScenarios / "ascent.json");
  nlohmann::ordered_json scenario = nlohmann::ordered_json::parse(in);
  scenario["signals"]["programme"]["file"] = (kScenarios / "ascent-programme.csv").string();
  scenario["solver"]["method"] = method;
  scenario["output"] = {{"csv", files}, {"mat", files}};
  const std::filesystem::path file = workDirectory() / (name + ".json");
  std::ofstream(file) << scenario.dump(2);
  return file;
}

bool runSfhost(const std::filesystem::path& scenario, const std::filesystem::path& results) {
  const std::string program = AEROLOADS_SFHOST_PROGRAM;
  const pid_t pid = fork();
  if (pid == 0) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
    execl(program.c_str(), program.c_str(), "run", scenario.c_str(), "--output", results.c_str(),
          "--quiet", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Ascent(benchmark::State& state, bool files, const char* method) {
  const std::string name = std::string(files ? "csv-and-mat-" : "none-") + method;
  const std::filesystem::path scenario = scenarioFile(name, files, method);
  const std::filesystem::path results = workDirectory() / ("results-" + name);
  for (auto _ : state) {
    const bool ran = runSfhost(scenario, results);
    const bool wrote = std::filesystem::exists(results / "outputs.csv") == files &&
                       std::filesystem::exists(results / "outputs.mat") == files;
    state.PauseTiming();
    std::filesystem::remove_all(results);
    state.ResumeTiming();
    if (!ran || !wrote) {
      state.SkipWithError("the ascent did not run as it should");
      break;
    }
  }
  state.counters["simulated_s_per_wall_s"] = benchmark::Counter(
      kFlightSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void ThousandAscents(benchmark::State& state) {
  const Campaign campaign =
      readCampaign(kScenarios / "ascent-campaign.json", AEROLOADS_BUILD_PLUGIN_DIR);
  const auto dir = workDirectory() / "campaign";
  for (auto _ : state) {
    std::filesystem::remove_all(dir);
    CampaignOptions options;
    options.outputDir = dir;
    options.workers = availableProcessors();
    const CampaignRunResult r = runCampaign(campaign, options);
    if (r.failed != 0) state.SkipWithError("a case failed");
  }
  std::filesystem::remove_all(dir);
  state.counters["workers"] = availableProcessors();
  state.counters["cases/s"] = benchmark::Counter(static_cast<double>(campaign.cases),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace
}  // namespace aeroloads

int main(int argc, char** argv) {
  using aeroloads::Ascent;
  benchmark::RegisterBenchmark("Ascent/CsvAndMat", Ascent, true, "dormandPrince")
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("Ascent/NoOutput", Ascent, false, "dormandPrince")
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("Ascent/CsvAndMatBdf", Ascent, true, "bdf")
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("ThousandAscentsOnEveryProcessor", aeroloads::ThousandAscents)
      ->Unit(benchmark::kSecond)
      ->UseRealTime()
      ->Iterations(1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(aeroloads::workDirectory());
  return 0;
}
