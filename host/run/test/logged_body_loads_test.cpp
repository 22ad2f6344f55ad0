// Shear and bending logged by a scenario (key bodyLoads), through the real sfhost: along the
// nominal flight they are sfhost body-loads of the same run, bit for bit at every row, and the
// run's other columns do not change with the key; where log names them they are logged there;
// bad entries are refused with exit status 2 and the key's path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#if AEROLOADS_HAVE_MATIO
#include <matio.h>
#endif

#include "scenario_files.h"

namespace aeroloads::testing {
namespace {

using Json = nlohmann::ordered_json;

// strtod also reads the nan that stands in the columns of stations beyond the active ones. Text
// without a number gives 0 and no error.
double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Json is the ordered kind, so keys keep the order of the file when a scenario is read, changed
// and dumped again. A file that can't be opened or parsed makes parse throw, which fails the test.
Json readJson(const std::filesystem::path& file) {
  std::ifstream in(file);
  return Json::parse(in);
}

/// The nominal flight as committed, its trajectory found where it lies.
Json nominalFlight() {
  const std::filesystem::path scenarios = std::filesystem::path(AEROLOADS_SOURCE_DIR) / "scenarios";
  Json s = readJson(scenarios / "nominal-flight.json");
  // The scenario is written out again in a temporary directory, so the trajectory needs its full
  // path to be found from there.
  s["signals"]["trajectory"]["file"] = (scenarios / "nominal-flight-trajectory.csv").string();
  return s;
}

/// Both loads of the nominal flight: the normal one by port number under the default names, the
/// side one by name under names given.
const char* kBodyLoads = R"(["normalLoad.y0",
  {"load": "sideLoad.stationSideLoad", "shear": "sideShear", "bending": "sideBending"}])";

// The tests share the results of two runs that differ in the key bodyLoads alone, and they must
// only read them: a test that changed a file would change what the others see.
class LoggedBodyLoads : public ::testing::Test {
 protected:
  // Both runs once for the suite (a second each).
  static void SetUpTestSuite() {
    dir_ = new std::filesystem::path(uniqueTemporaryPath("logged-body-loads"));
    std::filesystem::create_directories(*dir_);
    // The run without the key is the reference for the columns and descriptions that must not
    // change.
    Json plain = nominalFlight();
    plain.erase("bodyLoads");  // the committed scenario logs its own
    Json with = plain;
    with["bodyLoads"] = Json::parse(kBodyLoads);
    std::ofstream(*dir_ / "plain.json") << plain.dump();
    std::ofstream(*dir_ / "with.json") << with.dump();
    for (const std::string name : {"plain", "with"}) {
      // Each run writes to a directory named after it, beside its scenario. results() builds its
      // paths on that naming.
      const ProcessResult r = runSfhost({"run", (*dir_ / (name + ".json")).string(), "--output",
                                         (*dir_ / name).string(), "--quiet"});
      ASSERT_EQ(r.exitCode, 0) << r.err;
    }
  }
  static void TearDownTestSuite() {
    // The directory is removed before the path that names it is deleted.
    std::filesystem::remove_all(*dir_);
    delete dir_;
  }

  // Valid from SetUpTestSuite to TearDownTestSuite; outside them dir_ points to no path.
  static std::filesystem::path results(const char* run) { return *dir_ / run; }

  /// outputs.csv of one run: header cells and rows of text.
  static ScenarioFiles::Csv csv(const char* run) {
    // Reads and parses the file again at each call, so the tests keep the result in a local.
    return ScenarioFiles::readCsvFile(results(run) / "outputs.csv");
  }

  static std::filesystem::path* dir_;
};

std::filesystem::path* LoggedBodyLoads::dir_ = nullptr;

// Stricter than ==, in that 0.0 and -0.0 differ, while two NaNs of the same bits are equal.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The run's CSV is compared with the diagrams that the body-loads command computes afterwards from
// the same results directory. Each row of a diagram has a count of active stations: below it the
// values must agree, from it on the logged ones must be NaN.
TEST_F(LoggedBodyLoads, EqualSfhostBodyLoadsOfTheSameRunBitForBitAtEveryRow) {
  const ProcessResult r = runSfhost({"body-loads", results("with").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Json diagrams = Json::parse(r.out);
  ASSERT_EQ(diagrams["signals"].size(), 4u)
      << "the aerodynamic and the net loads; the logged shear and bending are no loads";
  const ScenarioFiles::Csv out = csv("with");
  // Names as in signals.json. The CSV spreads each over 79 columns, so the element and the unit
  // are added where the columns are looked up.
  struct Logged {
    const char* load;
    const char* shear;
    const char* bending;
  };
  for (const Logged& l :
       {Logged{"normalLoad.stationNormalLoad", "normalLoad.shear", "normalLoad.bending"},
        Logged{"sideLoad.stationSideLoad", "sideLoad.sideShear", "sideLoad.sideBending"}}) {
    SCOPED_TRACE(l.load);
    const Json* d = nullptr;
    // Keeps a pointer into diagrams, which outlives it. The pointer stays null if the load is not
    // there, hence the assertion before its first use.
    for (const Json& s : diagrams["signals"]) d = s["column"] == l.load ? &s : d;
    ASSERT_NE(d, nullptr);
    // The column of station 0. The other stations follow it without a gap, so station k is at
    // shear + k, and likewise for bending.
    const int shear = out.column(std::string(l.shear) + "[0] [N]");
    const int bending = out.column(std::string(l.bending) + "[0] [N m]");
    // One count per row of the CSV, which lets the loop use the same row index on both sides.
    ASSERT_EQ((*d)["active"].size(), out.rows.size());
    std::set<int> counts;
    long compared = 0;
    for (size_t row = 0; row < out.rows.size(); ++row) {
      const int active = (*d)["active"][row].get<int>();
      counts.insert(active);
      for (int k = 0; k < 79; ++k) {
        const double s = number(out.rows[row][shear + k]);
        const double b = number(out.rows[row][bending + k]);
        // With 35 active, stations 0 to 34 are compared and 35 to 78 must be NaN in both columns.
        // The continue matters, as the comparison below is meant for active stations.
        if (k >= active) {
          ASSERT_TRUE(std::isnan(s) && std::isnan(b)) << "row " << row << " station " << k;
          continue;
        }
        // One side has passed through CSV text and the other through JSON text, so equal bits also
        // require both to be written with enough digits to read back exactly.
        ASSERT_TRUE(sameBits(s, (*d)["shear"][row][k].get<double>())) << "row " << row << " " << k;
        ASSERT_TRUE(sameBits(b, (*d)["bending"][row][k].get<double>()))
            << "row " << row << " " << k;
        ++compared;
      }
    }
    // The set must match exactly: a flight that missed one of the three counts, or showed a
    // fourth, would fail here even with all its values equal.
    EXPECT_EQ(counts, (std::set<int>{79, 35, 13})) << "every configuration of the flight";
    EXPECT_GT(compared, 0);
  }
}

// Cells are compared as text, without parsing, so NaN cells need no special case.
TEST_F(LoggedBodyLoads, LeaveEveryOtherColumnAsItWasBitForBit) {
  const ScenarioFiles::Csv plain = csv("plain");
  const ScenarioFiles::Csv with = csv("with");
  ASSERT_EQ(with.rows.size(), plain.rows.size());
  // Two loads with shear and bending each make four signals of 79 stations, or 316 columns more.
  ASSERT_EQ(with.header.size(), plain.header.size() + 4 * 79);
  // The signals are logged after those of log, in the order of bodyLoads.
  EXPECT_EQ(std::vector<std::string>(with.header.end() - 1 - 4 * 79, with.header.end() - 1)[0],
            "normalLoad.shear[0] [N]");
  // One column of the plain run still comes last, after the new ones, so the last bending station
  // is the second cell from the end. The range above leaves out that same last cell.
  EXPECT_EQ(with.header[with.header.size() - 2], "sideLoad.sideBending[78] [N m]");
  for (size_t c = 0; c < plain.header.size(); ++c) {
    // Looked up by name because the new columns shift the one behind them: the same index would
    // not always hold the same signal in both runs.
    const int w = with.column(plain.header[c]);
    for (size_t row = 0; row < plain.rows.size(); ++row) {
      // The shortest decimal that reads back to the bits: the same text is the same bits.
      ASSERT_EQ(with.rows[row][w], plain.rows[row][c]) << plain.header[c] << " row " << row;
    }
  }
}

// A logged shear or bending has no plug-in and no port of its own. Its entry says what it was
// derived from and takes over the stations of the load.
TEST_F(LoggedBodyLoads, AreDescribedInSignalsJsonAsPerStationSignalsOfTheLoad) {
  const Json signals = readJson(results("with") / "signals.json")["signals"];
  const Json* load = nullptr;
  const Json* bending = nullptr;
  for (const Json& s : signals) {
    load = s["column"] == "sideLoad.stationSideLoad" ? &s : load;
    bending = s["column"] == "sideLoad.sideBending" ? &s : bending;
  }
  // Checked before the pointers are followed, as either stays null when its column is not
  // described.
  ASSERT_TRUE(load != nullptr && bending != nullptr);
  EXPECT_EQ((*bending)["owner"], "sideLoad");
  EXPECT_EQ((*bending)["name"], "sideBending");
  EXPECT_EQ((*bending)["unit"], "N m");
  EXPECT_EQ((*bending)["width"], 79);
  EXPECT_TRUE((*bending)["plugin"].is_null() && (*bending)["port"].is_null());
  EXPECT_EQ((*bending)["derived"], Json::parse(R"({"quantity": "bending",
                                                   "load": "sideLoad.stationSideLoad"})"));
  EXPECT_EQ((*bending)["stations"], (*load)["stations"]);
  EXPECT_NE((*bending)["meaning"].get<std::string>().find("bending moment along the body"),
            std::string::npos);
  const Json plain = readJson(results("plain") / "signals.json")["signals"];
  // Four entries more, not 316: a signal has one entry whatever its width. The loop below also
  // fixes the order, with the new entries after those of the plain run.
  EXPECT_EQ(signals.size(), plain.size() + 4);
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(signals[i], plain[i]);
}

#if AEROLOADS_HAVE_MATIO
// The variable is a struct whose field signals holds label, units and values. The dot of
// normalLoad.shear becomes an underscore in its name, as MATLAB names can't contain a dot, while
// the label keeps the dot.
TEST_F(LoggedBodyLoads, AreInTheMatFileWithTheirUnitsAndTheValuesOfTheCsv) {
  mat_t* mat = Mat_Open((results("with") / "outputs.mat").c_str(), MAT_ACC_RDONLY);
  ASSERT_NE(mat, nullptr);
  matvar_t* shear = Mat_VarRead(mat, "normalLoad_shear");
  // Mat_VarRead has loaded the variable with its data, so the file can be closed before the fields
  // are read.
  Mat_Close(mat);
  ASSERT_NE(shear, nullptr);
  matvar_t* signals = Mat_VarGetStructFieldByName(shear, "signals", 0);
  ASSERT_NE(signals, nullptr);
  const auto text = [&](const char* field) {
    const matvar_t* v = Mat_VarGetStructFieldByName(signals, field, 0);
    // The character data need not end in a null, so the length is taken from the dimensions, rows
    // times columns.
    return std::string(static_cast<const char*>(v->data), v->dims[0] * v->dims[1]);
  };
  EXPECT_EQ(text("label"), "normalLoad.shear");
  EXPECT_EQ(text("units"), "N");
  const matvar_t* values = Mat_VarGetStructFieldByName(signals, "values", 0);
  const ScenarioFiles::Csv out = csv("with");
  ASSERT_EQ(values->dims[0], out.rows.size());
  ASSERT_EQ(values->dims[1], 79u);
  const int first = out.column("normalLoad.shear[0] [N]");
  const auto* v = static_cast<const double*>(values->data);
  for (size_t row = 0; row < out.rows.size(); ++row) {
    for (size_t k = 0; k < 79; ++k) {
      // With R rows, station 2 of row 5 is at 2 * R + 5, whereas the CSV keeps the stations of a
      // row side by side.
      const double x = v[k * out.rows.size() + row];  // column-major
      // The second condition lets NaNs match whatever their sign or payload, which the text of the
      // CSV does not preserve.
      ASSERT_TRUE(sameBits(x, number(out.rows[row][first + k])) ||
                  (std::isnan(x) && std::isnan(number(out.rows[row][first + k]))));
    }
  }
  // Frees the struct along with its fields. signals and values point into it, so they are not
  // freed separately and may not be used after this.
  Mat_VarFree(shear);
}
#endif

// A small diagram: a per-station load in N (m), a per-station coefficient in m2 (a) and a block
// of single values (q).
constexpr const char* kInstances = R"({
  "m": {"plugin": "stationmix_a_sf",
        "inputs": [{"fill": 0}, {"fill": 1}, {"fill": 2}, {"fill": 3}, {"fill": 0}]},
  "a": {"plugin": "airload_sf", "inputs": [300, 2, 0, 0, 0, 0]},
  "q": {"plugin": "qbar_sf", "inputs": [1.2, "traj.speed", 3, 4, 5, 6, 7, 8]}})";

// The argument is pasted in behind the instances, so it has to begin with a comma or be empty. The
// caller must also write traj.csv beside the scenario, with a column named speed.
std::string scenarioWith(const std::string& more) {
  return std::string(R"({"time": {"start": 0, "stop": 1}, "signals": {"traj": {"file": "traj.csv"}},
    "instances": )") +
         kInstances + more + "}";
}

// log names the bending alone, so that takes its place between q.speed and traj.speed, and the
// shear, which log does not name, follows after them. The load is given by port number, yet the
// signals get the default names m.shear and m.bending.
TEST(LoggedBodyLoadsKey, WhereLogNamesThemTheyAreLoggedThereAndNowhereElse) {
  ScenarioFiles files;
  files.write("traj.csv", "time,speed\n0,0\n1,100\n");
  files.write("s.json", scenarioWith(R"(, "log": ["q.speed", "m.bending", "traj.speed"],
                                          "bodyLoads": ["m.y0"])"));
  const ProcessResult r = files.run("s.json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto out = files.readCsv("outputs.csv");
  // Time, q.speed, 79 of bending, traj.speed, 79 of shear and one last column make 162. Bending
  // takes columns 2 to 80 and shear 82 to 160, which is where the indices below come from.
  ASSERT_EQ(out.header.size(), 1 + 1 + 79 + 1 + 79 + 1u);
  EXPECT_EQ(out.header[1], "q.speed [m/s]");
  EXPECT_EQ(out.header[2], "m.bending[0] [N m]");
  EXPECT_EQ(out.header[81], "traj.speed");
  EXPECT_EQ(out.header[82], "m.shear[0] [N]");
  // Every station of the load is -((1 + 2 + 0) * 3 + 0) = -9 N: 79 of them at the tail.
  EXPECT_EQ(out.rows[0][82 + 78], "-711.0");
}

TEST(LoggedBodyLoadsKey, BadEntriesAreRefusedWithExitTwoNamingTheKey) {
  struct Case {
    const char* name;
    const char* more;  // the scenario's keys after "instances"
    // The text that must follow the scenario's path and a colon. Several stop before the end of
    // the message, since it is searched for as a substring.
    const char* message;
  };
  // The path names the deepest key at fault: bodyLoads[0] for an entry as a whole,
  // bodyLoads[0].shear for a name in it. In "one load twice", m.y0 and m.stationNormalLoad are the
  // same port, so both entries would log m.shear, and the second is refused with the index of the
  // first.
  const Case cases[] = {
      {"not an array", R"(, "bodyLoads": "m.y0")",
       "bodyLoads: expected an array of INSTANCE.PORT (a per-station load in N) or {\"load\""},
      {"a number", R"(, "bodyLoads": [3])", "bodyLoads[0]: expected an array of"},
      {"not a reference", R"(, "bodyLoads": ["m"])", "bodyLoads[0]: \"m\" is not a reference"},
      {"an element", R"(, "bodyLoads": ["m.y0[3]"])",
       "bodyLoads[0]: expected a whole port, without an element"},
      {"no load", R"(, "bodyLoads": [{"shear": "s"}])", "bodyLoads[0].load: missing"},
      {"an unknown key", R"(, "bodyLoads": [{"load": "m.y0", "moment": "b"}])",
       "bodyLoads[0].moment: unknown key (expected one of load, shear, bending)"},
      {"a bad name", R"(, "bodyLoads": [{"load": "m.y0", "shear": "2s"}])",
       "bodyLoads[0].shear: \"2s\" is not a name"},
      {"one name twice", R"(, "bodyLoads": [{"load": "m.y0", "shear": "b", "bending": "b"}])",
       "bodyLoads[0].bending: \"b\" is the shear's name already"},
      {"an unknown instance", R"(, "bodyLoads": ["n.y0"])",
       "bodyLoads[0]: \"n.y0\": no instance or signal set named \"n\""},
      {"an unknown port", R"(, "bodyLoads": [{"load": "m.stationNormalLod"}])",
       "bodyLoads[0].load: \"m.stationNormalLod\": m (stationmix_a_sf) has no output "
       "\"stationNormalLod\"; did you mean \"stationNormalLoad\"?"},
      {"an external signal", R"(, "bodyLoads": ["traj.speed"])",
       "bodyLoads[0]: \"traj.speed\" is an external signal column; shear and bending come from a "
       "load at body stations in N"},
      {"not per station", R"(, "bodyLoads": ["q.dynamicPressure"])",
       "bodyLoads[0]: \"q.dynamicPressure\" (q.dynamicPressure) is not given at body stations"},
      {"not in N", R"(, "bodyLoads": ["a.y0"])",
       "bodyLoads[0]: \"a.y0\" (a.sectionNormalForce1) is in 1; shear and bending come from a "
       "load at body stations in N"},
      {"a port's name", R"(, "bodyLoads": [{"load": "m.y0", "bending": "stationNormalLoad"}])",
       "bodyLoads[0].bending: \"m.stationNormalLoad\" is an output of m (stationmix_a_sf) "
       "already"},
      {"a port number", R"(, "bodyLoads": [{"load": "m.y0", "shear": "y1"}])",
       "bodyLoads[0].shear: \"m.y1\" reads as an output port number; expected a name"},
      {"one load twice", R"(, "bodyLoads": ["m.y0", "m.stationNormalLoad"])",
       "bodyLoads[1]: \"m.shear\" is logged already, by bodyLoads[0] (name the signals with "
       "{\"load\": \"m.stationNormalLoad\", \"shear\": NAME, \"bending\": NAME})"},
      {"a name of another entry",
       R"(, "bodyLoads": ["m.y0", {"load": "m.y0", "shear": "s", "bending": "shear"}])",
       "bodyLoads[1].bending: \"m.shear\" is logged already, by bodyLoads[0]"},
      {"logged twice", R"(, "log": ["m.shear", "m.shear"], "bodyLoads": ["m.y0"])",
       "log[1]: \"m.shear\" is logged already, by log[0]"},
      {"logged but not declared", R"(, "log": ["m.shear"])",
       "log[0]: \"m.shear\": m (stationmix_a_sf) has no output \"shear\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new set of files for each case, so no output of an earlier case can be mistaken for this
    // one's. The checks below do not stop the loop, and the trace tells which case failed.
    ScenarioFiles files;
    files.write("traj.csv", "time,speed\n0,0\n1,100\n");
    files.write("s.json", scenarioWith(c.more));
    const ProcessResult r = files.run("s.json");
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(files.path("s.json").string() + ": " + c.message), std::string::npos)
        << r.err;
    // With exit status 2 alone a run could still have left results behind; the file's absence
    // shows that the entry was refused before any were written.
    EXPECT_FALSE(std::filesystem::exists(files.results() / "outputs.csv"));
  }
}

}  // namespace
}  // namespace aeroloads::testing
