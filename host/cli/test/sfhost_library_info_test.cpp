// sfhost info of a library block as a user reads it: summary, parameters with their defaults and
// the ports the defaults make, laid out as a plug-in's; the list of every block; the nearest name
// for a misspelt one.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testing.h"

namespace aeroloads {
namespace {

using testing::runSfhost;

TEST(SfhostLibraryInfo, ShowsTheParametersAndThePortsOfTheDefaults) {
  const auto result = runSfhost({"info", "gain"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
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

TEST(SfhostLibraryInfo, GivesTheSameAsJson) {
  const auto result = runSfhost({"info", "--json", "sum"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const nlohmann::json j = nlohmann::json::parse(result.out);
  EXPECT_EQ(j["name"], "sum");
  EXPECT_EQ(j["library"], true);
  std::vector<std::string> names;
  for (const auto& p : j["parameters"]) names.push_back(p["name"]);
  EXPECT_EQ(names,
            (std::vector<std::string>{"signs", "width", "inputWidths", "unit", "name", "meaning"}));
  EXPECT_EQ(j["parameters"][0]["default"], "++");
  EXPECT_TRUE(j["parameters"][2]["default"].is_null());
  ASSERT_EQ(j["inputs"].size(), 2u);
  EXPECT_EQ(j["inputs"][1]["name"], "u1");
  EXPECT_EQ(j["inputs"][1]["width"], 1);
  EXPECT_EQ(j["inputs"][1]["directFeedthrough"], true);
  ASSERT_EQ(j["outputs"].size(), 1u);
  EXPECT_EQ(j["outputs"][0]["name"], "y");
  EXPECT_EQ(j["outputs"][0]["unit"], "1");
}

TEST(SfhostLibraryInfo, ListsLibraryBlocksAndPlugIns) {
  const auto result = runSfhost({"info", "--list"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("library blocks: 3 (in a scenario: \"library\": NAME)\n  gain     "
                            "y = k u element by element"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("\n  sum      y = s0 u0 + s1 u1 + ..."), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("(in a scenario: \"plugin\": NAME)"), std::string::npos);
  EXPECT_NE(result.out.find("  qbar_sf "), std::string::npos) << result.out;

  const auto json = runSfhost({"info", "--list", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const nlohmann::json j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["library"][1]["name"], "product");
  bool qbar = false;
  for (const auto& p : j["plugins"]) qbar = qbar || p["name"] == "qbar_sf";
  EXPECT_TRUE(qbar) << json.out;
}

TEST(SfhostLibraryInfo, SuggestsTheNearestNameOfEitherKind) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"info", "gian"},
       "sfhost: no library block or plug-in named gian; did you mean \"gain\"? (sfhost info "
       "--list lists them); plug-ins were looked for in\n"},
      {{"info", "qbar_fs"}, "named qbar_fs; did you mean \"qbar_sf\"?"},
      {{"info", "prodcut", "--json"}, "named prodcut; did you mean \"product\"?"},
      {{"info"}, "sfhost: info: expected BLOCK or --list"},
      {{"info", "--list", "gain"}, "excludes"},
  };
  for (const auto& c : cases) {
    const auto result = runSfhost(c.args);
    EXPECT_EQ(result.exitCode, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
}

}  // namespace
}  // namespace aeroloads
