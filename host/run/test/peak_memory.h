// The peak memory of a run through the real sfhost (POSIX: the child's resource usage).
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "scenario_files.h"

namespace aeroloads::testing {

/// The peak resident memory in KiB of sfhost run on the scenario, its results into `results`.
inline long peakMemoryOfRun(const ScenarioFiles& files, const std::string& scenario,
                            const std::string& results) {
  const std::string program = sfhostProgram();
  const std::string path = files.path(scenario).string();
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    execl(program.c_str(), program.c_str(), "run", path.c_str(), "--output", results.c_str(),
          "--quiet", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << scenario;
  return usage.ru_maxrss;
}

}  // namespace aeroloads::testing
