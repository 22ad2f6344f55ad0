// Ports known by name: the nominal flight wired by port and element names runs bit for bit as
// wired by numbers; without hit times the solver still steps onto the blocks' configuration
// changes; a flight outside the tables' data is reported (and fails a strict run), its outputs
// untouched.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "scenario_files.h"

namespace aeroloads::testing {
namespace {

using Json = nlohmann::ordered_json;

std::string fileText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

Json nominalFlight() {
  return Json::parse(
      fileText(std::filesystem::path(AEROLOADS_SOURCE_DIR) / "scenarios" / "nominal-flight.json"));
}

/// The scenario with every "OWNER.yN" and "OWNER.yN[K]" reference of an instance's output
/// rewritten by name: "OWNER.PORT", "OWNER.PORT.ELEMENT" or "OWNER.PORT[K]".
std::string wiredByNames(Json scenario) {
  std::map<std::string, std::unique_ptr<BlockInstance>> blocks;
  for (const auto& [name, instance] : scenario["instances"].items()) {
    // Library blocks are wired by name already; their numbers are the library's business.
    if (instance.contains("plugin")) {
      blocks[name] = startedBlock(instance["plugin"].get<std::string>());
    }
  }
  const std::regex numbered(R"(([A-Za-z][A-Za-z0-9_]*)\.y([0-9]+)(\[([0-9]+)\])?)");
  std::function<void(Json&)> rename = [&](Json& j) {
    if (j.is_array() || j.is_object()) {
      for (auto& child : j) rename(child);
      return;
    }
    std::smatch m;
    const std::string text = j.is_string() ? j.get<std::string>() : "";
    if (!std::regex_match(text, m, numbered) || blocks.count(m[1]) == 0) return;
    const BlockInstance& block = *blocks[m[1]];
    const int port = std::stoi(m[2]);
    const PortDescription* d = block.outputDescription(port);
    std::string named = std::string(m[1]) + "." + d->name;
    if (m[4].matched) {
      const int element = std::stoi(m[4]);
      named += d->elementNames != nullptr ? std::string(".") + d->elementNames[element]
                                          : "[" + std::to_string(element) + "]";
    }
    j = named;
  };
  rename(scenario["instances"]);
  rename(scenario["log"]);
  rename(scenario["bodyLoads"]);
  return scenario.dump(2);
}

TEST(PortNames, NominalFlightWiredByNamesEqualsWiredByNumbers) {
  ScenarioFiles files;
  const std::filesystem::path source = std::filesystem::path(AEROLOADS_SOURCE_DIR) / "scenarios";
  std::filesystem::copy_file(source / "nominal-flight-trajectory.csv",
                             files.path("nominal-flight-trajectory.csv"));
  const std::string byNames = wiredByNames(nominalFlight());
  ASSERT_EQ(byNames.find(".y1"), std::string::npos) << "every output reference renamed";
  EXPECT_NE(byNames.find("\"aero.force\""), std::string::npos);
  files.write("numbers.json", nominalFlight().dump(2));
  files.write("names.json", byNames);

  const auto numbers = runSfhost({"run", files.path("numbers.json").string(), "--output",
                                  files.path("by-numbers").string(), "--quiet"});
  const auto names = runSfhost({"run", files.path("names.json").string(), "--output",
                                files.path("by-names").string(), "--quiet"});
  ASSERT_EQ(numbers.exitCode, 0) << numbers.err;
  ASSERT_EQ(names.exitCode, 0) << names.err;
  for (const char* result : {"outputs.csv", "zero-crossings.csv", "extrapolation.csv"}) {
    const std::string a = fileText(files.path("by-numbers") / result);
    EXPECT_FALSE(a.empty()) << result;
    EXPECT_TRUE(a == fileText(files.path("by-names") / result)) << result << " differs";
  }
}

TEST(PortNames, WithoutHitTimesTheSolverStepsOntoTheConfigurationChanges) {
  ScenarioFiles files;
  std::filesystem::copy_file(
      std::filesystem::path(AEROLOADS_SOURCE_DIR) / "scenarios" / "nominal-flight-trajectory.csv",
      files.path("nominal-flight-trajectory.csv"));
  Json scenario = nominalFlight();
  scenario["solver"].erase("hitTimes");
  files.write("s.json", scenario.dump(2));
  const ProcessResult r = files.run("s.json");
  ASSERT_EQ(r.exitCode, 0) << r.err;

  // The schedule's own times: 69.22 and 133.77999999999997 as stored.
  const double changes[] = {69.22, 133.77999999999997};
  const auto outputs = files.readCsv("outputs.csv");
  const int kind = outputs.column("row");
  std::set<double> majorTimes;
  for (const auto& row : outputs.rows) {
    if (row[kind] == "0") majorTimes.insert(std::strtod(row[0].c_str(), nullptr));
  }
  for (double t : changes) EXPECT_EQ(majorTimes.count(t), 1u) << "a major step at " << t;

  const Json signals = Json::parse(fileText(files.results() / "signals.json"));
  ASSERT_EQ(signals["events"].size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(signals["events"][i]["time"].get<double>(), changes[i]);
    EXPECT_EQ(signals["events"][i]["what"], "configuration change");
  }
}

struct OutsideCase {
  const char* name;
  double mach;
  double angleOfAttack;        // radians
  std::set<std::string> axes;  // of the lumped block, reported outside their data
  double highest;              // of the first of them
};
const OutsideCase kOutside[] = {
    {"Mach12", 12.0, 0.05, {"mach"}, 12.0},
    {"ThirtyDegrees",
     2.0,
     0.5235987755982988,
     {"angleOfAttack", "totalAngleOfAttack"},
     0.5235987755982988 * 57.29577951308232},
    {"InsideTheData", 2.0, 0.05, {}, 0.0},
};

std::string lumpedScenario(const OutsideCase& c) {
  char inputs[160];
  std::snprintf(inputs, sizeof inputs, "[1.2, 600.0, %.17g, %.17g, 0.0, 0.0, 0.0, 0.0]", c.mach,
                c.angleOfAttack);
  return std::string(R"({"time": {"start": 0, "stop": 1}, "solver": {"maxStep": 0.5},
    "instances": {"aero": {"plugin": "lumped_sf", "inputs": )") +
         inputs + "}}}";
}

class OutsideTheData : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(OutsideTheData, IsReportedPerAxisAndFailsAStrictRun) {
  const OutsideCase& c = GetParam();
  ScenarioFiles files;
  files.write("s.json", lumpedScenario(c));
  const ProcessResult r = files.run("s.json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto table = files.readCsv("extrapolation.csv");
  EXPECT_EQ(table.header, (std::vector<std::string>{"instance", "plugin", "axis", "unit", "dataLow",
                                                    "dataHigh", "evaluations", "firstTime",
                                                    "lastTime", "lowest", "highest"}));
  std::set<std::string> axes;
  for (const auto& row : table.rows) {
    axes.insert(row[2]);
    EXPECT_EQ(row[0], "aero");
    EXPECT_EQ(row[6], "3") << "the three major steps, 0, 0.5 and 1 s";
    EXPECT_EQ(row[7], "0.0");
    EXPECT_EQ(row[8], "1.0");
  }
  EXPECT_EQ(axes, c.axes);
  if (c.axes.empty()) {
    EXPECT_NE(r.out.find("no table looked up outside its data"), std::string::npos) << r.out;
    return;
  }
  EXPECT_EQ(std::strtod(table.rows[0][10].c_str(), nullptr), c.highest);
  EXPECT_NE(r.out.find("aero (lumped_sf) " + table.rows[0][2] + ": 3 evaluations outside"),
            std::string::npos)
      << r.out;

  const ProcessResult strict = runSfhost({"run", files.path("s.json").string(), "--output",
                                          files.path("strict").string(), "--quiet", "--strict"});
  EXPECT_EQ(strict.exitCode, 1);
  EXPECT_NE(strict.err.find("outside their data"), std::string::npos) << strict.err;
  EXPECT_FALSE(std::filesystem::exists(files.path("strict") / "outputs.csv"));
}

INSTANTIATE_TEST_SUITE_P(Cases, OutsideTheData, ::testing::ValuesIn(kOutside),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace aeroloads::testing
