// Helpers for tests that go through the real path: plug-ins loaded from the build's plugins/
// directory, methods called through the engine, sfhost run as a separate process.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "block_instance.h"
#include "exact_values.h"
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
/// A path under the system's temporary directory that no other test process uses at the same
/// time (several builds may run their suites at once): STEM, the process id and a counter.
std::filesystem::path uniqueTemporaryPath(const std::string& stem);

/// Runs the built sfhost with the arguments (each shell-quoted) and the given standard input.
ProcessResult runSfhost(const std::vector<std::string>& args, const std::string& input = "");

/// Path of the build's plug-in directory and of the sfhost program.
std::string pluginDirectory();
std::string sfhostProgram();

}  // namespace aeroloads::testing
