// runScenario in process: a sink sees every row the result files get, bit for bit; a run that
// writes no files makes no directory; a signal set given as data runs as the same columns in a
// file.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>

#include "run_scenario.h"
#include "scenario.h"
#include "scenario_files.h"

namespace aeroloads::testing {
namespace {

/// Every row in memory: time, kind and the logged values in the order of the CSV columns.
class Rows : public RunSink {
 public:
  void begin(const std::vector<LoggedSignal>& signals) override { signals_ = signals; }
  void row(double t, RowKind kind) override {
    std::vector<double> row{t};
    for (const LoggedSignal& s : signals_) row.insert(row.end(), s.values, s.values + s.width);
    row.push_back(static_cast<double>(kind));
    rows.push_back(std::move(row));
  }
  std::vector<std::vector<double>> rows;

 private:
  std::vector<LoggedSignal> signals_;
};

constexpr const char* kWind = "time,u,w\n0,1,0.5\n1,-1,0.25\n2,1,0\n";

std::string scenario(const std::string& wind) {
  return R"({"time": {"start": 0, "stop": 2}, "solver": {"maxStep": 0.1, "hitTimes": [1.5]},
    "signals": {"wind": )" +
         wind + R"(},
    "instances": {"air": {"plugin": "airdata_sf", "inputs": ["wind.u", 0.0, "wind.w"]},
                  "q": {"plugin": "qbar_sf", "inputs": [1.2, "air.y0", 0.5, "air.y1", "air.y2",
                                                        0, 0, 0]}}})";
}

Rows run(const Scenario& s, const std::filesystem::path& output, bool writeFiles) {
  Rows rows;
  RunOptions options;
  options.outputDir = output;
  options.writeFiles = writeFiles;
  options.sink = &rows;
  runScenario(s, options);
  return rows;
}

uint64_t bitsOf(double x) { return std::bit_cast<uint64_t>(x); }

TEST(RunLibrary, SinkSeesEveryRowOfTheCsvBitForBit) {
  ScenarioFiles files;
  files.write("wind.csv", kWind);
  const auto file = files.write("s.json", scenario(R"({"file": "wind.csv"})"));
  const Rows rows = run(readScenario(file), files.results(), true);
  const auto csv = files.readCsv("outputs.csv");
  ASSERT_EQ(rows.rows.size(), csv.rows.size());
  ASSERT_GT(rows.rows.size(), 21u);  // the major steps, the hit time and the rows before events
  for (size_t r = 0; r < csv.rows.size(); ++r) {
    ASSERT_EQ(rows.rows[r].size(), csv.rows[r].size()) << "row " << r;
    for (size_t c = 0; c < csv.rows[r].size(); ++c) {
      EXPECT_EQ(bitsOf(rows.rows[r][c]), bitsOf(std::strtod(csv.rows[r][c].c_str(), nullptr)))
          << "row " << r << ", " << csv.header[c];
    }
  }
}

TEST(RunLibrary, RunWithoutFilesMakesNoDirectory) {
  ScenarioFiles files;
  files.write("wind.csv", kWind);
  const auto file = files.write("s.json", scenario(R"({"file": "wind.csv"})"));
  RunOptions options;
  options.outputDir = files.results();
  options.writeFiles = false;
  const RunResult result = runScenario(readScenario(file), options);
  EXPECT_TRUE(result.directory.empty());
  EXPECT_TRUE(result.files.empty());
  EXPECT_GT(result.statistics.majorSteps, 20);
  EXPECT_FALSE(std::filesystem::exists(files.results()));
}

TEST(RunLibrary, SignalDataRunsAsTheSameColumnsInAFile) {
  ScenarioFiles files;
  files.write("wind.csv", kWind);
  const Rows fromFile =
      run(readScenario(files.write("f.json", scenario(R"({"file": "wind.csv"})"))), {}, false);
  // Columns in any order, "time" among them; a value as a number or as the bits of one.
  const Rows fromData =
      run(parseScenario(scenario(R"({"data": {"u": [1, "0xbff0000000000000", 1], "time": [0, 1, 2],
                                          "w": [0.5, 0.25, 0]}})"),
                        files.path("d.json")),
          {}, false);
  ASSERT_EQ(fromFile.rows.size(), fromData.rows.size());
  for (size_t r = 0; r < fromFile.rows.size(); ++r) {
    for (size_t c = 0; c < fromFile.rows[r].size(); ++c) {
      EXPECT_EQ(bitsOf(fromFile.rows[r][c]), bitsOf(fromData.rows[r][c])) << r << ", " << c;
    }
  }
}

}  // namespace
}  // namespace aeroloads::testing
