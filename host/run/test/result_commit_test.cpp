// The results of a run are committed together: through the real sfhost, a run that fails (a full
// disk, a rename that cannot be made, SIGINT or SIGTERM) leaves no result file under its own name
// and no .partial file, only failed-run.txt; a scenario refused before the run leaves the earlier
// results alone; a killed run's .partial files go with the next run into the directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "mount_namespace.h"
#include "peak_memory.h"
#include "scenario_files.h"

namespace aeroloads::testing {
namespace {

// One qbar_sf for a long time in small steps: a run that lasts until it is stopped.
constexpr const char* kLongRun = R"({
  "time": {"start": 0, "stop": 100000},
  "solver": {"maxStep": 0.001},
  "instances": {"a": {"plugin": "qbar_sf", "inputs": [1.2, 300, 3, 4, 5, 6, 7, 8]}}
})";

// The same with a continuous state, which the integrator's loop steps: it stops alike.
constexpr const char* kLongRunWithStates = R"({
  "time": {"start": 0, "stop": 100000},
  "solver": {"maxStep": 0.001},
  "instances": {"x": {"library": "integrator", "inputs": [2.5]},
                "a": {"plugin": "qbar_sf", "inputs": [1.2, "x.y", 3, 4, 5, 6, 7, 8]}}
})";

std::vector<std::string> filesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string textOf(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const std::vector<std::string> kOnlyFailedRun = {"failed-run.txt"};

TEST(ResultCommit, ScenarioRefusedBeforeTheRunLeavesTheEarlierResults) {
  ScenarioFiles files;
  files.write("good.json", R"({"time": {"start": 0, "stop": 1},
    "instances": {"a": {"plugin": "qbar_sf", "inputs": [1.2, 300, 3, 4, 5, 6, 7, 8]}}})");
  files.write("bad.json", R"({"time": {"start": 0, "stop": 1},
    "instances": {"a": {"plugin": "qbar_sf", "inputs": [1.2, 300]}}})");
  ASSERT_EQ(files.run("good.json").exitCode, 0);
  const auto before = filesIn(files.results());
  const std::string csv = textOf(files.results() / "outputs.csv");
  EXPECT_EQ(files.run("bad.json").exitCode, 2);
  EXPECT_EQ(filesIn(files.results()), before);
  EXPECT_EQ(textOf(files.results() / "outputs.csv"), csv);
}

TEST(ResultCommit, PartialFilesOfAKilledRunGoWithTheNextRun) {
  ScenarioFiles files;
  files.write("good.json", R"({"time": {"start": 0, "stop": 1}, "output": {"mat": false},
    "instances": {"a": {"plugin": "qbar_sf", "inputs": [1.2, 300, 3, 4, 5, 6, 7, 8]}}})");
  std::filesystem::create_directories(files.results());
  files.write("results/outputs.mat.partial", "a killed run's MAT file");
  files.write("results/outputs.mat.rows.partial", "a killed run's rows");
  files.write("results/failed-run.txt", "an earlier failure");
  files.write("results/outputs.mat", "an earlier run's MAT file, which this run does not write");
  // Left by a run killed while it removed the files before it (they are renamed aside first).
  files.write("results/outputs.csv.earlier.partial", "an earlier run's CSV");
  files.write("results/outputs.csv.stale.partial", "a killed run's CSV");
  ASSERT_EQ(files.run("good.json").exitCode, 0);
  EXPECT_EQ(filesIn(files.results()),
            (std::vector<std::string>{"complete", "extrapolation.csv", "outputs.csv",
                                      "signals.json", "zero-crossings.csv"}));
}

TEST(ResultCommit, RenameThatFailsLeavesNoneOfTheFiles) {
  ScenarioFiles files;
  files.write("good.json", R"({"time": {"start": 0, "stop": 1},
    "instances": {"a": {"plugin": "qbar_sf", "inputs": [1.2, 300, 3, 4, 5, 6, 7, 8]}}})");
  // A directory in the way of the last file to be renamed: the run leaves it alone, and the
  // files renamed before it go again.
  std::filesystem::create_directories(files.results() / "zero-crossings.csv" / "in-the-way");
  const ProcessResult r = files.run("good.json");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("cannot rename " + (files.results() / "zero-crossings.csv").string() +
                       ".partial to zero-crossings.csv: "),
            std::string::npos)
      << r.err;
  EXPECT_EQ(filesIn(files.results()),
            (std::vector<std::string>{"failed-run.txt", "zero-crossings.csv"}));
  EXPECT_NE(textOf(files.results() / "failed-run.txt").find("cannot rename"), std::string::npos);
}

// A directory in the way of a file's .partial name, with an earlier run's results to remove: the
// run cannot start its files and fails with the reason (no crash while the earlier files go), and
// leaves the directory alone.
TEST(ResultCommit, PartialNameTakenByADirectoryFailsTheRunWithItsReason) {
  ScenarioFiles files;
  files.write("good.json", R"({"time": {"start": 0, "stop": 1},
    "instances": {"a": {"plugin": "qbar_sf", "inputs": [1.2, 300, 3, 4, 5, 6, 7, 8]}}})");
  ASSERT_EQ(files.run("good.json").exitCode, 0);
  std::filesystem::create_directories(files.results() / "outputs.csv.partial" / "in-the-way");
  const ProcessResult r = files.run("good.json");
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("cannot write " + (files.results() / "outputs.csv.partial").string() +
                       ": Is a directory"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(filesIn(files.results()),
            (std::vector<std::string>{"failed-run.txt", "outputs.csv.partial"}));
}

struct SignalCase {
  int signal;
  int exitCode;
  const char* name;
  const char* scenario = kLongRun;
};
const SignalCase kSignals[] = {{SIGINT, 130, "SIGINT"},
                               {SIGTERM, 143, "SIGTERM"},
                               {SIGINT, 130, "SIGINT", kLongRunWithStates},
                               {SIGTERM, 143, "SIGTERM", kLongRunWithStates}};

TEST(ResultCommit, SignalStopsTheRunAndLeavesOnlyFailedRun) {
  for (const SignalCase& c : kSignals) {
    SCOPED_TRACE(std::string(c.name) + (c.scenario == kLongRun ? "" : " with states"));
    ScenarioFiles files;
    files.write("long.json", c.scenario);
    const std::string program = sfhostProgram();
    const std::string scenario = files.path("long.json").string();
    const std::string results = files.results().string();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::freopen("/dev/null", "w", stdout);
      std::freopen(files.path("stderr.txt").c_str(), "w", stderr);
      execl(program.c_str(), program.c_str(), "run", scenario.c_str(), "--output", results.c_str(),
            "--quiet", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Wait until rows are being written, then stop the run.
    const auto partial = files.results() / "outputs.csv.partial";
    for (int i = 0; i < 1000; ++i) {
      std::error_code ec;
      if (std::filesystem::file_size(partial, ec) > 100000 && !ec) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, c.signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    const std::string err = textOf(files.path("stderr.txt"));
    EXPECT_NE(err.find(std::string("sfhost run: interrupted by ") + c.name + " at t = "),
              std::string::npos)
        << err;
    EXPECT_EQ(filesIn(files.results()), kOnlyFailedRun);
    EXPECT_NE(textOf(files.results() / "failed-run.txt").find(c.name), std::string::npos);
  }
}

struct FullDiskCase {
  const char* name;
  const char* output;  // the scenario's "output"
  const char* file;    // the file the disk filled in
};
const FullDiskCase kFullDisks[] = {
    {"Csv", R"({"csv": true, "mat": false})", "/results/outputs.csv.partial: "},
    {"Mat", R"({"csv": false, "mat": true, "compression": "none"})", "/results/outputs.mat"},
    {"CsvAndMat", R"({"csv": true, "mat": true})", "/results/outputs."},
};

TEST(ResultCommit, FullDiskLeavesNoneOfTheFiles) {
  for (const FullDiskCase& c : kFullDisks) {
    SCOPED_TRACE(c.name);
    ScenarioFiles files;
    const std::string scenario =
        std::string(R"({"time": {"start": 0, "stop": 200}, "solver": {"maxStep": 0.001},)") +
        R"("output": )" + c.output +
        R"(, "instances": {"a": {"plugin": "qbar_sf", "inputs": [1.2, 300, 3, 4, 5, 6, 7, 8]}}})";
    files.write("s.json", scenario);
    const std::string disk = files.path("disk").string();
    std::filesystem::create_directories(disk);
    const auto out =
        inMountNamespace("mount -t tmpfs -o size=2m none " + disk + " && " + sfhostProgram() +
                         " run " + files.path("s.json").string() + " --output " + disk +
                         "/results --quiet; echo status=$?; " + "ls " + disk + "/results");
    if (!out) GTEST_SKIP() << "no mount namespace here (unshare -rm refused): no full disk to try";
    EXPECT_NE(out->find(std::string(c.file)), std::string::npos) << *out;
    EXPECT_NE(out->find(": No space left on device\n"), std::string::npos) << *out;
    EXPECT_NE(out->find("status=1\nfailed-run.txt\n"), std::string::npos) << *out;
    EXPECT_EQ(out->substr(out->find("status=1")), "status=1\nfailed-run.txt\n");
  }
}

// The rows go to the disk as the run goes on and the MAT file is assembled from a spool (the
// CSV's rows only pass through batches): a run four times longer (1.2 million rows of eleven
// numbers, 105 MB of values) needs no more memory.
TEST(ResultCommit, RunMemoryDoesNotGrowWithItsLength) {
  ScenarioFiles files;
  for (const auto& [name, stop] : {std::pair{"short.json", 300}, {"long.json", 1200}}) {
    files.write(
        name,
        R"({"time": {"start": 0, "stop": )" + std::to_string(stop) +
            R"(}, "solver": {"maxStep": 0.001}, "output": {"csv": false, "compression": "none"},
      "instances": {"a": {"plugin": "qbar_sf", "inputs": [1.2, 300, 3, 4, 5, 6, 7, 8]}}})");
  }
  const long shortRun = peakMemoryOfRun(files, "short.json", files.path("short").string());
  const long longRun = peakMemoryOfRun(files, "long.json", files.path("long").string());
  EXPECT_GT(std::filesystem::file_size(files.path("long") / "outputs.mat"), 10u << 20);
  EXPECT_LT(longRun, shortRun + 4 * 1024)
      << "KiB: " << shortRun << " for 300 s, " << longRun << " for 1200 s";
}

}  // namespace
}  // namespace aeroloads::testing
