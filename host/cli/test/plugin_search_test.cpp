// Where sfhost finds a block given by name: in --plugin-dir, then in the directories of
// AEROLOADS_PLUGIN_PATH in their order, then in the build's own plug-in directory; a path to a
// file is taken as it is; a name found nowhere is refused, naming every place searched once, the
// closest block name found there and every block found.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testing.h"

namespace aeroloads::testing {
namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
constexpr char kListSeparator = ';';
void setPluginPath(const std::string& value) { _putenv_s("AEROLOADS_PLUGIN_PATH", value.c_str()); }
// On Windows, setting a variable to an empty value removes it, which matches unsetenv in the other
// branch.
void clearPluginPath() { _putenv_s("AEROLOADS_PLUGIN_PATH", ""); }
#else
constexpr char kListSeparator = ':';
// The final 1 lets a later case overwrite the value left by an earlier one.
void setPluginPath(const std::string& value) { setenv("AEROLOADS_PLUGIN_PATH", value.c_str(), 1); }
void clearPluginPath() { unsetenv("AEROLOADS_PLUGIN_PATH"); }
#endif

// Three directories: A and B hold a copy of qbar_sf, E holds none.
class PluginSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = uniqueTemporaryPath("aeroloads-plugin-search");
    for (const char* dir : {"A", "B", "E"}) fs::create_directories(root_ / dir);
    const std::string file = "qbar_sf" + pluginExtension();
    for (const char* dir : {"A", "B"}) {
      // Real copies under separate directories: the blocks are identical, so only the path that
      // sfhost info reports shows which one was found.
      fs::copy_file(fs::path(pluginDirectory()) / file, root_ / dir / file,
                    fs::copy_options::overwrite_existing);
    }
  }
  void TearDown() override {
    // The variable belongs to the whole test process, so it is removed here lest later tests
    // search directories that are about to be deleted.
    clearPluginPath();
    fs::remove_all(root_);
  }
  std::string dir(const char* name) const { return (root_ / name).string(); }
  // Joins directories of the fixture with the platform's separator. On a system using ":", {"E",
  // "", "A"} becomes E::A, with an empty entry in the middle. An empty name in first place adds
  // nothing, because the separator is written only once there is text before it.
  std::string list(std::initializer_list<const char*> names) const {
    std::string joined;
    for (const char* name : names) {
      if (!joined.empty()) joined += kListSeparator;
      if (name[0] != '\0') joined += dir(name);  // "" leaves an empty entry
    }
    return joined;
  }
  fs::path root_;
};

// The file sfhost info reports for the block.
fs::path fileFound(const std::vector<std::string>& args) {
  const ProcessResult r = runSfhost(args);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Parsing with exceptions off yields a discarded value for bad output, which is not an object.
  // The function then returns an empty path, so the caller's comparison fails with its trace
  // instead of the test ending in an exception.
  const auto info = nlohmann::json::parse(r.out, nullptr, false);
  if (!info.is_object() || !info.contains("file")) return {};
  return fs::path(info["file"].get<std::string>());
}

TEST_F(PluginSearch, NamesAreLookedUpInOrderAndPathsTakenAsTheyAre) {
  const std::string qbar = "qbar_sf" + pluginExtension();
  // Each row isolates one step of the search by putting the block, or leaving it out, in the
  // places that come earlier. "E" exists but holds no copy, so passing over it shows that a
  // directory without the block does not end the search.
  const struct Case {
    const char* what;
    std::string pluginPath;  // empty: unset
    std::vector<std::string> args;
    fs::path expected;
  } cases[] = {
      {"--plugin-dir before the path",
       list({"B"}),
       {"info", "--json", "qbar_sf", "--plugin-dir", dir("A")},
       fs::path(dir("A")) / qbar},
      {"the path when --plugin-dir lacks the block",
       list({"B"}),
       {"info", "--json", "qbar_sf", "--plugin-dir", dir("E")},
       fs::path(dir("B")) / qbar},
      {"the path's directories in their order",
       list({"B", "A"}),
       {"info", "--json", "qbar_sf"},
       fs::path(dir("B")) / qbar},
      {"empty entries and directories without the block skipped",
       list({"E", "", "A"}),
       {"info", "--json", "qbar_sf"},
       fs::path(dir("A")) / qbar},
      {"the build's own directory last",
       list({"E"}),
       {"info", "--json", "qbar_sf", "--plugin-dir", dir("E")},
       fs::path(pluginDirectory()) / qbar},
      {"the build's own directory without a path",
       "",
       {"info", "--json", "qbar_sf"},
       fs::path(pluginDirectory()) / qbar},
      {"a file path as it is",
       list({"A"}),
       {"info", "--json", (fs::path(dir("B")) / qbar).string()},
       fs::path(dir("B")) / qbar},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case sets or clears the variable itself, so no row depends on the one before it.
    if (c.pluginPath.empty()) {
      clearPluginPath();
    } else {
      setPluginPath(c.pluginPath);
    }
    EXPECT_EQ(fileFound(c.args), c.expected);
  }
}

TEST_F(PluginSearch, ANameFoundNowhereIsRefusedNamingEveryPlaceSearched) {
  setPluginPath(list({"A", "B"}));
  // The name exists in none of the places, so the search has to go through --plugin-dir, both path
  // entries and the build's directory before it gives up.
  const ProcessResult r = runSfhost({"info", "no_such_block_sf", "--plugin-dir", dir("E")});
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_NE(r.err.find("no plug-in named no_such_block_sf in"), std::string::npos) << r.err;
  // Each search starts where the previous match ended, so the places must appear in the order they
  // are searched, not merely somewhere in the message.
  size_t at = 0;
  for (const std::string& place : {dir("E"), dir("A"), dir("B"), pluginDirectory()}) {
    const size_t found = r.err.find(place, at);
    EXPECT_NE(found, std::string::npos) << place << " in order in: " << r.err;
    // Moves on only after a match; npos plus a length would wrap around to a meaningless position
    // and confuse the checks that follow.
    if (found != std::string::npos) at = found + place.size();
  }
}

// The same directory under other spellings (a trailing slash, a relative path, the build's own)
// is searched, and named, once: where it first appears.
TEST_F(PluginSearch, EachDirectoryIsSearchedOnceHoweverItIsSpelt) {
  const fs::path build(pluginDirectory());
  const fs::path relative = fs::relative(build);
  const struct Case {
    const char* what;
    std::string pluginPath;
    std::vector<std::string> args;
    std::vector<std::string> places;  // in order, each exactly once
  } cases[] = {
      {"the build's own given as --plugin-dir and on the path",
       build.string() + kListSeparator + build.string() + "/",
       {"info", "nosuch_sf", "--plugin-dir", build.string()},
       {build.string()}},
      {"a relative spelling of the build's own on the path",
       list({"E"}) + kListSeparator + relative.string(),
       {"sizes", "nosuch_sf"},
       {dir("E"), relative.string()}},
      {"a directory twice on the path, with a dot between",
       list({"A"}) + kListSeparator + (fs::path(dir("A")) / ".").string(),
       {"trace", "nosuch_sf"},
       {dir("A"), build.string()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setPluginPath(c.pluginPath);
    const ProcessResult r = runSfhost(c.args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    const size_t from = r.err.find(" in\n");
    const size_t to = r.err.find("\nplug-ins there: ");
    ASSERT_NE(from, std::string::npos) << r.err;
    ASSERT_NE(to, std::string::npos) << r.err;
    std::string expected;
    for (const std::string& place : c.places) expected += "\n  " + place;
    EXPECT_EQ(r.err.substr(from + 3, to - from - 3), expected) << r.err;
  }
}

// A block name that is not found gets the closest one on the path, through every command that
// looks a block up and a scenario's "plugin", and the list of every block found there.
TEST_F(PluginSearch, AMisspeltNameGetsTheClosestBlockAndTheListOfBlocks) {
  clearPluginPath();
  const fs::path scenario = root_ / "s.json";
  std::ofstream(scenario) << R"({"time": {"start": 0, "stop": 1},
      "instances": {"q": {"plugin": "qbar_sfx", "inputs": [1, 2, 3, 4, 5, 6, 7, 8]}}})";
  const struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string suggestion;  // "" for none
  } cases[] = {
      {{"info", "airlod_sf"}, "", "did you mean \"airload_sf\"?"},
      {{"info", "--json", "gimbl_sf"}, "", "did you mean \"gimbal_sf\"?"},
      {{"sizes", "qbra_sf"}, "", "did you mean \"qbar_sf\"?"},
      {{"trace", "lumpload"}, "{\"t\": 0}\n", "did you mean \"lumpload_sf\"?"},
      {{"run", scenario.string(), "--quiet", "--output", (root_ / "r").string()},
       "",
       "did you mean \"qbar_sf\"?"},
      {{"info", "thoroughly_unknown"}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const ProcessResult r = runSfhost(c.args, c.input);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("no plug-in named "), std::string::npos) << r.err;
    if (c.suggestion.empty()) {
      EXPECT_EQ(r.err.find("did you mean"), std::string::npos) << r.err;
    } else {
      EXPECT_NE(r.err.find("\n" + c.suggestion + "\n"), std::string::npos) << r.err;
    }
    EXPECT_NE(r.err.find("\nplug-ins there: airdata_sf, airload_sf, fincmd_sf, finmix_sf, "
                         "gimbal_sf, lumped_sf, lumpload_sf, qbar_sf, stationmix_a_sf, "
                         "stationmix_b_sf, tiltvec_sf"),
              std::string::npos)
        << r.err;
  }
  // A scenario names the key of the plug-in it could not find.
  const ProcessResult run = runSfhost(cases[4].args);
  EXPECT_NE(run.err.find("instances.q.plugin: unknown plug-in: no plug-in named qbar_sfx in"),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace aeroloads::testing
