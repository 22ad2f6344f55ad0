// The default scenario, run as a user runs it: `sfhost run` without a scenario runs the nominal
// flight through all eleven plug-ins; the major steps land on both configuration changes, the
// station outputs shrink to 35 and 13 stations there, and the flow-angle crossings are located.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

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
  const ProcessResult r =
      runSfhost({"run", "--output", files.results().string(), "--quiet"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("nominal-flight: 0.0 to 187.49 s"), std::string::npos) << r.out;

  const auto outputs = files.readCsv("outputs.csv");
  std::set<double> times;
  for (const auto& row : outputs.rows) times.insert(number(row[0]));
  EXPECT_EQ(*times.begin(), 0.0);
  EXPECT_EQ(*times.rbegin(), 187.49);
  EXPECT_EQ(times.count(69.22), 1u);
  EXPECT_EQ(times.count(133.78), 1u);

  const int station0 = outputs.column("stations.y0[0]");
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

}  // namespace
}  // namespace aeroloads::testing
