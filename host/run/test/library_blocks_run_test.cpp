// Library blocks in scenarios, through sfhost run: wired beside a plug-in by name, by number,
// with constants, fills and external signals; called after what feeds them whatever the order of
// the scenario; logged with their names and units; and refused before the run with the key path
// and exit status 2 where the scenario gets them wrong (loops of either kind of block included).
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "exact_values.h"
#include "scenario_files.h"

namespace aeroloads::testing {
namespace {

/// The column of the CSV header that logs `signal` ("strip.stationForce[2]"), whatever unit
/// follows its name.
int columnOf(const ScenarioFiles::Csv& csv, const std::string& signal) {
  for (size_t c = 0; c < csv.header.size(); ++c) {
    const std::string& h = csv.header[c];
    // The name has to be the whole cell or be followed by a space, so a name does not match a
    // longer one: "half.y" does not find "half.y[0] [N]", and a caller after one element of a
    // vector must write its index.
    if (h == signal || h.rfind(signal + " ", 0) == 0) return static_cast<int>(c);
  }
  // A missing column is recorded as a failure without stopping the test. The 0 returned is still a
  // valid index in a row that has cells, so the comparisons after it go on, against the first
  // column.
  ADD_FAILURE() << "no column " << signal;
  return 0;
}

// The row must lie below csv.rows.size(), as nothing here checks it. std::stod throws on a cell
// that does not begin with a number, which fails the test. The bit comparisons below hold only if
// the decimal text of the CSV reads back to the very double that was logged.
double valueAt(const ScenarioFiles::Csv& csv, size_t row, const std::string& signal) {
  return std::stod(csv.rows[row][columnOf(csv, signal)]);
}

// The library blocks come first in the scenario and read what comes after them: each is called
// after its sources in the same evaluation, or its values would trail them by a step.
constexpr const char* kMixed = R"({
  "time": {"start": 0, "stop": 2}, "solver": {"maxStep": 0.5},
  "signals": {"traj": {"data": {"time": [0, 2], "speed": [100, 300]}}},
  "instances": {
    "offset": {"library": "sum", "parameters": {"width": 3, "unit": "N"},
               "inputs": ["net.y", {"fill": "traj.speed"}]},
    "net": {"library": "sum", "parameters": {"signs": "+-", "width": 3, "unit": "N"},
            "inputs": ["strip.stationForce", "half.y0"]},
    "half": {"library": "gain",
             "parameters": {"width": 3, "gain": [0.5, 0.25, -1], "unit": "N", "inputUnit": "N"},
             "inputs": ["strip.stationForce"]},
    "strip": {"library": "product",
              "parameters": {"width": 3, "inputWidths": [1, 3], "inputUnits": ["Pa", "m^2"],
                             "unit": "N", "name": "stationForce", "meaning": "strip force"},
              "inputs": ["q.dynamicPressure", [0.5, 0.3, 2.0]]},
    "tip": {"library": "gain", "parameters": {"gain": 3}, "inputs": ["strip.stationForce[1]"]},
    "q": {"plugin": "qbar_sf", "inputs": [1.2, "traj.speed", 3, 4, 5, 6, 7, 8]}},
  "log": ["q.dynamicPressure", "strip.stationForce", "half.y", "net.y0", "offset.y", "tip.y"]
})";

// The expected values start from the dynamic pressure logged in the same row, so each block is
// checked against what fed it there. At t = 0, q = 6000 gives forces of about 3000, 1800 and
// 12000; half is 1500, 450 and -12000; net is 1500, 1350 and 24000; offset adds the speed of 100
// to each; tip is 5400.
TEST(LibraryBlocksInARun, ComputeFromThePlugInOfTheSameEvaluation) {
  ScenarioFiles files;
  files.write("mixed.json", kMixed);
  const ProcessResult r = files.run("mixed.json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const ScenarioFiles::Csv csv = files.readCsv("outputs.csv");
  // Steps of at most 0.5 s over 2 s make at least four steps, so five rows with the start. The
  // lower bound leaves room for further rows, and it keeps the loop below from passing on an empty
  // file.
  ASSERT_GE(csv.rows.size(), 5u);
  const double area[] = {0.5, 0.3, 2.0};
  const double gain[] = {0.5, 0.25, -1};
  for (size_t row = 0; row < csv.rows.size(); ++row) {
    const double t = valueAt(csv, row, "time");
    const double speed = 100 + 100 * t;  // the signal's line from 100 m/s at 0 s to 300 at 2 s
    const double q = valueAt(csv, row, "q.dynamicPressure");
    for (int i = 0; i < 3; ++i) {
      const std::string e = "[" + std::to_string(i) + "]";
      // These products and the difference follow the chain of blocks one operation at a time. The
      // bits are compared without a tolerance, so a rearranged formula, such as force * (1 -
      // gain), could round differently and fail.
      const double force = q * area[i];
      const double half = gain[i] * force;
      const double net = force - half;
      EXPECT_BITS_EQ(force, valueAt(csv, row, "strip.stationForce" + e)) << "t = " << t;
      EXPECT_BITS_EQ(half, valueAt(csv, row, "half.y" + e)) << "t = " << t;
      EXPECT_BITS_EQ(net, valueAt(csv, row, "net.y" + e)) << "t = " << t;
      // The fill spreads the one value traj.speed over the three elements of the port, so the same
      // speed is added whatever the index i.
      EXPECT_BITS_EQ(net + speed, valueAt(csv, row, "offset.y" + e)) << "t = " << t;
    }
    // tip reads element 1 alone, whose area is 0.3. The parentheses keep the order of the run,
    // strip first and then the gain: (3 * q) * 0.3 may differ in the last bit.
    EXPECT_BITS_EQ(3 * (q * 0.3), valueAt(csv, row, "tip.y")) << "t = " << t;
  }
  // The first row by hand: 0.5 * 1.2 kg/m^3 * (100 m/s)^2 = 6000 Pa.
  EXPECT_EQ(csv.rows[0][columnOf(csv, "strip.stationForce[2]")], "12000.0");

  std::ifstream in(files.results() / "signals.json");
  const nlohmann::json signals = nlohmann::json::parse(in)["signals"];
  std::map<std::string, nlohmann::json> byColumn;
  // Entries are looked up by column name, so the checks do not depend on their order in
  // signals.json. A vector has one entry under its bare name, without an element index, unlike its
  // cells in the CSV header.
  for (const nlohmann::json& s : signals) byColumn[s["column"]] = s;
  // at() throws if the signal is not described, which fails the test here instead of comparing
  // against an empty entry.
  const nlohmann::json& strip = byColumn.at("strip.stationForce");
  // The key must be there and hold null: strip is a const reference, and operator[] on a const
  // json object has no defined result for an absent key.
  EXPECT_TRUE(strip["plugin"].is_null());
  EXPECT_EQ(strip["library"], "product");
  EXPECT_EQ(strip["unit"], "N");
  EXPECT_EQ(strip["meaning"], "strip force");
  EXPECT_EQ(strip["port"], 0);
  EXPECT_EQ(byColumn.at("q.dynamicPressure")["plugin"], "qbar_sf");
  EXPECT_TRUE(byColumn.at("q.dynamicPressure")["library"].is_null());
  // tip gives no unit among its parameters and is described with the unit "1".
  EXPECT_EQ(byColumn.at("tip.y")["unit"], "1");
}

// qbar_sf's input 5 does not feed through: a gain of its speed fed back there is no algebraic
// loop; the plug-in runs first and the gain reads its output of the same evaluation.
TEST(LibraryBlocksInARun, FollowThePlugInWhoseInputDoesNotFeedThrough) {
  // g stands before q in the scenario, reads q.speed and feeds q's input 5, so the two refer to
  // each other. The run must still be accepted, with q called first. LoopOfAPlugInAndALibraryBlock
  // below is the contrasting case, where the gain feeds input 1 and is refused.
  ScenarioFiles files;
  files.write("feedback.json", R"({
    "time": {"start": 0, "stop": 1}, "solver": {"maxStep": 0.25},
    "signals": {"traj": {"data": {"time": [0, 1], "speed": [50, 70]}}},
    "instances": {
      "g": {"library": "gain", "parameters": {"gain": -0.5}, "inputs": ["q.speed"]},
      "q": {"plugin": "qbar_sf", "inputs": [1.2, "traj.speed", 3, 4, 5, "g.y", 7, 8]}},
    "log": ["q.speed", "g.y"]})");
  const ProcessResult r = files.run("feedback.json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const ScenarioFiles::Csv csv = files.readCsv("outputs.csv");
  // One second in steps of at most 0.25 s gives at least five rows.
  ASSERT_GE(csv.rows.size(), 5u);
  for (size_t row = 0; row < csv.rows.size(); ++row) {
    // Halving a double of this size and changing its sign is exact, so rounding can't explain a
    // difference: if the bits disagree, g did not read the speed logged in the same row.
    EXPECT_BITS_EQ(-0.5 * valueAt(csv, row, "q.speed"), valueAt(csv, row, "g.y")) << row;
  }
}

// One refused scenario. The members point to string literals, which live as long as the program,
// so the copies that gtest makes of a case stay valid.
struct Refused {
  // Becomes the last part of the test's name, so it has to be unique within the table and made of
  // characters that gtest accepts there: no spaces, dots or hyphens.
  const char* name;
  // The JSON object pasted in as the value of "instances". It may read traj.speed, which the
  // surrounding scenario defines for all the cases.
  const char* instances;
  // The text expected straight after the scenario's path. It is searched for as a substring, so it
  // may stop before the message does, as in the cases that leave a parenthesis open.
  const char* message;
};

// The start of each message is the key path at fault. In InputLeftOut the three signs "+-+" make
// three ports and two inputs are given, so the path is inputs[2]. In LoopThroughThreeBlocks s
// feeds q's input 1, q.speed feeds g, and g.y returns to port 1 of s; the message starts from s,
// which comes first in the scenario.
const Refused kRefused[] = {
    {"UnknownParameter", R"({"g": {"library": "gain", "parameters": {"widht": 2}, "inputs": [1]}})",
     "instances.g.parameters.widht: unknown parameter of gain; did you mean \"width\"?"},
    {"ParameterOfTheWrongType",
     R"({"g": {"library": "gain", "parameters": {"gain": "2"}, "inputs": [1]}})",
     "instances.g.parameters.gain: expected a number, or an array of 1 number (one per element), "
     "got a string"},
    {"ParametersNotAnObject", R"({"g": {"library": "gain", "parameters": 2, "inputs": [1]}})",
     "instances.g.parameters: expected an object of parameters, got number"},
    {"UnknownLibraryBlock", R"({"g": {"library": "gian", "inputs": [1]}})",
     "instances.g.library: no library block named \"gian\"; did you mean \"gain\"? (library "
     "blocks: gain, product, sum"},
    {"LibraryBlockNamedAsAPlugIn", R"({"g": {"plugin": "gain", "inputs": [1]}})",
     "instances.g.plugin: \"gain\" is a library block, not a plug-in (write \"library\": "
     "\"gain\")"},
    {"BothPlugInAndLibrary", R"({"g": {"plugin": "qbar_sf", "library": "gain", "inputs": [1]}})",
     "instances.g: expected either \"plugin\" or \"library\", not both"},
    {"NeitherPlugInNorLibrary", R"({"g": {"inputs": [1]}})",
     "instances.g.plugin: missing (expected a plug-in name such as qbar_sf, or \"library\": a "
     "library block such as gain)"},
    {"ParametersOfAPlugIn",
     R"({"q": {"plugin": "qbar_sf", "parameters": {}, "inputs": [1.2, 2, 3, 4, 5, 6, 7, 8]}})",
     "instances.q.parameters: only a library block (\"library\": NAME) takes parameters"},
    {"ElementsOtherThanTheWidth",
     R"({"p": {"library": "product", "parameters": {"width": 3}, "inputs": [[1, 2, 3], [1, 2]]}})",
     "instances.p.inputs[1]: expected 3 elements (input port 1 of product is a vector of 3), got "
     "2"},
    {"PortOtherThanTheWidth",
     R"({"p": {"library": "product", "parameters": {"width": 3}, "inputs": [[1, 2, 3], "q.speed"]},
         )"
     "\"q\": {\"plugin\": \"qbar_sf\", \"inputs\": [1.2, \"traj.speed\", 3, 4, 5, 6, 7, 8]}}",
     "instances.p.inputs[1]: \"q.speed\" has 1 element, expected 3 (input port 1 of product is a "
     "vector of 3)"},
    {"InputLeftOut",
     R"({"s": {"library": "sum", "parameters": {"signs": "+-+"}, "inputs": [1, 2]}})",
     "instances.s.inputs[2]: not connected (input port 2 of sum is a vector of 1"},
    {"UnknownOutput",
     R"({"g": {"library": "gain", "inputs": [1]}, "h": {"library": "gain", "inputs": ["g.out"]}})",
     "instances.h.inputs[0]: \"g.out\": g (gain) has no output \"out\" (its outputs: y; or y0 to "
     "y0)"},
    {"LoopOfAPlugInAndALibraryBlock",
     R"({"g": {"library": "gain", "parameters": {"gain": 2}, "inputs": ["q.speed"]},
         "q": {"plugin": "qbar_sf", "inputs": [1.2, "g.y", 3, 4, 5, 6, 7, 8]}})",
     "instances.g: algebraic loop through direct-feedthrough inputs: g.y (y0) -> q.speed (input "
     "1), q.speed (y1) -> g.u (input 0) (on the loop: g (library block gain), q (plug-in "
     "qbar_sf)"},
    {"LoopThroughThreeBlocks",
     R"({"s": {"library": "sum", "inputs": ["traj.speed", "g.y"]},
         "q": {"plugin": "qbar_sf", "inputs": [1.2, "s.y", 3, 4, 5, 6, 7, 8]},
         "g": {"library": "gain", "inputs": ["q.speed"]}})",
     "instances.s: algebraic loop through direct-feedthrough inputs: s.y (y0) -> q.speed (input "
     "1), q.speed (y1) -> g.u (input 0), g.y (y0) -> s.u1 (input 1) (on the loop: s (library "
     "block sum), q (plug-in qbar_sf), g (library block gain)"},
    // w waits on the loop without being on it: the message names the loop alone, from its
    // instance first in the scenario.
    {"LoopBehindAnInstanceThatWaitsOnIt",
     R"({"w": {"library": "gain", "inputs": ["b.y"]}, "a": {"library": "gain", "inputs": ["b.y"]},
         "b": {"library": "gain", "inputs": ["a.y"]}})",
     "instances.a: algebraic loop through direct-feedthrough inputs: a.y (y0) -> b.u (input 0), "
     "b.y (y0) -> a.u (input 0) (on the loop: a (library block gain), b (library block gain);"},
    {"LoopOfOneLibraryBlock", R"({"s": {"library": "sum", "inputs": ["s.y", 1]}})",
     "instances.s: algebraic loop through direct-feedthrough inputs: s.y (y0) -> s.u0 (input 0) "
     "(on the loop: s (library block sum)"},
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Refused.
// Without it a failing case would be printed as the raw bytes of its pointers.
void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

class LibraryBlocksRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(LibraryBlocksRefused, BeforeTheRunWithTheKeyPathAndExitTwo) {
  const Refused& c = GetParam();
  ScenarioFiles files;
  // The instances are joined in as text between this head and a closing brace. The path that write
  // returns is kept because the expected message begins with it.
  const auto scenario = files.write("bad.json", std::string(R"({"time": {"start": 0, "stop": 1},
        "signals": {"traj": {"data": {"time": [0, 1], "speed": [50, 70]}}}, "instances": )") +
                                                    c.instances + "}");
  const ProcessResult r = files.run("bad.json");
  EXPECT_EQ(r.exitCode, 2) << r.err;
  // Program name, path and key path are checked as one string, so a message that names the right
  // key after the wrong file does not pass.
  EXPECT_NE(r.err.find("sfhost: " + scenario.string() + ": " + c.message), std::string::npos)
      << r.err;
  // A refusal must come before any results are written, so the output file may not exist at all.
  EXPECT_FALSE(std::filesystem::exists(files.results() / "outputs.csv"));
}

// The generator replaces gtest's running index with the case's name, so a case can be picked by a
// filter and keeps its name when others are added before it.
INSTANTIATE_TEST_SUITE_P(Cases, LibraryBlocksRefused, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace aeroloads::testing
