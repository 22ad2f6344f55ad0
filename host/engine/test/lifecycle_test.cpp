// Repeated runs of every built plug-in: bind, start, a few calls, terminate. The suite also runs
// this test under valgrind, which fails it on any leaked or misused memory.
#include <gtest/gtest.h>

#include <filesystem>

#include "testing.h"

namespace aeroloads {
namespace {

std::vector<std::filesystem::path> builtPlugins() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(testing::pluginDirectory())) {
    if (entry.path().extension() == pluginExtension()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(Lifecycle, RepeatedStartTerminateCyclesOfEveryPlugin) {
  const auto files = builtPlugins();
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    const auto plugin = Plugin::load(file);
    for (int cycle = 0; cycle < 20; ++cycle) {
      BlockInstance block(plugin);
      block.bind();
      block.initializeSampleTimes();
      ASSERT_TRUE(block.start()) << file << ": " << block.errorStatus();
      for (int call = 0; call < 3; ++call) {
        for (int p = 0; p < block.numInputs(); ++p) {
          for (double& x : block.input(p)) x = 0.25 * (call + 1) - 0.5 * p;
        }
        testing::hostCall(block, 10.0 * call + cycle, call != 1);
      }
      block.terminate();
      ASSERT_EQ(block.record().userData, nullptr) << file;
    }
    // A refused start leaves nothing allocated either.
    InstanceOptions fixedStep;
    fixedStep.variableStepSolver = false;
    BlockInstance refused(plugin, fixedStep);
    refused.bind();
    EXPECT_FALSE(refused.start());
    refused.terminate();
  }
}

}  // namespace
}  // namespace aeroloads
