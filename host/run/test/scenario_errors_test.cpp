// Bad scenarios: the run library refuses each before the run with an InputError naming the path
// of the offending key and what was expected, and writes no result file; sfhost run reports it
// with exit status 2.
#include <gtest/gtest.h>

#include "host_error.h"
#include "run_scenario.h"
#include "scenario.h"
#include "scenario_files.h"

namespace aeroloads::testing {
namespace {

// Rows of scenario fragments are pasted into one JSON template, written to a per-test directory
// and run in-process through the library. The text of the thrown error is compared with the row's
// expected fragments, and the results directory is checked for the absence of outputs.csv. One
// further test sends the first row through the sfhost command, so that row serves both paths. Rows
// are initialised by position, so the order of the fields is part of the table's format.
struct BadScenario {
  // Ends up in the googletest name, so it must be unique in the table and use only letters and
  // digits.
  const char* name;
  const char* instances;  // the "instances" object; the rest of the scenario is shared
  // Matched as a substring, so a row may stop early: InputLeftOut ends at "is a vector of 1" with
  // its bracket still open.
  const char* message;    // what stderr must contain
  // Pasted as raw JSON, so a row can close the object and add a sibling key: {"maxStep": 0.5},
  // "output": {"interval": -0.01} becomes two top-level entries of the scenario.
  const char* solver = R"({"maxStep": 0.5})";
  // The default rows span 0 to 10 s, exactly the template's run time. SignalFileShort stops at 5 s
  // and is refused for that alone.
  const char* signalFile = "time,speed\n0,0\n10,100\n";
  // Searched for separately from the message, because the file name between the two lies in a
  // directory that changes with the process id.
  const char* detail = "";  // a second text stderr must contain, after a file name
};

// Eight scalar inputs of qbar_sf fed with constants, with one entry replaced where a case needs.
constexpr const char* kOne =
    R"({"a": {"plugin": "qbar_sf", "inputs": [1.2, "traj.speed", 3, 4, 5, 6, 7, 8]}})";

// The first row is also used by the command test, which joins its message directly to the file
// path, so that message must begin with the key. Input indices count from 0: InputLeftOut gives
// seven entries for eight ports, hence inputs[7]. OutputIntervalOfTooManyRows asks for 10 s / 1e-9
// s, about 1e10 rows, against a limit of 1e8.
const BadScenario kCases[] = {
    {"UnknownPlugin", R"({"a": {"plugin": "nosuch_sf", "inputs": []}})",
     "instances.a.plugin: unknown plug-in: no plug-in named nosuch_sf"},
    {"TooManyElements",
     R"({"a": {"plugin": "qbar_sf", "inputs": [1.2, [1, 2], 3, 4, 5, 6, 7, 8]}})",
     "instances.a.inputs[1]: expected 1 element (input port 1 of qbar_sf is a vector of 1), "
     "got 2"},
    {"WholePortOfOtherWidth",
     R"({"a": {"plugin": "qbar_sf", "inputs": [1.2, "traj.speed", 3, 4, 5, 6, 7, 8]},
         "m": {"plugin": "stationmix_a_sf",
               "inputs": ["a.y0", {"fill": 0}, {"fill": 0}, {"fill": 0}, {"fill": 0}]}})",
     "instances.m.inputs[0]: \"a.y0\" has 1 element, expected 79 (input port 0 of "
     "stationmix_a_sf is a vector of 79)"},
    {"NumberForAWidePort",
     R"({"m": {"plugin": "stationmix_a_sf",
               "inputs": [{"fill": 0}, 0.0, {"fill": 0}, {"fill": 0}, {"fill": 0}]}})",
     "instances.m.inputs[1]: expected 79 elements (input port 1 of stationmix_a_sf is a 79x1 "
     "matrix); a number feeds one element"},
    {"WideOutputForOneElement",
     R"({"s": {"plugin": "stationmix_a_sf",
               "inputs": [{"fill": 0}, {"fill": 0}, {"fill": 0}, {"fill": 0}, {"fill": 0}]},
         "a": {"plugin": "qbar_sf", "inputs": [1.2, "s.y0", 3, 4, 5, 6, 7, 8]}})",
     "instances.a.inputs[1]: \"s.y0\" has 79 elements, expected 1"},
    {"InputLeftOut",
     R"({"a": {"plugin": "qbar_sf", "inputs": [1.2, "traj.speed", 3, 4, 5, 6, 7]}})",
     "instances.a.inputs[7]: not connected (input port 7 of qbar_sf is a vector of 1"},
    {"InputNull", R"({"a": {"plugin": "qbar_sf", "inputs": [1.2, null, 3, 4, 5, 6, 7, 8]}})",
     "instances.a.inputs[1]: not connected"},
    {"AlgebraicLoop",
     R"({"a": {"plugin": "qbar_sf", "inputs": [1.2, "b.y1", 3, 4, 5, 6, 7, 8]},
         "b": {"plugin": "qbar_sf", "inputs": [1.2, "a.y1", 3, 4, 5, 6, 7, 8]}})",
     "instances.a: algebraic loop through direct-feedthrough inputs: a.speed (y1) -> b.speed "
     "(input 1), b.speed (y1) -> a.speed (input 1) (on the loop: a (plug-in qbar_sf), b (plug-in "
     "qbar_sf)"},
    {"SignalFileShort", kOne, "signals.traj.file: ", R"({"maxStep": 0.5})",
     "time,speed\n0,0\n5,50\n", "covers 0.0 to 5.0 s, the run needs 0.0 to 10.0 s"},
    {"UnknownOwner", R"({"a": {"plugin": "qbar_sf", "inputs": [1.2, "c.y0", 3, 4, 5, 6, 7, 8]}})",
     "instances.a.inputs[1]: \"c.y0\": no instance or signal set named \"c\""},
    {"OutputBeyondPorts",
     R"({"a": {"plugin": "qbar_sf", "inputs": [1.2, "traj.speed", 3, 4, 5, 6, 7, 8]},
         "b": {"plugin": "qbar_sf", "inputs": [1.2, "a.y10", 3, 4, 5, 6, 7, 8]}})",
     "instances.b.inputs[1]: \"a.y10\": a (qbar_sf) has no output \"y10\" (its outputs: "
     "dynamicPressure, speed, angleOfAttack, pitchRate, sideslipAngle, yawRate, mach, "
     "angleOfAttackCopy, sideslipAngleCopy, halfDensitySpeed; or y0 to y9)"},
    {"MisspeltOutputName",
     R"({"a": {"plugin": "qbar_sf", "inputs": [1.2, "traj.speed", 3, 4, 5, 6, 7, 8]},
         "b": {"plugin": "qbar_sf", "inputs": [1.2, "a.sped", 3, 4, 5, 6, 7, 8]}})",
     "instances.b.inputs[1]: \"a.sped\": a (qbar_sf) has no output \"sped\"; did you mean "
     "\"speed\"? (its outputs: dynamicPressure, speed,"},
    {"MisspeltElementName",
     R"({"f": {"plugin": "lumped_sf", "inputs": [1.2, 300, 2, 0, 0, 0, 0, 0]},
         "b": {"plugin": "qbar_sf", "inputs": [1.2, "f.force.normall", 3, 4, 5, 6, 7, 8]}})",
     "instances.b.inputs[1]: \"f.force.normall\": output force of f has no element \"normall\"; "
     "did you mean \"normal\"? (its elements: axial, side, normal)"},
    {"ElementNameOfUnnamedElements",
     R"({"a": {"plugin": "airload_sf", "inputs": [300, 2, 0, 0, 0, 0]},
         "b": {"plugin": "qbar_sf", "inputs": [1.2, "a.signedCoefficients1.first", 3, 4, 5, 6, 7, 8]}})",
     "\"a.signedCoefficients1.first\": the elements of output signedCoefficients1 of a have no "
     "names (pick one with [K], K from 0 to 78)"},
    {"MisspeltOwner",
     R"({"a": {"plugin": "qbar_sf", "inputs": [1.2, "trja.speed", 3, 4, 5, 6, 7, 8]}})",
     "\"trja.speed\": no instance or signal set named \"trja\"; did you mean \"traj\"?"},
    {"UnknownColumn",
     R"({"a": {"plugin": "qbar_sf", "inputs": [1.2, "traj.mach", 3, 4, 5, 6, 7, 8]}})",
     "instances.a.inputs[1]: \"traj.mach\": signal set traj has no column \"mach\""},
    {"NegativeMaxStep", kOne, "solver.maxStep: expected a positive number of seconds",
     R"({"maxStep": -1})"},
    {"UnknownSolverKey", kOne, "solver.maxstep: unknown key", R"({"maxstep": 0.1})"},
    // The "solver" text is followed by an "output" object for these.
    {"NegativeOutputInterval", kOne, "output.interval: expected a positive number of seconds",
     R"({"maxStep": 0.5}, "output": {"interval": -0.01})"},
    {"OutputIntervalOfTooManyRows", kOne,
     "output.interval: gives more than 100000000 rows from 0.0 to 10.0 s; expected a longer "
     "interval",
     R"({"maxStep": 0.5}, "output": {"interval": 1e-9})"},
    {"UnknownCompression", kOne,
     "output.compression: expected \"none\", \"fast\" or \"small\", got \"zip\"",
     R"({"maxStep": 0.5}, "output": {"compression": "zip"})"},
};

// Found by googletest through argument-dependent lookup, so it must stay in the namespace of
// BadScenario; without it a failure would print the struct's raw bytes.
void PrintTo(const BadScenario& c, std::ostream* os) { *os << c.name; }

/// The case's scenario and signal file written into `files`; returns the scenario file.
std::filesystem::path writeCase(const ScenarioFiles& files, const BadScenario& c) {
  // The template below refers to this file by name, so the two must change together.
  files.write("traj.csv", c.signalFile);
  // The signal set is called traj in every case, which is what MisspeltOwner's suggestion for
  // "trja" relies on.
  return files.write("bad.json",
                     std::string(R"({"time": {"start": 0, "stop": 10}, "solver": )") + c.solver +
                         R"(, "signals": {"traj": {"file": "traj.csv"}}, "instances": )" +
                         c.instances + "}");
}

class BadScenarioTest : public ::testing::TestWithParam<BadScenario> {};

TEST_P(BadScenarioTest, IsRefusedWithItsKeyBeforeAnyResult) {
  const BadScenario& c = GetParam();
  // Must be created inside a running test, since its directory is named after the current one. It
  // must also outlive the last check: its destructor deletes the directory, after which a missing
  // outputs.csv would prove nothing.
  ScenarioFiles files;
  const std::filesystem::path scenario = writeCase(files, c);
  RunOptions options;
  options.outputDir = files.results();
  // Stays empty if nothing is thrown, and the prefix check below then fails.
  std::string error;
  try {
    // Reading and running share one try block, so a case passes whichever of the two refuses it.
    runScenario(readScenario(scenario), options);
  } catch (const InputError& e) {
    error = e.what();
  }
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // starts-with test.
  EXPECT_EQ(error.rfind(scenario.string() + ": ", 0), 0u) << error;
  EXPECT_NE(error.find(c.message), std::string::npos) << error;
  EXPECT_NE(error.find(c.detail), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(files.results() / "outputs.csv"));
}

// The generator replaces the numeric suffix, giving
// Cases/BadScenarioTest.IsRefusedWithItsKeyBeforeAnyResult/UnknownPlugin; ScenarioFiles turns the
// slashes into underscores for its directory.
INSTANTIATE_TEST_SUITE_P(Cases, BadScenarioTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The command's side of it: the same message on stderr, exit status 2, no results.
TEST(BadScenario, SfhostRunReportsItWithExitTwo) {
  ScenarioFiles files;
  writeCase(files, kCases[0]);
  const ProcessResult r = files.run("bad.json");
  EXPECT_EQ(r.exitCode, 2) << r.err;
  // Prefix, path and message must appear here as one unbroken text, though other output may come
  // before it.
  EXPECT_NE(r.err.find(std::string("sfhost: ") + files.path("bad.json").string() + ": " +
                       kCases[0].message),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(files.results() / "outputs.csv"));
}

}  // namespace
}  // namespace aeroloads::testing
