// sfhost body-loads on a small results directory written by hand: three stations, the third
// dropped from 1.0 s on, a row marker column the reader passes over; and the errors a user meets.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "peak_memory.h"
#include "scenario_files.h"

namespace aeroloads::testing {
namespace {

const char* kSignals = R"({"scenario": "hand", "description": "", "start": 0.0, "stop": 2.0,
 "signals": [
  {"column": "mix.stationLoad", "owner": "mix", "plugin": "stationmix_a_sf", "port": 0,
   "name": "stationLoad", "unit": "N", "meaning": "per-station load", "width": 3,
   "elements": null, "stations": {"coordinates": [1.0, 3.0, 6.0],
   "activeCounts": [{"from": 0.0, "count": 3}, {"from": 1.0, "count": 2}]}},
  {"column": "mix.coefficient", "owner": "mix", "plugin": "airload_sf", "port": 1,
   "name": "coefficient", "unit": "m2", "meaning": "", "width": 3, "elements": null,
   "stations": {"coordinates": [1.0, 3.0, 6.0], "activeCounts": []}},
  {"column": "trajectory.mach", "owner": "trajectory", "plugin": null, "port": null,
   "name": "mach", "unit": "", "meaning": "", "width": 1, "elements": null},
  {"column": "mix.shear", "owner": "mix", "plugin": null, "port": null, "name": "shear",
   "unit": "N", "meaning": "logged shear", "width": 3, "elements": null,
   "stations": {"coordinates": [1.0, 3.0, 6.0], "activeCounts": []},
   "derived": {"quantity": "shear", "load": "mix.stationLoad"}}],
 "events": []})";

const char* kOutputs =
    "time [s],row,mix.stationLoad[0] [N],mix.stationLoad[1] [N],mix.stationLoad[2] [N],"
    "mix.coefficient[0],mix.coefficient[1],mix.coefficient[2],trajectory.mach,"
    "mix.shear[0] [N],mix.shear[1] [N],mix.shear[2] [N]\n"
    "0.0,step,10.0,-4.0,2.0,1,1,1,0.5,10.0,6.0,8.0\n"
    "1.0,step,10.0,-4.0,0.0,1,1,1,0.6,10.0,6.0,nan\n";

class BodyLoadsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(files_.results());
    write("signals.json", kSignals);
    write("outputs.csv", kOutputs);
  }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(files_.results() / name) << text;
  }
  ProcessResult bodyLoads(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"body-loads", files_.results().string()};
    args.insert(args.end(), more.begin(), more.end());
    return runSfhost(args);
  }
  ScenarioFiles files_;
};

TEST_F(BodyLoadsCommand, ShearAndBendingOverTheActiveStationsOfEachRow) {
  const ProcessResult r = bodyLoads();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["times"], nlohmann::json({0.0, 1.0}));
  ASSERT_EQ(j["signals"].size(), 1u)
      << "only the per-station load by default, not the coefficient nor the logged shear";
  const auto& s = j["signals"][0];
  EXPECT_EQ(s["column"], "mix.stationLoad");
  EXPECT_EQ(s["bendingUnit"], "N m");
  EXPECT_EQ(s["active"], nlohmann::json({3, 2}));
  EXPECT_EQ(s["shear"], nlohmann::json::parse("[[10.0, 6.0, 8.0], [10.0, 6.0]]"));
  EXPECT_EQ(s["bending"], nlohmann::json::parse("[[0.0, 20.0, 38.0], [0.0, 20.0]]"));
}

TEST_F(BodyLoadsCommand, WritesTheFileAsked) {
  const ProcessResult r = bodyLoads({"--output", files_.path("loads.json").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::ifstream in(files_.path("loads.json"));
  EXPECT_EQ(nlohmann::json::parse(in)["signals"][0]["active"], nlohmann::json({3, 2}));
}

TEST_F(BodyLoadsCommand, BadRequestsAndBadResultsExitWithStatusTwo) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* file;  // rewritten before the call, or nullptr
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"not per station",
       {"--signal", "trajectory.mach"},
       nullptr,
       "",
       "trajectory.mach is not given at body stations"},
      {"not logged", {"--signal", "mix.other"}, nullptr, "", "log no signal mix.other"},
      {"a logged shear",
       {"--signal", "mix.shear"},
       nullptr,
       "",
       "mix.shear is the shear of mix.stationLoad, logged by the run: name the load"},
      {"no signals.json", {}, "signals.json", nullptr, "signals.json: cannot be read"},
      {"short row",
       {},
       "outputs.csv",
       "time [s],row,mix.stationLoad[0] [N]\n",
       "no 3 columns of mix.stationLoad"},
      {"text in a load column",
       {},
       "outputs.csv",
       "time [s],mix.stationLoad[0],mix.stationLoad[1],mix.stationLoad[2],"
       "mix.coefficient[0],mix.coefficient[1],mix.coefficient[2],trajectory.mach,mix.shear[0],"
       "mix.shear[1],mix.shear[2]\n"
       "0.0,1.0,x,2.0,1,1,1,0.5,1.0,1.0,3.0\n",
       "line 2: column mix.stationLoad[1]: not a number: x"},
      {"an empty first line",
       {},
       "outputs.csv",
       "\n0.0,step,10.0,-4.0,2.0,1,1,1,0.5,10.0,6.0,8.0\n",
       "outputs.csv: line 1: expected the header, starting with the time column"},
      {"a NaN time",
       {},
       "outputs.csv",
       "time [s],mix.stationLoad[0],mix.stationLoad[1],mix.stationLoad[2],"
       "mix.coefficient[0],mix.coefficient[1],mix.coefficient[2],trajectory.mach,mix.shear[0],"
       "mix.shear[1],mix.shear[2]\n"
       "0.0,1.0,1.0,2.0,1,1,1,0.5,1.0,1.0,3.0\n"
       "nan,1.0,1.0,2.0,1,1,1,0.5,1.0,1.0,3.0\n",
       "outputs.csv: line 3: the time is not a finite number: nan"},
      {"an infinite time",
       {},
       "outputs.csv",
       "time [s],mix.stationLoad[0],mix.stationLoad[1],mix.stationLoad[2],"
       "mix.coefficient[0],mix.coefficient[1],mix.coefficient[2],trajectory.mach,mix.shear[0],"
       "mix.shear[1],mix.shear[2]\n"
       "-inf,1.0,1.0,2.0,1,1,1,0.5,1.0,1.0,3.0\n",
       "outputs.csv: line 2: the time is not a finite number: -inf"},
      {"a time going back",
       {},
       "outputs.csv",
       "time [s],mix.stationLoad[0],mix.stationLoad[1],mix.stationLoad[2],"
       "mix.coefficient[0],mix.coefficient[1],mix.coefficient[2],trajectory.mach,mix.shear[0],"
       "mix.shear[1],mix.shear[2]\n"
       "0.5,1.0,1.0,2.0,1,1,1,0.5,1.0,1.0,3.0\n"
       "0.5,1.0,1.0,2.0,1,1,1,0.5,1.0,1.0,3.0\n"
       "0.25,1.0,1.0,2.0,1,1,1,0.5,1.0,1.0,3.0\n",
       "outputs.csv: line 4: the time 0.25 is before the time of the row above"},
      {"stations out of order",
       {},
       "signals.json",
       R"({"scenario": "s", "start": 0, "stop": 1, "signals": [{"column": "mix.stationLoad",
          "owner": "mix", "name": "stationLoad", "unit": "N", "width": 3,
          "stations": {"coordinates": [1.0, 6.0, 3.0]}}]})",
       "signals.json: signals[0].stations.coordinates[2]: the station coordinates must increase "
       "strictly"},
      {"two stations at one place",
       {},
       "signals.json",
       R"({"scenario": "s", "start": 0, "stop": 1, "signals": [{"column": "mix.stationLoad",
          "owner": "mix", "name": "stationLoad", "unit": "N", "width": 3,
          "stations": {"coordinates": [1.0, 3.0, 3.0]}}]})",
       "signals.json: signals[0].stations.coordinates[2]: the station coordinates must increase "
       "strictly"},
      {"a station at no finite place",
       {},
       "signals.json",
       R"({"scenario": "s", "start": 0, "stop": 1, "signals": [{"column": "mix.stationLoad",
          "owner": "mix", "name": "stationLoad", "unit": "N", "width": 3,
          "stations": {"coordinates": [1.0, 3.0, 1e999]}}]})",
       "signals.json: not JSON: [json.exception.out_of_range.406] number overflow"},
      {"bad width",
       {},
       "signals.json",
       R"({"scenario": "s", "start": 0, "stop": 1, "signals": [{"column": "a.b", "owner": "a",
          "name": "b", "unit": "N", "width": 0}]})",
       "signals[0].width: expected a whole number of at least 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.file != nullptr) {
      if (c.text == nullptr) {
        std::filesystem::remove(files_.results() / c.file);
      } else {
        write(c.file, c.text);
      }
    }
    const ProcessResult r = bodyLoads(c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

// A line with no end far beyond any row (32 MiB) is refused at the limit, without the reader
// holding it whole: the peak memory stays well below the file's size.
TEST_F(BodyLoadsCommand, AnEndlessLineIsRefusedAtTheLimitWithoutBeingHeldWhole) {
  constexpr size_t kFileBytes = size_t{32} << 20;
  {
    std::ofstream out(files_.results() / "outputs.csv", std::ios::binary);
    out << "time [s],mix.stationLoad[0],mix.stationLoad[1],mix.stationLoad[2],"
           "mix.coefficient[0],mix.coefficient[1],mix.coefficient[2],trajectory.mach,"
           "mix.shear[0],mix.shear[1],mix.shear[2]\n";
    const std::string chunk(1 << 20, '7');
    for (size_t written = 0; written < kFileBytes; written += chunk.size()) out << chunk;
  }
  const ProcessResult r = bodyLoads();
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("outputs.csv: line 2: longer than 16777216 bytes"), std::string::npos)
      << r.err;
  int exitCode = 0;
  const long peakKiB = peakMemoryOfSfhost({"body-loads", files_.results().string()}, exitCode);
  EXPECT_EQ(exitCode, 2);
  EXPECT_LT(peakKiB, 28 * 1024) << "the line was held whole, or more than once";
}

}  // namespace
}  // namespace aeroloads::testing
