// Every input of sfhost run bounded and checked: scenario files, numbers, names, references, time
// settings, signal files (CSV and MAT) and paths. Each bad input is refused before the run with
// exit status 2 and a message naming what is wrong; none crashes, hangs or runs on silently.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

#include "scenario_files.h"

namespace aeroloads::testing {
namespace {

constexpr const char* kSignals = "time,speed\n0,0\n10,100\n";
constexpr const char* kQbar =
    R"("plugin": "qbar_sf", "inputs": [1.2, "traj.speed", 3, 4, 5, 6, 7, 8])";

struct Settings {
  std::string time = R"({"start": 0, "stop": 10})";
  std::string solver = R"({"maxStep": 0.5})";
  std::string signals = R"({"traj": {"file": "traj.csv"}})";
  std::string instances = std::string(R"({"a": {)") + kQbar + "}}";
  std::string extra;  // further top-level keys, each with a leading comma
};

std::string scenarioText(const Settings& s) {
  return R"({"time": )" + s.time + R"(, "solver": )" + s.solver + R"(, "signals": )" + s.signals +
         R"(, "instances": )" + s.instances + s.extra + "}";
}

/// A level-5 MAT file of one uncompressed double vector, written byte by byte so that its
/// declarations can lie: `rows` is what the header declares, `values` what follows.
std::string matVector(const std::string& name, int32_t rows, const std::vector<double>& values) {
  std::string header(128, ' ');
  std::memcpy(header.data(), "MAT-file, level 5", 17);
  std::memset(header.data() + 116, 0, 8);
  header[124] = 0x00;
  header[125] = 0x01;
  header[126] = 'I';
  header[127] = 'M';
  std::string body;
  const auto u32 = [&body](uint32_t x) { body.append(reinterpret_cast<const char*>(&x), 4); };
  u32(6), u32(8), u32(6), u32(0);                            // array flags: double class
  u32(5), u32(8), u32(static_cast<uint32_t>(rows)), u32(1);  // dimensions rows x 1
  u32(1), u32(static_cast<uint32_t>(name.size()));           // name, padded to 8 bytes
  body += name + std::string((8 - name.size() % 8) % 8, '\0');
  u32(9), u32(static_cast<uint32_t>(rows) * 8u);
  body.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(double));
  std::string element;
  const uint32_t tag[2] = {14, static_cast<uint32_t>(body.size())};
  element.append(reinterpret_cast<const char*>(tag), 8);
  return header + element + body;
}

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

struct BadInput {
  const char* name;
  Settings settings;
  const char* message;  // what stderr must contain
  std::vector<std::pair<std::string, std::string>> files = {{"traj.csv", kSignals}};
  const char* needs = "";  // "mat": a build that reads MAT files; "posix": FIFOs and devices
};

/// Whether this build and platform can pose the case.
bool canPose(const char* needs) {
  const std::string_view what = needs;
#if !AEROLOADS_HAVE_MATIO
  if (what == "mat") return false;
#endif
#if defined(_WIN32)
  if (what == "posix") return false;
#endif
  return what.empty() || what == "mat" || what == "posix";
}

Settings with(std::string Settings::*member, std::string value) {
  Settings s;
  s.*member = std::move(value);
  return s;
}
Settings withSignalFile(const std::string& file, const std::string& extraKeys = "") {
  return with(&Settings::signals, R"({"traj": {"file": ")" + file + "\"" + extraKeys + "}}");
}

const std::string kLongName(30000, 'a');

const BadInput kCases[] = {
    // Numbers and indices.
    {"NumberBeyondTheRangeOfADouble", with(&Settings::time, R"({"start": 0, "stop": 1e400})"),
     "not valid JSON: number overflow parsing '1e400' (beyond the range of a double)"},
    {"ElementIndexBeyondInt",
     with(
         &Settings::instances,
         R"({"a": {"plugin": "qbar_sf", "inputs": [1.2, "traj.speed[99999999999]", 3, 4, 5, 6, 7, 8]}})"),
     "instances.a.inputs[1]: \"traj.speed[99999999999]\" is not a reference (expected "
     "INSTANCE.PORT, INSTANCE.PORT.ELEMENT, INSTANCE.yN, INSTANCE.yN[K] or SIGNALS.COLUMN): "
     "element index beyond 999999"},
    {"PortNumberBeyondInt",
     with(
         &Settings::instances,
         std::string(R"({"a": {)") + kQbar +
             R"(}, "b": {"plugin": "qbar_sf", "inputs": [1.2, "a.y99999999999", 3, 4, 5, 6, 7, 8]}})"),
     "instances.b.inputs[1]: \"a.y99999999999\": a (qbar_sf) has no output \"y99999999999\""},
    {"DuplicateKey",
     with(&Settings::instances, std::string(R"({"a": {)") + kQbar + R"(}, "a": {)" + kQbar + "}}"),
     "not valid JSON: duplicate key \"a\""},
    {"DeeplyNested",
     with(&Settings::extra, ", \"comment\": " + std::string(100, '[') + std::string(100, ']')),
     "not valid JSON: nested deeper than 64 levels"},
    // Names.
    {"InstanceNameTooLong", with(&Settings::instances, "{\"" + kLongName + "\": {" + kQbar + "}}"),
     "(30000 characters): expected a name of letters, digits and underscores starting with a "
     "letter, at most 256 characters"},
    {"PluginGivenAsAPath",
     with(&Settings::instances,
          R"({"a": {"plugin": "/tmp/evil.so", "inputs": [1.2, "traj.speed", 3, 4, 5, 6, 7, 8]}})"),
     "instances.a.plugin: \"/tmp/evil.so\" is not a block name"},
    {"LoggedTwice", with(&Settings::extra, R"(, "log": ["a.y0", "a.y1", "a.y0"])"),
     "log[2]: \"a.y0\" is logged already, by log[0]"},
    {"LoggedByNameAndByNumber", with(&Settings::extra, R"(, "log": ["a.y0", "a.dynamicPressure"])"),
     "log[1]: \"a.dynamicPressure\" is logged already, by log[0] (\"a.y0\")"},
    // Time.
    {"TimeCannotAdvance",
     [] {
       Settings s = with(&Settings::time, R"({"start": 1e9, "stop": 1000000001})");
       s.solver = R"({"maxStep": 5e-8, "zeroCrossingTolerance": 1e-8})";
       return s;
     }(),
     "solver.maxStep: 5e-08 s is below the spacing of times near 1000000001.0 s "
     "(1.1920928955078125e-07 s): time could not advance"},
    {"ToleranceBelowTheTimeResolution",
     [] {
       Settings s = with(&Settings::time, R"({"start": 1e9, "stop": 1000000001})");
       s.solver = R"({"maxStep": 0.5, "zeroCrossingTolerance": 1e-8})";
       return s;
     }(),
     "solver.zeroCrossingTolerance: 1e-08 s is below the spacing of times near 1000000001.0 s"},
    {"TooManySteps", with(&Settings::solver, R"({"maxStep": 1e-9, "zeroCrossingTolerance": 1e-9})"),
     "solver.maxStep: 1e-09 s over 10.0 s makes more than 1e9 major steps"},
    {"TooManyHitTimes",
     with(&Settings::solver, R"({"maxStep": 0.5, "hitTimes": [1)" + repeated(",1", 1000000) + "]}"),
     "solver.hitTimes: 1000001 hit times, more than the 1000000 a scenario may give"},
    {"HitTimeAfterStop", with(&Settings::solver, R"({"maxStep": 0.5, "hitTimes": [2, 12]})"),
     "solver.hitTimes[1]: 12.0 s is outside the time span 0.0 to 10.0 s"},
    {"HitTimeBeforeStart", with(&Settings::solver, R"({"maxStep": 0.5, "hitTimes": [-1]})"),
     "solver.hitTimes[0]: -1.0 s is outside the time span"},
    {"HitTimeWithinToleranceOfStop",
     with(&Settings::solver, R"({"maxStep": 0.5, "hitTimes": [9.9999999]})"),
     "solver.hitTimes[0]: 9.9999999 s is closer to time.stop than solver.zeroCrossingTolerance"},
    // Signal files.
    {"SignalNaN",
     Settings{},
     "line 3, column 2 (speed): a NaN (allow it with \"allowNaN\"",
     {{"traj.csv", "time,speed\n0,0\n5,nan\n10,100\n"}}},
    {"SignalNaNTime",
     Settings{},
     "line 3, column 1 (time): a NaN time",
     {{"traj.csv", "time,speed\n0,0\nnan,1\n10,100\n"}}},
    {"SignalNaNAllowedElsewhereOnly",
     withSignalFile("traj.csv", R"(, "allowNaN": ["other"])"),
     "column 2 (speed): a NaN",
     {{"traj.csv", "time,speed,other\n0,nan,1\n10,100,1\n"}}},
    {"AllowNaNOfNoColumn",
     withSignalFile("traj.csv", R"(, "allowNaN": ["mach"])"),
     "signals.traj.allowNaN: ",
     {{"traj.csv", kSignals}}},
    {"SignalDuplicateColumn",
     Settings{},
     "line 1: column 3 (speed) repeats the name of column 2",
     {{"traj.csv", "time,speed,speed\n0,0,1\n10,100,1\n"}}},
    {"SignalBeyondDouble",
     Settings{},
     "line 2, column 2 (speed): \"1e400\" is beyond the range of a double",
     {{"traj.csv", "time,speed\n0,1e400\n10,100\n"}}},
    {"SignalNotANumber",
     Settings{},
     "line 3, column 2 (speed): \"0x1p3\" is not a number",
     {{"traj.csv", "time,speed\n0,0\n10,0x1p3\n"}}},
    {"SignalFileMissing", withSignalFile("nosuch.csv"),
     "signals.traj.file: cannot read signal file "},
    {"SignalFileIsADirectory", withSignalFile("."), "is a directory"},
    {"SignalFileIsADevice",
     withSignalFile("/dev/zero"),
     "cannot read signal file /dev/zero: not a regular file",
     {},
     "posix"},
    {"SignalFileIsAFifo",
     withSignalFile("fifo.csv"),
     "fifo.csv: not a regular file",
     {{"fifo.csv", "FIFO"}},
     "posix"},
    {"SignalFileEmpty", Settings{}, "has no header line", {{"traj.csv", ""}}},
    {"MatFileDeclaresMoreThanItHolds",
     withSignalFile("traj.mat"),
     "traj.mat: variable 1: declares more values than the file can hold",
     {{"traj.mat", matVector("time", 2147483647, {0.0, 10.0})}},
     "mat"},
    {"MatFileVariableWithoutAName",
     withSignalFile("traj.mat"),
     "a variable without a name",
     {{"traj.mat", matVector("", 2, {0.0, 10.0})}},
     "mat"},
    {"MatFileNaN",
     withSignalFile("traj.mat"),
     "row 2, column 1 (time): a NaN time",
     {{"traj.mat", matVector("time", 2, {0.0, std::nan("1")}) +
                       matVector("speed", 2, {0.0, 100.0}).substr(128)}},
     "mat"},
    // Results.
    {"ResultsDirectoryIsAFile",
     with(&Settings::extra, R"(, "output": {"directory": "afile"})"),
     "cannot make the results directory ",
     {{"traj.csv", kSignals}, {"afile", "x"}}},
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, IsRefusedBeforeTheRunWithExitTwo) {
  const BadInput& c = GetParam();
  if (!canPose(c.needs)) GTEST_SKIP() << "not on this build";
  ScenarioFiles files;
  for (const auto& [name, text] : c.files) {
    if (text == "FIFO") {
#if !defined(_WIN32)
      ASSERT_EQ(::mkfifo(files.path(name).c_str(), 0600), 0);
#endif
    } else {
      std::ofstream(files.path(name), std::ios::binary) << text;
    }
  }
  files.write("bad.json", scenarioText(c.settings));
  // The scenario's own results directory where it names one, so that it is the one refused.
  const bool ownDirectory = c.settings.extra.find("\"output\"") != std::string::npos;
  const ProcessResult r = ownDirectory
                              ? runSfhost({"run", files.path("bad.json").string(), "--quiet"})
                              : files.run("bad.json");
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err.substr(0, 2000);
  EXPECT_LT(r.err.size(), 2000u) << "a message stays readable";
  EXPECT_FALSE(std::filesystem::exists(files.results() / "outputs.csv"));
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InputChecks, AScenarioThatIsADirectoryIsRefused) {
  ScenarioFiles files;
  const ProcessResult r = runSfhost({"run", files.path("").string(), "--quiet"});
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_NE(r.err.find("cannot read scenario file"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("is a directory"), std::string::npos) << r.err;
}

TEST(InputChecks, AMissingSignalFileIsNamedByItsResolvedPathWithTheReason) {
  ScenarioFiles files;
  files.write("bad.json", scenarioText(withSignalFile("nosuch.csv")));
  const ProcessResult r = files.run("bad.json");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("cannot read signal file " + files.path("nosuch.csv").string() + ": "),
            std::string::npos)
      << r.err;
#if !defined(_WIN32)
  EXPECT_NE(r.err.find("nosuch.csv: No such file or directory"), std::string::npos) << r.err;
#endif
}

// What the checks must not refuse: a byte-order mark, subnormal numbers, exponents of zero, NaN
// where the scenario allows it, hit times in any order, a name of the longest length, and MAT
// files with their declared sizes.
struct GoodInput {
  const char* name;
  Settings settings;
  std::vector<std::pair<std::string, std::string>> files;
  const char* needs = "";
};

const std::string kLongestName(256, 'n');

const GoodInput kGood[] = {
    {"ByteOrderMark", Settings{}, {{"traj.csv", "\xEF\xBB\xBFtime,speed\n0,0\n10,100\n"}}},
    {"SubnormalsAndExponents",
     Settings{},
     {{"traj.csv", "time,speed\n0,4.9e-324\n1e-0,2.5E-0\n+10,1e-400\n"}}},
    {"AllowedNaN",
     withSignalFile("traj.csv", R"(, "allowNaN": ["speed"])"),
     {{"traj.csv", "time,speed\n0,nan\n10,0x7ff8000000000001\n"}}},
    {"HitTimesInAnyOrder",
     with(&Settings::solver, R"({"maxStep": 4, "hitTimes": [7, 3, 7, 10]})"),
     {{"traj.csv", kSignals}}},
    {"LongestName",
     with(&Settings::instances, "{\"" + kLongestName + "\": {" + kQbar + "}}"),
     {{"traj.csv", kSignals}}},
    {"MatVector",
     withSignalFile("traj.mat"),
     {{"traj.mat",
       matVector("time", 2, {0.0, 10.0}) + matVector("speed", 2, {0.0, 100.0}).substr(128)}},
     "mat"},
};

void PrintTo(const GoodInput& c, std::ostream* os) { *os << c.name; }

class GoodInputTest : public ::testing::TestWithParam<GoodInput> {};

TEST_P(GoodInputTest, Runs) {
  const GoodInput& c = GetParam();
  if (!canPose(c.needs)) GTEST_SKIP() << "not on this build";
  ScenarioFiles files;
  for (const auto& [name, text] : c.files)
    std::ofstream(files.path(name), std::ios::binary) << text;
  files.write("good.json", scenarioText(c.settings));
  const ProcessResult r = files.run("good.json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(files.results() / "outputs.csv"));
#if AEROLOADS_HAVE_MATIO
  EXPECT_TRUE(std::filesystem::exists(files.results() / "outputs.mat"));
#endif
}

INSTANTIATE_TEST_SUITE_P(Cases, GoodInputTest, ::testing::ValuesIn(kGood),
                         [](const auto& info) { return std::string(info.param.name); });

// The bits of a value in a signal file may be written with upper-case hex digits: the speeds
// played back at the file's two times are those bits (qbar_sf passes the speed through).
TEST(InputChecks, UpperCaseHexDigitsInASignalFileAreTheBitsTheyWrite) {
  ScenarioFiles files;
  files.write("traj.csv", "time,speed\n0,0x4059000000ABCDEF\n10,0xC0A0000000000FED\n");
  files.write("s.json", scenarioText(Settings{}));
  const ProcessResult r = files.run("s.json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto csv = files.readCsv("outputs.csv");
  const int speed = csv.column("a.speed [m/s]");
  ASSERT_GE(speed, 0);
  ASSERT_GE(csv.rows.size(), 2u);
  const auto bitsAt = [&](size_t row) {
    const double x = std::strtod(csv.rows[row][speed].c_str(), nullptr);
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
  };
  EXPECT_EQ(bitsAt(0), 0x4059000000abcdefULL) << csv.rows.front()[speed];  // 100.00000016000534
  EXPECT_EQ(bitsAt(csv.rows.size() - 1), 0xc0a0000000000fedULL)
      << csv.rows.back()[speed];  // -2048.000000001854
}

TEST(InputChecks, HitTimesAreLandedOnInOrderWhateverTheirOrderInTheFile) {
  ScenarioFiles files;
  files.write("traj.csv", kSignals);
  files.write("s.json",
              scenarioText(with(&Settings::solver, R"({"maxStep": 4, "hitTimes": [7, 3]})")));
  const ProcessResult r = files.run("s.json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> times;
  for (const auto& row : files.readCsv("outputs.csv").rows) times.push_back(row[0]);
  const auto three = std::find(times.begin(), times.end(), "3.0");
  const auto seven = std::find(times.begin(), times.end(), "7.0");
  EXPECT_TRUE(three < seven && seven != times.end()) << ::testing::PrintToString(times);
  EXPECT_EQ(times.back(), "10.0");
}

// Paths in a scenario are read beside it (signal files and its results directory); --output is
// the user's and relative to the working directory.
TEST(InputChecks, TheScenariosOutputDirectoryIsBesideIt) {
  ScenarioFiles files;
  std::filesystem::create_directories(files.path("case"));
  files.write("case/traj.csv", kSignals);
  files.write("case/s.json",
              scenarioText(with(&Settings::extra, R"(, "output": {"directory": "out"})")));
  const ProcessResult r = runSfhost({"run", files.path("case/s.json").string(), "--quiet"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(files.path("case/out/outputs.csv")));
}

// A scenario's output.directory may be absolute or climb out of its directory (scenarios rely on
// both); sfhost run then says where the results went, as a whole path.
TEST(InputChecks, TheResultsDirectoryAScenarioChoosesIsPrintedWhole) {
  ScenarioFiles files;
  std::filesystem::create_directories(files.path("case"));
  files.write("case/traj.csv", kSignals);
  const std::filesystem::path root = std::filesystem::canonical(files.path(""));
  const std::pair<std::string, std::filesystem::path> kDirectories[] = {
      {"out", root / "case" / "out"},
      {"./deeper/../out2", root / "case" / "out2"},
      {"../elsewhere", root / "elsewhere"},
      {(root / "absolute").generic_string(), root / "absolute"},
  };
  for (const auto& [directory, expected] : kDirectories) {
    SCOPED_TRACE(directory);
    files.write("case/s.json",
                scenarioText(with(&Settings::extra,
                                  R"(, "output": {"directory": ")" + directory + R"("})")));
    const ProcessResult r = runSfhost({"run", files.path("case/s.json").string(), "--quiet"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(expected / "outputs.csv"));
    // "results in PATH (output.directory of SCENARIO): FILES", PATH the whole path (compared as
    // a path: the separators are the system's).
    const std::string before = "results in ";
    const std::string after = " (output.directory of " + files.path("case/s.json").string() + "): ";
    const size_t start = r.out.find(before);
    const size_t end = r.out.find(after);
    ASSERT_TRUE(start != std::string::npos && end != std::string::npos && start < end) << r.out;
    const std::filesystem::path printed =
        r.out.substr(start + before.size(), end - start - before.size());
    EXPECT_TRUE(printed.is_absolute()) << printed;
    EXPECT_EQ(printed.lexically_normal(), expected.lexically_normal());
    EXPECT_EQ(r.out.compare(end + after.size(), 12, "outputs.csv "), 0) << r.out;
  }
  // --output is the user's own word on the command line: printed as given.
  const ProcessResult r = runSfhost({"run", files.path("case/s.json").string(), "--quiet",
                                     "--output", files.path("given").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("results in " + files.path("given").string() + ": "), std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace aeroloads::testing
