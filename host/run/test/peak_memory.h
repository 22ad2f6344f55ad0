// The peak memory of a run through the real sfhost (POSIX: the child's resource usage).
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "scenario_files.h"

namespace aeroloads::testing {

/// The peak resident memory in KiB of sfhost with `args`, its standard output and error
/// dropped; the exit status in `exitCode`.
inline long peakMemoryOfSfhost(const std::vector<std::string>& args, int& exitCode) {
  const std::string program = sfhostProgram();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return usage.ru_maxrss;
}

/// The peak resident memory in KiB of sfhost run on the scenario, its results into `results`.
inline long peakMemoryOfRun(const ScenarioFiles& files, const std::string& scenario,
                            const std::string& results) {
  int exitCode = 0;
  const long peak = peakMemoryOfSfhost(
      {"run", files.path(scenario).string(), "--output", results, "--quiet"}, exitCode);
  EXPECT_EQ(exitCode, 0) << scenario;
  return peak;
}

}  // namespace aeroloads::testing
