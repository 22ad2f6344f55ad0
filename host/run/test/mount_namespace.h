// Scripts run in a new user and mount namespace (POSIX), where a test may mount a small tmpfs to
// fill a disk.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace aeroloads::testing {

/// Runs a shell script in a new user and mount namespace, where it may mount a tmpfs; its
/// standard output, or nullopt where the machine allows no such namespace.
inline std::optional<std::string> inMountNamespace(const std::string& script) {
  if (std::system("unshare -rm true >/dev/null 2>&1") != 0) return std::nullopt;
  const std::string command = "unshare -rm sh -c '" + script + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

}  // namespace aeroloads::testing
