// sfhost info of a library block as a user reads it: summary, parameters with their defaults and
// the ports the defaults make, laid out as a plug-in's; the list of every block; the nearest name
// for a misspelt one.
#include <gtest/gtest.h>

#include <regex>

#include <nlohmann/json.hpp>

#include "testing.h"

namespace aeroloads {
namespace {

using testing::runSfhost;

// Compares the whole output, so a change to a summary, a parameter, a port or the spacing must be
// matched here. Columns are sized by their longest entry: the default column is 26 characters wide
// because of the quoted "the input times its gain", plus two spaces.
TEST(SfhostLibraryInfo, ShowsTheParametersAndThePortsOfTheDefaults) {
  const auto result = runSfhost({"info", "gain"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Defaults appear as JSON values, which tells the number 1 of width from the string "1" of unit;
  // the port tables show the same unit without quotes.
  EXPECT_EQ(result.out,
            "gain  (library block: y = k u element by element: y[i] = k[i] * u[i])\n"
            "\n"
            "parameters: 6 (scenario key \"parameters\")\n"
            "  name       unit  default                     meaning\n"
            "  width      -     1                           elements of the output (a "
            "body-station vector: 79)\n"
            "  gain       -     1                           k: one number for every element, or "
            "an array of width numbers\n"
            "  inputUnit  -     \"1\"                         unit of the input u\n"
            "  unit       -     \"1\"                         unit of the output y\n"
            "  name       -     \"y\"                         name of the output port\n"
            "  meaning    -     \"the input times its gain\"  meaning of the output port\n"
            "\n"
            "with the default parameters:\n"
            "\n"
            "output ports: 1\n"
            "  #  name  unit  dimensions  type    meaning\n"
            "  0  y     1     vector 1    double  the input times its gain\n"
            "\n"
            "input ports: 1\n"
            "  #  name  unit  dimensions  type    feedthrough  meaning\n"
            "  0  u     1     vector 1    double  direct       the signal scaled\n");
}

// Checks the JSON form on a block whose number of ports comes from a parameter: the two signs of
// the default "++" give the two inputs u0 and u1.
TEST(SfhostLibraryInfo, GivesTheSameAsJson) {
  const auto result = runSfhost({"info", "--json", "sum"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const nlohmann::json j = nlohmann::json::parse(result.out);
  EXPECT_EQ(j["name"], "sum");
  EXPECT_EQ(j["library"], true);
  std::vector<std::string> names;
  for (const auto& p : j["parameters"]) names.push_back(p["name"]);
  // The order matters as well as the names: the checks below rely on index 0 being signs and index
  // 2 being inputWidths.
  EXPECT_EQ(names,
            (std::vector<std::string>{"signs", "width", "inputWidths", "unit", "name", "meaning"}));
  EXPECT_EQ(j["parameters"][0]["default"], "++");
  // A default of null stands for no fixed value; the inputs still come out one element wide.
  EXPECT_TRUE(j["parameters"][2]["default"].is_null());
  // Fatal on a mismatch, because indexing a constant JSON array past its end is undefined.
  ASSERT_EQ(j["inputs"].size(), 2u);
  EXPECT_EQ(j["inputs"][1]["name"], "u1");
  EXPECT_EQ(j["inputs"][1]["width"], 1);
  EXPECT_EQ(j["inputs"][1]["directFeedthrough"], true);
  ASSERT_EQ(j["outputs"].size(), 1u);
  EXPECT_EQ(j["outputs"][0]["name"], "y");
  EXPECT_EQ(j["outputs"][0]["unit"], "1");
}

// A block with continuous states lists them with their units and initial values; its inputs that
// only its derivatives read are no direct feedthrough.
TEST(SfhostLibraryInfo, ShowsTheContinuousStatesOfABlockThatHasThem) {
  const auto text = runSfhost({"info", "integrator"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // One search string spans the input row and the states table, so it also proves that the states
  // follow directly after the last input.
  EXPECT_NE(text.out.find("  0  u     1     vector 1    double  none         the rate integrated\n"
                          "\n"
                          "continuous states: 1 (integrated by the run's solver)\n"
                          "  #  name  unit  initial\n"
                          "  0  y[0]  1     0.0\n"),
            std::string::npos)
      << text.out;
  const auto result = runSfhost({"info", "--json", "rigidBody"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const nlohmann::json j = nlohmann::json::parse(result.out);
  // Three positions, three velocities, four quaternion elements and three rates make 13; the loop
  // below relies on that count.
  ASSERT_EQ(j["states"].size(), 13u);
  // Level, at rest, at the launch site: the quaternion is (1, 0, 0, 0).
  const char* const names[] = {
      "position.north", "position.east", "position.down", "bodyVelocity.x", "bodyVelocity.y",
      "bodyVelocity.z", "quaternion.q0", "quaternion.q1", "quaternion.q2",  "quaternion.q3",
      "rates.x",        "rates.y",       "rates.z"};
  for (size_t k = 0; k < 13; ++k) {
    EXPECT_EQ(j["states"][k]["name"], names[k]);
    // Index 6 is quaternion.q0, after the three positions and three velocities, and is the one
    // state that starts at 1.
    EXPECT_EQ(j["states"][k]["initial"], k == 6 ? 1.0 : 0.0);
  }
  EXPECT_EQ(j["states"][12]["unit"], "rad/s");
  const bool feedthrough[] = {true, false, true, false, false};  // force, moment, mass, I, I'
  for (size_t p = 0; p < 5; ++p) EXPECT_EQ(j["inputs"][p]["directFeedthrough"], feedthrough[p]);
}

TEST(SfhostLibraryInfo, ListsLibraryBlocksAndPlugIns) {
  const auto result = runSfhost({"info", "--list"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // One line per block, the summaries in one column whatever the longest name.
  EXPECT_TRUE(std::regex_search(
      result.out, std::regex("library blocks: [0-9]+ \\(in a scenario: \"library\": NAME\\)\n"
                             "  gain( +)y = k u element by element.*\n"
                             "  product( +)y = a b element by element")))
      << result.out;
  // Searched on its own because, unlike gain and product above, no neighbouring line is fixed for
  // sum. The plus signs and dots of the summary are escaped to match literally.
  EXPECT_TRUE(
      std::regex_search(result.out, std::regex("\n  sum +y = s0 u0 \\+ s1 u1 \\+ \\.\\.\\.")))
      << result.out;
  EXPECT_NE(result.out.find("(in a scenario: \"plugin\": NAME)"), std::string::npos);
  // The space after the name keeps a longer name with the same beginning from matching.
  EXPECT_NE(result.out.find("  qbar_sf "), std::string::npos) << result.out;

  const auto json = runSfhost({"info", "--list", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const nlohmann::json j = nlohmann::json::parse(json.out);
  // Index 1 agrees with the text list, where product comes right after gain.
  EXPECT_EQ(j["library"][1]["name"], "product");
  bool qbar = false;
  // Scans the whole array, so the position of qbar_sf among the plug-ins is left open.
  for (const auto& p : j["plugins"]) qbar = qbar || p["name"] == "qbar_sf";
  EXPECT_TRUE(qbar) << json.out;
}

// Each row checks one fragment of standard error, so a command appears twice where two fragments
// matter. The last two rows are usage errors, which share exit status 2 with unknown names.
TEST(SfhostLibraryInfo, SuggestsTheNearestNameOfEitherKind) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"info", "gian"}, "sfhost: no library block or plug-in named gian in\n"},
      {{"info", "gian"}, "\ndid you mean \"gain\"? (a library block: sfhost info --list)\n"},
      {{"info", "qbar_fs"}, "named qbar_fs in\n"},
      {{"info", "qbar_fs"}, "\ndid you mean \"qbar_sf\"?\n"},
      {{"info", "prodcut", "--json"}, "\ndid you mean \"product\"? (a library block"},
      {{"info"}, "sfhost: info: expected BLOCK or --list"},
      {{"info", "--list", "gain"}, "excludes"},
  };
  for (const auto& c : cases) {
    const auto result = runSfhost(c.args);
    EXPECT_EQ(result.exitCode, 2) << c.message;
    // The line breaks inside a fragment pin its place: "?\n" after qbar_sf proves that a plug-in
    // suggestion carries no library note, while gain and product do.
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // Standard output stays empty on failure, also with --json, so a program reading it gets no
    // partial document.
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
}

}  // namespace
}  // namespace aeroloads
