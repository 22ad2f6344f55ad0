// sfhost's own inputs and outputs bounded and checked: call lines with numbers beyond a double,
// repeated keys, deep nesting or no end; exact bits of every number read; a calls file that is a
// directory; plug-in files that are no complete image; standard output that cannot be written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "plugin.h"
#include "testing.h"

namespace aeroloads {
namespace {

using testing::runSfhost;

constexpr const char* kGood = R"({"t": 0, "inputs": [[1], [2], [3], [4], [5], [6], [7], [8]]})";

struct BadLine {
  const char* name;
  std::string line;
  std::string reason;  // the start of stderr
};

const BadLine kBadLines[] = {
    {"NumberBeyondADouble", R"({"t": 1e400})",
     "line 2: number overflow parsing '1e400' (beyond the range of a double)"},
    {"NegativeNumberBeyondADouble",
     R"({"t": 0, "inputs": [[-1e999], [2], [3], [4], [5], [6], [7], [8]]})",
     "line 2: number overflow parsing '-1e999'"},
    {"DuplicateKey", R"({"t": 1, "t": 2})", "line 2: duplicate key \"t\""},
    {"DeepNesting", "{\"t\": 1, \"inputs\": " + std::string(70, '[') + std::string(70, ']') + "}",
     "line 2: nested deeper than 64 levels"},
    {"LineWithoutEnd", std::string(1 << 21, ' '), "line 2: longer than 1048576 bytes"},
};

void PrintTo(const BadLine& c, std::ostream* os) { *os << c.name; }

class BadCallLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadCallLine, StopsWithItsLineNumberAndExitTwo) {
  const BadLine& c = GetParam();
  const auto r =
      runSfhost({"trace", "qbar_sf"}, std::string(kGood) + "\n" + c.line + "\n" + kGood + "\n");
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_EQ(r.err.rfind(c.reason, 0), 0U) << r.err.substr(0, 500);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << "the first result stays";
}

INSTANTIATE_TEST_SUITE_P(Cases, BadCallLine, ::testing::ValuesIn(kBadLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SfhostInput, ExponentsOfZeroAndSignedZerosReadAsWritten) {
  const auto r = runSfhost(
      {"trace", "qbar_sf", "--hex"},
      R"({"t": 1e-0, "inputs": [[2.5E-0], [-0], [1E+0], [-0e0], [-0.0e-0], [0], [0], [0]]})"
      "\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // qbar_sf passes input 1 to output 1, 3 to 2 and 7, 4 to 4 and 8, 2 (1E+0) to 6.
  EXPECT_EQ(r.out, R"({"t": "0x3ff0000000000000", "outputs": [["0x0000000000000000"], )"
                   R"(["0x8000000000000000"], ["0x8000000000000000"], ["0x0000000000000000"], )"
                   R"(["0x8000000000000000"], ["0x0000000000000000"], ["0x3ff0000000000000"], )"
                   R"(["0x8000000000000000"], ["0x8000000000000000"], ["0x8000000000000000"]]})"
                   "\n");
}

// A signalling NaN given as bits reaches the block and comes back with its bits, on every build
// (on 32-bit x86 a double returned through the x87 unit would come back quiet).
TEST(SfhostInput, SignallingNaNBitsPassThroughExactly) {
  const auto r = runSfhost({"trace", "qbar_sf", "--hex"},
                           R"({"t": "0x7ff4000000000001", "inputs": [[0], ["0x7ff4000000000001"], )"
                           R"([0], [0], [0], [0], [0], [0]]})"
                           "\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind(R"({"t": "0x7ff4000000000001", "outputs": [)", 0), 0U) << r.out;
  EXPECT_NE(r.out.find(R"(["0x7ff4000000000001"], ["0x0000000000000000"])"), std::string::npos)
      << r.out;
}

// The bits of a call's numbers may be written with upper-case hex digits; they come back, written
// with lower-case ones, as the same bits (qbar_sf passes input 1 to output 1).
TEST(SfhostInput, UpperCaseHexDigitsInACallAreTheBitsTheyWrite) {
  const auto r = runSfhost({"trace", "qbar_sf", "--hex"},
                           R"({"t": "0x3FF8000000000000", "inputs": [[0], ["0xC0590000ABCDEF01"], )"
                           R"([0], [0], [0], [0], [0], [0]]})"
                           "\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind(R"({"t": "0x3ff8000000000000", "outputs": [)", 0), 0U) << r.out;
  EXPECT_NE(r.out.find(R"(["0xc0590000abcdef01"])"), std::string::npos) << r.out;
}

TEST(SfhostInput, SizeQueryParametersAreReadAsStrictlyAsCallNumbers) {
  const struct {
    const char* param;
    int exitCode;
    const char* err;
  } cases[] = {
      {"1e400", 2, "sfhost: PARAM \"1e400\" is beyond the range of a double"},
      {"0x10", 2, "sfhost: PARAM \"0x10\" is not a number"},
      {"3abc", 2, "sfhost: PARAM \"3abc\" is not a number"},
      {"2.5E-0", 0, ""},
      {"0x7ff4000000000001", 0, ""},
  };
  for (const auto& c : cases) {
    const auto r = runSfhost({"sizes", "qbar_sf", c.param});
    EXPECT_EQ(r.exitCode, c.exitCode) << c.param << ": " << r.err;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0U) << c.param << ": " << r.err;
  }
}

TEST(SfhostInput, ACallsFileThatIsADirectoryIsRefused) {
  const auto dir = std::filesystem::temp_directory_path();
  const auto r = runSfhost({"trace", "qbar_sf", "--calls", dir.string()});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("cannot read calls file " + dir.string() + ": is a directory"),
            std::string::npos)
      << r.err;
}

// The first bytes of a real plug-in, and a file that is no image at all: each refused with what is
// wrong before the dynamic loader maps it (where it would fault), exit status 1.
TEST(SfhostInput, AnIncompletePluginFileIsRefusedBeforeItIsLoaded) {
  const std::filesystem::path real =
      std::filesystem::path(testing::pluginDirectory()) / ("qbar_sf" + pluginExtension());
  std::ifstream in(real, std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto dir = std::filesystem::temp_directory_path() /
                   ("sfhost-truncated-" + std::to_string(reinterpret_cast<uintptr_t>(&image)));
  std::filesystem::create_directories(dir / "plugins");
  const auto copy = dir / "plugins" / real.filename();
  for (const size_t length : {size_t{0}, size_t{3}, size_t{64}, size_t{1000}, size_t{4096},
                              size_t{16000}, image.size() / 2, image.size() - 1}) {
    std::ofstream(copy, std::ios::binary | std::ios::trunc) << image.substr(0, length);
    for (const std::string& block : {copy.string(), std::string("qbar_sf")}) {
      const auto r = runSfhost({"info", block, "--plugin-dir", (dir / "plugins").string()});
      EXPECT_EQ(r.exitCode, 1) << length << " bytes: " << r.err;
      EXPECT_EQ(r.err.rfind("cannot load plug-in " + copy.string() + ": ", 0), 0U)
          << length << " bytes: " << r.err;
    }
  }
  std::ofstream(copy, std::ios::binary | std::ios::trunc) << "#!/bin/sh\necho not a library\n";
  const auto text = runSfhost({"info", copy.string()});
  EXPECT_EQ(text.exitCode, 1);
  EXPECT_NE(text.err.find(": not a"), std::string::npos) << text.err;  // an ELF or a PE image
  std::filesystem::remove_all(dir);
}

#if !defined(_WIN32)
// Output that cannot be written is an error, never success: each command's standard output into a
// full device.
TEST(SfhostInput, AFailedWriteToStandardOutputIsAnError) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("sfhost-full-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "calls.jsonl") << kGood << "\n";
  std::ofstream(dir / "traj.csv") << "time,speed\n0,0\n1,1\n";
  std::ofstream(dir / "s.json")
      << R"({"time": {"start": 0, "stop": 1}, "signals": {"traj": {"file": "traj.csv"}},)"
         R"( "instances": {"a": {"plugin": "qbar_sf", "inputs": [1, "traj.speed", 3, 4, 5, 6, 7, 8]}}})";
  const std::vector<std::string> commands = {
      "trace qbar_sf --calls " + (dir / "calls.jsonl").string(),
      "sizes qbar_sf",
      "info qbar_sf",
      "info qbar_sf --json",
      "run " + (dir / "s.json").string() + " --quiet --output " + (dir / "out").string(),
  };
  for (const auto& command : commands) {
    const std::string line =
        testing::sfhostProgram() + " " + command + " >/dev/full 2>" + (dir / "err").string();
    const int status = std::system(line.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), 1) << command;
    std::stringstream err;
    err << std::ifstream(dir / "err").rdbuf();
    EXPECT_NE(err.str().find("sfhost: cannot write to standard output: "), std::string::npos)
        << command << ": " << err.str();
  }
  std::filesystem::remove_all(dir);
}
#endif

}  // namespace
}  // namespace aeroloads
