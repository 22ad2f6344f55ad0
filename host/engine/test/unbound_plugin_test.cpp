// A plug-in whose binding call stores no method pointers, or only some, is refused by the host
// with what it left unset, before any call through a pointer: by sfhost info, trace and run
// (exit status 1) and by the engine itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "block_instance.h"
#include "host_error.h"
#include "testing.h"

namespace aeroloads {
namespace {

struct Unbound {
  const char* block;
  const char* missing;  // what the message lists
};

const Unbound kPlugins[] = {
    {"nomethods_sf",
     "registered no mdlInitializeSampleTimes, mdlStart, mdlGetTimeOfNextVarHit, mdlOutputs, "
     "mdlUpdate, mdlZeroCrossings, mdlTerminate"},
    {"somemethods_sf", "registered no mdlOutputs, mdlTerminate"},
};

void PrintTo(const Unbound& p, std::ostream* os) { *os << p.block; }

std::filesystem::path fileOf(const Unbound& p) {
  return std::filesystem::path(AEROLOADS_TEST_PLUGIN_DIR) / (p.block + pluginExtension());
}

std::string expectedMessage(const Unbound& p) {
  return "plug-in " + fileOf(p).string() + " is no block this host can call: its binding call " +
         p.missing;
}

class UnboundPlugin : public ::testing::TestWithParam<Unbound> {};

TEST_P(UnboundPlugin, TheEngineRefusesToBindIt) {
  BlockInstance block(Plugin::load(fileOf(GetParam())));
  try {
    block.bind();
    FAIL() << "bound";
  } catch (const HostError& e) {
    EXPECT_EQ(std::string(e.what()), expectedMessage(GetParam()));
  }
  EXPECT_THROW(block.outputs(), HostError) << "an unbound block takes no calls";
}

TEST_P(UnboundPlugin, SfhostInfoTraceAndRunRefuseItWithExitStatusOne) {
  const std::string file = fileOf(GetParam()).string();
  const auto dir = testing::uniqueTemporaryPath("unbound");
  std::filesystem::create_directories(dir);
  const auto scenario = dir / "scenario.json";
  std::ofstream(scenario) << R"({"time": {"start": 0, "stop": 1}, "solver": {"maxStep": 0.5},
      "instances": {"x": {"plugin": ")"
                          << GetParam().block << R"(", "inputs": []}}})";
  const std::vector<std::vector<std::string>> commands = {
      {"info", file},
      {"trace", file},
      {"run", scenario.string(), "--plugin-dir", AEROLOADS_TEST_PLUGIN_DIR, "--output",
       (dir / "results").string()},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    const auto r = testing::runSfhost(args, "{\"t\": 0}\n");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(expectedMessage(GetParam())), std::string::npos) << r.err;
  }
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Plugins, UnboundPlugin, ::testing::ValuesIn(kPlugins),
                         [](const auto& info) { return std::string(info.param.block); });

}  // namespace
}  // namespace aeroloads
