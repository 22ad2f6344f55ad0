#include "testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "host_error.h"

namespace aeroloads::testing {

std::string pluginDirectory() { return AEROLOADS_BUILD_PLUGIN_DIR; }
std::string sfhostProgram() { return AEROLOADS_SFHOST_PROGRAM; }

std::shared_ptr<const Plugin> loadBuiltPlugin(const std::string& name) {
  return Plugin::load(std::filesystem::path(pluginDirectory()) / (name + pluginExtension()));
}

std::unique_ptr<BlockInstance> startedBlock(const std::string& name, InstanceOptions options) {
  auto block = std::make_unique<BlockInstance>(loadBuiltPlugin(name), options);
  block->bind();
  block->initializeSampleTimes();
  if (!block->start()) throw HostError(block->errorStatus());
  return block;
}

void hostCall(BlockInstance& block, double t, bool major,
              const std::vector<std::vector<double>>& inputs) {
  block.setTime(t, major);
  if (!inputs.empty()) {
    ASSERT_EQ(static_cast<int>(inputs.size()), block.numInputs());
    for (int p = 0; p < block.numInputs(); ++p) {
      ASSERT_EQ(inputs[p].size(), block.input(p).size()) << "input port " << p;
      std::copy(inputs[p].begin(), inputs[p].end(), block.input(p).begin());
    }
  }
  block.outputs();
  ASSERT_EQ(block.errorStatus(), nullptr) << block.errorStatus();
  if (ssGetNumNonsampledZCs(&block.record()) > 0) {
    block.zeroCrossings();
    ASSERT_EQ(block.errorStatus(), nullptr) << block.errorStatus();
  }
  if (major) block.update();
}

std::vector<std::vector<double>> outputsOf(const BlockInstance& block) {
  std::vector<std::vector<double>> out;
  for (int p = 0; p < block.numOutputs(); ++p) {
    out.emplace_back(block.output(p).begin(), block.output(p).end());
  }
  return out;
}

void expectStated(double actual, const std::string& stated) {
  const double value = std::stod(stated);
  std::string mantissa = stated.substr(0, stated.find('e'));
  mantissa.erase(std::remove_if(mantissa.begin(), mantissa.end(),
                                [](char c) { return c == '-' || c == '.'; }),
                 mantissa.end());
  mantissa.erase(0, mantissa.find_first_not_of('0'));
  const int digits = std::max<int>(static_cast<int>(mantissa.size()), 4);
  const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(value))) - digits + 1);
  EXPECT_LE(std::fabs(actual - value), 0.5 * unit) << actual << " is not " << stated;
}

namespace {
std::string shellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}
std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
}  // namespace

ProcessResult runSfhost(const std::vector<std::string>& args, const std::string& input) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("sfhost-test-" + std::to_string(::getpid()) + "-" +
                    std::to_string(reinterpret_cast<uintptr_t>(&input)));
  std::filesystem::create_directories(dir);
  {
    std::ofstream(dir / "in") << input;
  }
  std::string command = shellQuote(sfhostProgram());
  for (const auto& a : args) command += " " + shellQuote(a);
  command += " <" + shellQuote((dir / "in").string()) + " >" + shellQuote((dir / "out").string()) +
             " 2>" + shellQuote((dir / "err").string());
  const int status = std::system(command.c_str());
  ProcessResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(dir / "out"),
                       readFile(dir / "err")};
  std::filesystem::remove_all(dir);
  return result;
}

}  // namespace aeroloads::testing
