// Signal files far longer than a flight: through the real sfhost a run of a hundred nominal
// flights in a row, on a trajectory a hundred times as long, stays under 50 MB; the nominal flight
// played from the blocks a long file spools gives the same result files byte for byte; a full
// temporary disk is an error naming the signal file and the reason; a long file plays back, also
// time-shifted, bit for bit as a short file of the same rows; and a table read for other columns
// is refused where it is wired.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "diagram.h"
#include "exact_values.h"
#include "host_error.h"
#include "mount_namespace.h"
#include "number_text.h"
#include "peak_memory.h"
#include "scenario.h"
#include "scenario_files.h"
#include "signal_store.h"
#include "signal_table.h"

namespace aeroloads::testing {
namespace {

using Json = nlohmann::ordered_json;

const std::filesystem::path kScenarios = std::filesystem::path(AEROLOADS_SOURCE_DIR) / "scenarios";

std::string fileText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

/// The nominal trajectory: its lines up to the first row (the header and its units line), and
/// per row its time and the rest of the line (from the comma after the time).
struct Trajectory {
  std::string head;
  std::vector<std::pair<double, std::string>> rows;
};

Trajectory nominalTrajectory() {
  Trajectory trajectory;
  std::ifstream in(kScenarios / "nominal-flight-trajectory.csv");
  std::string line;
  bool header = false;
  while (std::getline(in, line)) {
    if (!header || line.rfind('#', 0) == 0) {
      trajectory.head += line + "\n";
      header = header || line.rfind("time,", 0) == 0;
      continue;
    }
    const size_t comma = line.find(',');
    trajectory.rows.emplace_back(std::stod(line.substr(0, comma)), line.substr(comma));
  }
  return trajectory;
}

/// The nominal flight on another trajectory file, to another stop time, with these outputs.
std::string nominalFlightOn(const std::string& file, double stop, const Json& output) {
  Json scenario = Json::parse(fileText(kScenarios / "nominal-flight.json"));
  scenario["signals"]["trajectory"]["file"] = file;
  scenario["time"]["stop"] = stop;
  scenario["output"] = output;
  return scenario.dump(2);
}

TEST(LongSignals, AHundredNominalFlightsInARowRunInUnder50MB) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "the address sanitizer's shadow memory and quarantine set the peak here; "
                    "the plain build measures it";
  }
  ScenarioFiles files;
  const Trajectory nominal = nominalTrajectory();
  // The nominal profile 100 times, one every 187.5 s (exact in binary), and a last row at the
  // stop: 188,001 rows of 25 signals. No result files: their memory is covered by the results'
  // own test, and at this length they would take a gigabyte of disk.
  constexpr double kPeriod = 187.5;
  {
    std::ofstream out(files.path("long.csv"));
    out << nominal.head;
    for (int r = 0; r < 100; ++r) {
      for (const auto& [t, rest] : nominal.rows) {
        out << formatDecimal(r * kPeriod + t) << rest << '\n';
      }
    }
    out << formatDecimal(100 * kPeriod) << nominal.rows.back().second << '\n';
  }
  ASSERT_GT(std::filesystem::file_size(files.path("long.csv")), 80u << 20);
  files.write("long.json",
              nominalFlightOn("long.csv", 100 * kPeriod, {{"csv", false}, {"mat", false}}));
  const long peakKiB = peakMemoryOfRun(files, "long.json", files.results().string());
  EXPECT_LT(peakKiB * 1024, 50'000'000) << "peak of the run: " << peakKiB << " KiB";
}

TEST(LongSignals, NominalFlightPlayedFromSpooledBlocksGivesTheSameResultFiles) {
  ScenarioFiles files;
  const Trajectory nominal = nominalTrajectory();
  // 60,000 rows before the flight (its first values, held) put the flight's own rows past the
  // values a table holds in memory: they are played back from its spool file.
  {
    std::ofstream out(files.path("padded.csv"));
    out << nominal.head;
    for (int k = 60000; k > 0; --k) {
      out << formatDecimal(-0.1 * k) << nominal.rows.front().second << '\n';
    }
    for (const auto& [t, rest] : nominal.rows) out << formatDecimal(t) << rest << '\n';
  }
  const Json output = {{"csv", true}, {"mat", false}};
  files.write("padded.json", nominalFlightOn("padded.csv", 187.49, output));
  files.write("plain.json", nominalFlightOn((kScenarios / "nominal-flight-trajectory.csv").string(),
                                            187.49, output));
  for (const char* run : {"padded", "plain"}) {
    const auto r = runSfhost({"run", files.path(std::string(run) + ".json").string(), "--output",
                              files.path(run).string(), "--quiet"});
    ASSERT_EQ(r.exitCode, 0) << run << ": " << r.err;
  }
  for (const char* result : {"outputs.csv", "zero-crossings.csv"}) {
    const std::string plain = fileText(files.path("plain") / result);
    EXPECT_GT(plain.size(), 1000u) << result;
    EXPECT_TRUE(fileText(files.path("padded") / result) == plain) << result << " differs";
  }
}

TEST(LongSignals, AFullTemporaryDiskStopsTheRunNamingTheSignalFileAndTheReason) {
  ScenarioFiles files;
  const Trajectory nominal = nominalTrajectory();
  // 60,000 rows past the flight: their values beyond what a table holds go to a 1 MiB disk.
  {
    std::ofstream out(files.path("long.csv"));
    out << nominal.head;
    for (const auto& [t, rest] : nominal.rows) out << formatDecimal(t) << rest << '\n';
    for (int k = 1; k <= 60000; ++k) {
      out << formatDecimal(187.49 + 0.1 * k) << nominal.rows.back().second << '\n';
    }
  }
  files.write("long.json", nominalFlightOn("long.csv", 187.49, {{"csv", true}}));
  const std::string disk = files.path("disk").string();
  std::filesystem::create_directories(disk);
  const auto out =
      inMountNamespace("mount -t tmpfs -o size=1m none " + disk + " && TMPDIR=" + disk + " " +
                       sfhostProgram() + " run " + files.path("long.json").string() + " --output " +
                       files.results().string() + " --quiet; echo status=$?");
  if (!out) GTEST_SKIP() << "no mount namespace here (unshare -rm refused): no full disk to try";
  EXPECT_NE(
      out->find("signals.trajectory.file: " + files.path("long.csv").string() +
                ": cannot write the temporary file (in " + disk +
                ") that holds the values beyond " + std::to_string(kResidentSignalBytes >> 20) +
                " MiB: No space left on device\n"),
      std::string::npos)
      << *out;
  EXPECT_NE(out->find("status=1\n"), std::string::npos) << *out;
  EXPECT_FALSE(std::filesystem::exists(files.results())) << "a run refused before it starts";
}

// 600,000 rows of three signals, "a" linear, "held" by hold, "unread" read by nobody; every
// thousandth time repeats (a step). The kept values (14 MB) go past what a table holds in memory.
constexpr size_t kRows = 600000;
double timeOfRow(size_t k) { return 0.01 * static_cast<double>(k - k / 1000); }
std::string rowText(size_t k) {
  return formatDecimal(timeOfRow(k)) + "," + formatDecimal(100.0 * std::sin(0.001 * k)) + "," +
         std::to_string(k / 777) + "," + std::to_string(k % 3) + "\n";
}

/// A scenario over [start, stop] that reads "a" and "held" of signal set s from `file`.
Scenario scenarioReading(const ScenarioFiles& files, const std::string& file, double start,
                         double stop) {
  const Json scenario = {
      {"time", {{"start", start}, {"stop", stop}}},
      {"signals", {{"s", {{"file", file}, {"hold", {"held"}}}}}},
      {"instances", {{"air", {{"plugin", "airdata_sf"}, {"inputs", {"s.a", "s.held", 0.0}}}}}},
      {"log", {"s.a"}}};
  return readScenario(files.write(file + ".json", scenario.dump()));
}

TEST(LongSignals, ALongFilePlaysBackBitForBitAsAShortFileOfTheSameRows) {
  ScenarioFiles files;
  {
    std::ofstream out(files.path("long.csv"));
    out << "time,a,held,unread\n";
    for (size_t k = 0; k < kRows; ++k) out << rowText(k);
  }
  const Scenario longScenario = scenarioReading(files, "long.csv", 0.0, timeOfRow(kRows - 1));
  const SignalTable longTable = SignalTable::load(longScenario.signals.at(0), longScenario);
  constexpr double kShift = 0.5;
  const struct {
    size_t from, to;  // rows of the short file
  } windows[] = {{1000, 3000}, {408500, 410700}, {597000, kRows - 1}};
  for (const auto& w : windows) {
    SCOPED_TRACE("rows " + std::to_string(w.from) + " to " + std::to_string(w.to));
    const std::string name = "short" + std::to_string(w.from) + ".csv";
    {
      std::ofstream out(files.path(name));
      out << "time,a,held,unread\n";
      for (size_t k = w.from; k <= w.to; ++k) out << rowText(k);
    }
    const Scenario shortScenario = scenarioReading(files, name, timeOfRow(w.from), timeOfRow(w.to));
    SignalTable shortTable = SignalTable::load(shortScenario.signals.at(0), shortScenario);
    SignalTable played = longTable;
    SignalTable shifted = longTable;
    shifted.adjust({{"a", ColumnAdjustment::Kind::Shift, kShift}}, "test");
    std::vector<double> expected, actual, actualShifted;
    // Forward in small steps, back now and then as a bisection goes, then back to the start.
    std::vector<double> times;
    for (double t = timeOfRow(w.from) + kShift; t < timeOfRow(w.to); t += 0.0123) {
      times.push_back(t);
      if (times.size() % 5 == 0) times.push_back(t - 0.02);
    }
    times.push_back(timeOfRow(w.from) + kShift);
    for (const double t : times) {
      shortTable.valuesAt(t, expected);
      played.valuesAt(t, actual);
      EXPECT_BITS_EQ(expected.at(0), actual.at(0)) << "a at t = " << t;
      EXPECT_BITS_EQ(expected.at(1), actual.at(1)) << "held at t = " << t;
      EXPECT_TRUE(std::isnan(actual.at(2))) << "unread, kept by no one, at t = " << t;
      shortTable.valuesAt(t - kShift, expected);
      shifted.valuesAt(t, actualShifted);
      EXPECT_BITS_EQ(expected.at(0), actualShifted.at(0)) << "a shifted, at t = " << t;
    }
  }
}

// A table keeps the columns of the scenario it was read for; given to a scenario wired to another
// column (as a campaign's cases are given their base scenario's tables), it is refused by name
// instead of feeding NaN.
TEST(LongSignals, ATableReadForOtherColumnsIsRefusedWhereItIsWired) {
  ScenarioFiles files;
  files.write("wind.csv", "time,u,v\n0,1,2\n1,1,2\n");
  const auto scenarioOn = [&](const std::string& column) {
    return readScenario(files.write(column + ".json", R"({"time": {"start": 0, "stop": 1},
      "signals": {"wind": {"file": "wind.csv"}},
      "instances": {"air": {"plugin": "airdata_sf", "inputs": ["wind.)" +
                                                          column + R"(", 0.0, 0.5]}}})"));
  };
  const Scenario readingU = scenarioOn("u");
  Scenario readingV = scenarioOn("v");
  readingV.signals.at(0).loaded =
      std::make_shared<const SignalTable>(SignalTable::load(readingU.signals.at(0), readingU));
  try {
    Diagram::build(readingV, pluginDirectory());
    FAIL() << "the diagram was built";
  } catch (const HostError& e) {
    EXPECT_STREQ(e.what(),
                 "signal set wind was read for a scenario that reads no v; its values "
                 "were not kept");
  }
}

}  // namespace
}  // namespace aeroloads::testing
