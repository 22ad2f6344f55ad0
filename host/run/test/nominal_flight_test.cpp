// The default scenario, run as a user runs it: `sfhost run` without a scenario runs the nominal
// flight through all eleven plug-ins; the major steps land on both configuration changes, the
// station outputs shrink to 35 and 13 stations there, the rows before them still show the
// configuration before, and the flow-angle crossings are located.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "number_text.h"

#include "scenario_files.h"
#if AEROLOADS_HAVE_MATIO
#include "mat_check.h"
#endif

namespace aeroloads::testing {
namespace {

double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

struct ConfigurationCase {
  double from;         // first time of the configuration
  double to;           // first time of the next one
  int activeStations;  // stations of output 0 of airload_sf that may be non-zero
};
const ConfigurationCase kConfigurations[] = {
    {0.0, 69.22, 79}, {69.22, 133.78, 35}, {133.78, 1000.0, 13}};

TEST(NominalFlight, DefaultScenarioRunsThroughBothConfigurationChanges) {
  ScenarioFiles files;
  const ProcessResult r = runSfhost({"run", "--output", files.results().string(), "--quiet"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("nominal-flight: 0.0 to 187.49 s"), std::string::npos) << r.out;

  const auto outputs = files.readCsv("outputs.csv");
  std::set<double> times;
  for (const auto& row : outputs.rows) times.insert(number(row[0]));
  EXPECT_EQ(*times.begin(), 0.0);
  EXPECT_EQ(*times.rbegin(), 187.49);
  EXPECT_EQ(times.count(69.22), 1u);
  EXPECT_EQ(times.count(133.78), 1u);

  const int station0 = outputs.column("stations.sectionNormalForce1[0] [1]");
  for (const ConfigurationCase& c : kConfigurations) {
    SCOPED_TRACE("configuration from " + std::to_string(c.from) + " s");
    int nonZeroBeyond = 0, nonZeroWithin = 0;
    for (const auto& row : outputs.rows) {
      const double t = number(row[0]);
      if (t < c.from || t >= c.to) continue;
      for (int s = 0; s < 79; ++s) {
        if (number(row[station0 + s]) == 0.0) continue;
        (s < c.activeStations ? nonZeroWithin : nonZeroBeyond) += 1;
      }
    }
    EXPECT_EQ(nonZeroBeyond, 0);
    EXPECT_GT(nonZeroWithin, 0);
  }

  // The angle of attack and sideslip cross zero several times: each crossing of the flow-angle
  // signals of airload_sf and lumped_sf is located and is a logged major step.
  const auto events = files.readCsv("zero-crossings.csv");
  std::set<std::string> instances;
  for (const auto& e : events.rows) {
    instances.insert(e[1]);
    EXPECT_EQ(times.count(number(e[0])), 1u) << "crossing at " << e[0];
  }
  EXPECT_EQ(instances, (std::set<std::string>{"aero", "air", "stations"}));
  EXPECT_GT(events.rows.size(), 20u);
  // The MAT file is written wherever the host has the MAT library (not in the Windows build).
  EXPECT_EQ(std::filesystem::exists(files.results() / "outputs.mat"), AEROLOADS_HAVE_MATIO != 0);
#if AEROLOADS_HAVE_MATIO
  EXPECT_EQ(StrictMatCheck::check(files.results() / "outputs.mat"), "");
#endif
}

// The row before an event is a minor step at the double before it, with the modes of the step
// before. The schedule changes configuration at 69.22 s and 133.77999999999997 s; the scenario's
// hit time 133.78 s, one unit in the last place later, stands for the second, so its row before
// is at the double before 133.77999999999997 s, where the schedule still has configuration 2.
TEST(NominalFlight, RowsBeforeTheConfigurationChangesShowTheConfigurationBefore) {
  ScenarioFiles files;
  const ProcessResult r = runSfhost({"run", "--output", files.results().string(), "--quiet"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto outputs = files.readCsv("outputs.csv");
  const int station0 = outputs.column("stations.sectionNormalForce1[0] [1]");
  const double scheduleChange = 133.77999999999997;
  ASSERT_EQ(std::nextafter(133.78, 0.0), scheduleChange);
  struct BeforeChange {
    double majorStep;  // the hit time
    double rowBefore;
    const ConfigurationCase& shown;
    const ConfigurationCase& next;
  };
  const BeforeChange changes[] = {
      {69.22, 69.21999999999998, kConfigurations[0], kConfigurations[1]},
      {133.78, 133.77999999999994, kConfigurations[1], kConfigurations[2]},
  };
  int checked = 0;
  for (size_t i = 1; i + 1 < outputs.rows.size(); ++i) {
    const auto& row = outputs.rows[i];
    if (row.back() != "1") continue;
    const double t = number(row[0]);
    const double major = number(outputs.rows[i + 1][0]);
    ASSERT_EQ(outputs.rows[i + 1].back(), "0") << "row before " << row[0];
    const BeforeChange* change = nullptr;
    for (const BeforeChange& c : changes) change = c.majorStep == major ? &c : change;
    if (change == nullptr) {
      // A located crossing: the double before the major step just past it.
      EXPECT_EQ(t, std::nextafter(major, 0.0)) << "row before " << row[0];
      continue;
    }
    SCOPED_TRACE("row before " + formatDecimal(major) + " s");
    ++checked;
    EXPECT_EQ(t, change->rowBefore) << "row at " << formatDecimal(t) << " s";
    int beyondShown = 0, beyondNext = 0;
    for (int s = 0; s < 79; ++s) {
      if (number(row[station0 + s]) == 0.0) continue;
      beyondShown += s >= change->shown.activeStations;
      beyondNext += s >= change->next.activeStations;
    }
    EXPECT_EQ(beyondShown, 0);
    EXPECT_GT(beyondNext, 0) << "the row already shows the configuration from " << major << " s";
  }
  EXPECT_EQ(checked, 2);
}

// A hit time further past the schedule's event, still within the tolerance: the row before the
// event comes first, then the output interval's row at 133.78 s between the event and the hit
// time (the new configuration already), then the hit time's major step.
TEST(NominalFlight, IntervalRowBetweenABlocksEventAndTheHitTimeStandingForItKeepsTheOrder) {
  ScenarioFiles files;
  const std::filesystem::path scenarios = std::filesystem::path(AEROLOADS_SOURCE_DIR) / "scenarios";
  std::filesystem::copy_file(scenarios / "nominal-flight-trajectory.csv",
                             files.path("nominal-flight-trajectory.csv"));
  nlohmann::json scenario;
  std::ifstream(scenarios / "nominal-flight.json") >> scenario;
  scenario["solver"]["hitTimes"] = {69.22, 133.7800005};
  scenario["output"] = {{"interval", 0.01}, {"mat", false}};
  files.write("later-hit.json", scenario.dump());
  const ProcessResult r = files.run("later-hit.json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto outputs = files.readCsv("outputs.csv");
  const int station0 = outputs.column("stations.sectionNormalForce1[0] [1]");
  std::vector<std::tuple<double, std::string, int>> around;  // time, kind, active stations
  for (const auto& row : outputs.rows) {
    const double t = number(row[0]);
    if (t <= 133.77 || t >= 133.79) continue;
    int active = 0;
    for (int s = 0; s < 79; ++s) active = number(row[station0 + s]) != 0.0 ? s + 1 : active;
    around.emplace_back(t, row.back(), active);
  }
  using Row = std::tuple<double, std::string, int>;
  EXPECT_EQ(around, (std::vector<Row>{
                        {133.77999999999994, "1", 35}, {133.78, "2", 13}, {133.7800005, "0", 13}}));
}

std::vector<std::string> linesOf(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Rows at every multiple of 0.01 s come from minor steps between the major steps: the major
// steps, their times and every value in them stay as they are, bit for bit.
TEST(NominalFlight, OutputIntervalAddsRowsAtItsMultiplesAndChangesNoMajorStep) {
  ScenarioFiles files;
  const std::filesystem::path scenarios = std::filesystem::path(AEROLOADS_SOURCE_DIR) / "scenarios";
  std::filesystem::copy_file(scenarios / "nominal-flight-trajectory.csv",
                             files.path("nominal-flight-trajectory.csv"));
  nlohmann::json scenario;
  std::ifstream(scenarios / "nominal-flight.json") >> scenario;
  scenario["output"] = {{"interval", 0.01}, {"mat", false}};
  files.write("with-interval.json", scenario.dump());
  ASSERT_EQ(runSfhost({"run", "--output", (files.path("plain")).string(), "--quiet"}).exitCode, 0);
  const ProcessResult r = files.run("with-interval.json");
  ASSERT_EQ(r.exitCode, 0) << r.err;

  std::vector<std::string> plainMajor;
  for (const std::string& line : linesOf(files.path("plain") / "outputs.csv")) {
    if (line.size() > 2 && line.compare(line.size() - 2, 2, ",0") == 0) plainMajor.push_back(line);
  }
  std::vector<std::string> major;
  std::set<long> multiples;  // k of the rows at k * 0.01 s
  double last = -1.0;
  for (const std::string& line : linesOf(files.results() / "outputs.csv")) {
    if (line.rfind("time", 0) == 0) continue;
    const double t = number(line.substr(0, line.find(',')));
    EXPECT_GT(t, last) << line.substr(0, 40);
    last = t;
    const char kind = line.back();
    if (kind == '0') major.push_back(line);
    if (kind != '2') continue;
    const long k = std::lround(t * 100.0);
    EXPECT_EQ(t, static_cast<double>(k) / 100.0) << "row at " << formatDecimal(t);
    multiples.insert(k);
  }
  EXPECT_EQ(major, plainMajor);
  EXPECT_EQ(multiples.count(6000), 1u) << "no row at 60.0 s";
  // Every multiple from 0.01 to 187.49 s has its row, from the interval or a major step.
  std::set<long> majorMultiples;
  for (const std::string& line : major) {
    const double t = number(line.substr(0, line.find(',')));
    const long k = std::lround(t * 100.0);
    if (static_cast<double>(k) / 100.0 == t) majorMultiples.insert(k);
  }
  for (long k = 1; k <= 18749; ++k) {
    EXPECT_EQ(multiples.count(k) + majorMultiples.count(k), 1u) << "k = " << k;
  }
}

}  // namespace
}  // namespace aeroloads::testing
