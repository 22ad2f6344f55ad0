// A run killed (SIGKILL: no clean-up at all) at every rename it makes, over the complete results
// of an earlier run: moving those aside and committing its own files. Whatever the point, the
// directory holds no complete marker, and both readers of results, sfhost body-loads and
// tools/plot_run.py, refuse it as not whole (exit status 2), unless it still holds the earlier
// run's files untouched (killed before the first rename); the run that is not killed leaves the
// marker, listing its files, and both read it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "scenario_files.h"

namespace aeroloads::testing {
namespace {

constexpr const char* kScenario = R"({"time": {"start": 0, "stop": 1},
  "instances": {"a": {"plugin": "qbar_sf", "inputs": [1.2, 300, 3, 4, 5, 6, 7, 8]}}})";

/// sfhost run with the kill library preloaded, killed at its `killAt`-th rename (0: never).
/// Returns the wait status.
int runKilledAt(const ScenarioFiles& files, long killAt) {
  const std::string program = sfhostProgram();
  const std::string scenario = files.path("scenario.json").string();
  const std::string results = files.results().string();
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    setenv("LD_PRELOAD", AEROLOADS_KILL_AT_RENAME_LIBRARY, 1);
    setenv("AEROLOADS_KILL_AT_RENAME", std::to_string(killAt).c_str(), 1);
    execl(program.c_str(), program.c_str(), "run", scenario.c_str(), "--output", results.c_str(),
          "--quiet", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

/// tools/plot_run.py on the results (the page alone, written beside them): exit status and the
/// standard error.
ProcessResult plotRun(const ScenarioFiles& files) {
  const std::string command = "/usr/bin/python3 " + std::string(AEROLOADS_PLOT_RUN) + " " +
                              files.results().string() + " --no-png --output " +
                              files.path("report").string() + " --sfhost " + sfhostProgram() +
                              " 2>&1 >/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string err;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) err.append(buffer, n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", err};
}

std::vector<std::string> filesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string textOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(KilledCommit, AReaderRefusesTheResultsOfARunKilledAtAnyRename) {
  ScenarioFiles files;
  files.write("scenario.json", kScenario);
  const std::string notWhole = files.results().string() +
                               ": not the whole results of a run: no "
                               "complete marker, and ";
  const std::vector<std::string> earlierFiles = {"extrapolation.csv", "outputs.csv", "outputs.mat",
                                                 "signals.json", "zero-crossings.csv"};
  long killAt = 1;
  int refused = 0;
  for (; killAt < 40; ++killAt) {
    SCOPED_TRACE("killed at rename " + std::to_string(killAt));
    std::filesystem::remove_all(files.results());
    ASSERT_EQ(files.run("scenario.json").exitCode, 0);
    ASSERT_TRUE(std::filesystem::exists(files.results() / "complete"));
    const std::string earlierCsv = textOf(files.results() / "outputs.csv");
    const int status = runKilledAt(files, killAt);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) break;  // fewer renames than killAt
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_FALSE(std::filesystem::exists(files.results() / "complete"));
    const ProcessResult bodyLoads = runSfhost({"body-loads", files.results().string()});
    const ProcessResult plot = plotRun(files);
    if (filesIn(files.results()) == earlierFiles) {
      // Killed after the marker went but before anything else changed: the earlier run's whole
      // set, which the readers read.
      EXPECT_EQ(textOf(files.results() / "outputs.csv"), earlierCsv);
      EXPECT_EQ(bodyLoads.exitCode, 0) << bodyLoads.err;
      EXPECT_EQ(plot.exitCode, 0) << plot.err;
      continue;
    }
    ++refused;
    EXPECT_EQ(bodyLoads.exitCode, 2);
    EXPECT_EQ(bodyLoads.err.find("sfhost: " + notWhole), 0u) << bodyLoads.err;
    EXPECT_EQ(plot.exitCode, 2);
    EXPECT_EQ(plot.err.find("plot_run.py: " + notWhole), 0u) << plot.err;
  }
  // The earlier run's five files moved aside (its marker removed, not renamed), then this run's
  // five files and its marker committed: eleven renames, every one but the first leaving a
  // .partial file.
  EXPECT_EQ(killAt, 12);
  EXPECT_EQ(refused, 10);

  EXPECT_EQ(textOf(files.results() / "complete"),
            "outputs.csv\noutputs.mat\nzero-crossings.csv\nextrapolation.csv\nsignals.json\n");
  EXPECT_EQ(runSfhost({"body-loads", files.results().string()}).exitCode, 0);
  const ProcessResult plot = plotRun(files);
  EXPECT_EQ(plot.exitCode, 0) << plot.err;
}

}  // namespace
}  // namespace aeroloads::testing
