// Helpers for tests that go through the real path: plug-ins loaded from the build's plugins/
// directory, methods called through the engine, sfhost run as a separate process.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "block_instance.h"
#include "plugin.h"

namespace aeroloads::testing {

/// The built plug-in of that S-function name.
std::shared_ptr<const Plugin> loadBuiltPlugin(const std::string& name);

/// A block bound, with sample times set and started under a variable-step solver.
std::unique_ptr<BlockInstance> startedBlock(const std::string& name, InstanceOptions options = {});

/// One host call: set time and step type, copy the inputs (one vector per port; an empty outer
/// vector keeps the previous values), mdlOutputs, mdlZeroCrossings if registered, and mdlUpdate
/// in a major step. Fails the test on a block error status.
void hostCall(BlockInstance& block, double t, bool major,
              const std::vector<std::vector<double>>& inputs = {});

/// The outputs of the last call, one vector per port.
std::vector<std::vector<double>> outputsOf(const BlockInstance& block);

struct ProcessResult {
  int exitCode;
  std::string out;
  std::string err;
};
/// Runs the built sfhost with the arguments (each shell-quoted) and the given standard input.
ProcessResult runSfhost(const std::vector<std::string>& args, const std::string& input = "");

/// Path of the build's plug-in directory and of the sfhost program.
std::string pluginDirectory();
std::string sfhostProgram();

/// Expects `actual` to round to the decimal `stated` ("0.3502", "-7.7126e-05"): within half a
/// unit of its last written digit, counting at least four significant digits.
void expectStated(double actual, const std::string& stated);

inline uint64_t bitsOf(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}
inline double fromBits(uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

}  // namespace aeroloads::testing

/// Bitwise equality of two doubles, with both values shown in hex on failure.
#define EXPECT_BITS_EQ(expected, actual)                                                       \
  EXPECT_EQ(::aeroloads::testing::bitsOf(expected), ::aeroloads::testing::bitsOf(actual))      \
      << "expected " << (expected) << ", got " << (actual)
