// The campaign reader on any text, beside a small scenario of library blocks: a checked campaign
// or an InputError, nothing else. A campaign that is taken runs its nominal flight and case 0,
// and their records must fit it as the journal's check says: what a case gives and what a stored
// case may hold are one thing.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "campaign.h"
#include "case_check.h"
#include "case_runner.h"
#include "fuzz_input.h"
#include "host_error.h"

namespace {

using namespace aeroloads;

constexpr const char* kScenario = R"({
  "time": {"start": 0, "stop": 2}, "solver": {"maxStep": 0.5},
  "signals": {"traj": {"file": "t.csv"}},
  "instances": {
    "q": {"library": "gain", "parameters": {"gain": 0.6, "unit": "Pa", "inputUnit": "Pa"},
          "inputs": ["traj.speed"]},
    "a": {"library": "gain", "parameters": {"gain": 1}, "inputs": ["traj.alpha"]},
    "k": {"library": "gain", "parameters": {"gain": 2}, "inputs": [1.5]},
    "f": {"library": "product", "parameters": {"width": 3, "inputWidths": [1, 3], "unit": "N"},
          "inputs": ["q.y", [1, 2, 3]]}}
})";

void write(const std::filesystem::path& file, std::string_view text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::filesystem::path directory() {
  const auto d = std::filesystem::temp_directory_path() /
                 ("aeroloads-fuzz-campaign-" + std::to_string(::getpid()));
  std::filesystem::create_directories(d);
  write(d / "s.json", kScenario);
  write(d / "t.csv", "time,speed,alpha\n0,100,0.01\n2,300,0.02\n");
  write(d / "t2.csv", "time,speed,alpha\n0,120,0.0\n1,200,0.03\n2,250,0.01\n");
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path dir = directory();
  const std::filesystem::path file = dir / "campaign.json";
  write(file, fuzz::text(data, size));
  try {
    const Campaign campaign = readCampaign(file);
    if (campaign.cases < 1 || campaign.peaks.size() < 2) std::abort();
    for (const CaseResult& r : {runNominal(campaign), runCase(campaign, 0)}) {
      const std::string problem = caseRecordProblem(campaign, r);
      if (!problem.empty()) {
        std::fprintf(stderr, "a case's own record refused: %s\n", problem.c_str());
        std::abort();
      }
    }
  } catch (const InputError&) {
  }
  return 0;
}
