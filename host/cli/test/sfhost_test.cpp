// sfhost as a user runs it: the size query, the registration summary, the replay of host calls
// with exact numbers, and the exit status and message of every kind of bad input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "testing.h"

namespace aeroloads {
namespace {

using testing::runSfhost;

// A newline at the very end adds no empty entry, so the size is the number of lines written:
// "a\nb\n" gives two entries and an empty text gives none. The tests rely on this to count
// results.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Each size entry is printed on its own line, so an index into the split output is the index of
// the entry itself.
TEST(SfhostSizes, PrintsTheThirtyEightEntriesOfTheSizeQuery) {
  const auto result = runSfhost({"sizes", "qbar_sf"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto entries = lines(result.out);
  ASSERT_EQ(entries.size(), 38U);
  EXPECT_EQ(entries[2], "10");  // output ports
  EXPECT_EQ(entries[3], "8");   // input ports
  EXPECT_EQ(entries[4], "1");   // sample times
  EXPECT_EQ(entries[30], "1");
  EXPECT_EQ(entries[23], "10496");  // 0x900 with the size-query bit 0x2000
  for (int i = 15; i <= 18; ++i) EXPECT_EQ(entries[i], "0") << "no start, no checksums";

  // With a parameter given, only the size-query bit stays in entry 23: 10496 - 0x900 (2304) = 8192
  // = 0x2000. The command still exits with 0, so a size query reports this case through its
  // entries and not as an error.
  const auto withParam = runSfhost({"sizes", "qbar_sf", "3"});
  ASSERT_EQ(withParam.exitCode, 0) << withParam.err;
  EXPECT_EQ(lines(withParam.out)[23], "8192");
}

// The port rows are compared with their column padding, so a change of the table layout fails here
// as much as a change of the registered ports does.
TEST(SfhostInfo, ShowsPortsWorkAndChecksumWords) {
  const auto result = runSfhost({"info", "qbar_sf"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("output ports: 10"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("  0  dynamicPressure    Pa         vector 1    double  "
                            "(0.5 * density * speed) * speed"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("  5  unused         1      vector 1    double  none         "
                            "read by nothing"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("options word: 0x00000900"), std::string::npos);
  EXPECT_EQ(result.out.find("checksum words: 0x00000000"), std::string::npos)
      << "info starts the block, so the checksum words are registered";
}

// Three calls go through one block, so the second can show what is kept from the first. Counting
// from 0, input 5 is read by nothing: the "nan" given there must be accepted as a number but
// appears in no output.
TEST(SfhostTrace, WritesShortestDecimalsSignedZerosAndNonFiniteValues) {
  const std::string calls =
      R"({"t": 0, "inputs": [[1.25], [100.5], [-0.0], [3], [4], ["nan"], ["-inf"], [1e300]]})"
      "\n"
      R"({"t": 0.5, "major": false})"
      "\n"
      R"({"t": 1, "inputs": [["0x3ff0000000000001"], ["inf"], [0], [0], [0], [0], [0], [0]]})"
      "\n";
  const auto result = runSfhost({"trace", "qbar_sf"}, calls);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto out = lines(result.out);
  ASSERT_EQ(out.size(), 3U);
  // 0.625 * 100.5 * 100.5 = 6312.65625 and 0.625 * 100.5 = 62.8125 are exact.
  EXPECT_EQ(out[0], R"({"t": 0.0, "outputs": [[6312.65625], [100.5], [3.0], ["-inf"], [4.0], )"
                    R"([1e+300], [-0.0], [3.0], [4.0], [62.8125]]})");
  EXPECT_EQ(out[1], R"({"t": 0.5, "outputs": [[6312.65625], [100.5], [3.0], ["-inf"], [4.0], )"
                    R"([1e+300], [-0.0], [3.0], [4.0], [62.8125]]})")
      << "absent inputs keep the previous values";
  // Input 0 is the next double above 1 and input 1 is infinite, so both products, outputs 0 and 9,
  // become infinite. The zeros show that the inputs of the first call were fully replaced.
  EXPECT_EQ(out[2], R"({"t": 1.0, "outputs": [["inf"], ["inf"], [0.0], [0.0], [0.0], [0.0], )"
                    R"([0.0], [0.0], [0.0], ["inf"]]})");

  // The same calls with the option placed before the block name. 0x40b8a8a800000000 is the bit
  // pattern of 6312.65625, the first output of the decimal run.
  const auto hex = runSfhost({"trace", "--hex", "qbar_sf"}, calls);
  ASSERT_EQ(hex.exitCode, 0) << hex.err;
  const auto hexOut = lines(hex.out);
  ASSERT_EQ(hexOut.size(), 3U);
  EXPECT_EQ(
      hexOut[0].rfind(R"({"t": "0x0000000000000000", "outputs": [["0x40b8a8a800000000"], )", 0), 0U)
      << hexOut[0];
  EXPECT_NE(hexOut[0].find(R"(["0x8000000000000000"])"), std::string::npos) << "negative zero";
}

// An integer type has no negative zero, so reading -0 as an integer would lose the sign. The
// spellings -0, -0.0 and -0e0 must all be accepted, with and without spaces, and for the time as
// well as for inputs.
TEST(SfhostTrace, AnIntegerMinusZeroIsNegativeZero) {
  const auto result =
      runSfhost({"trace", "qbar_sf"},
                R"({"t": -0, "inputs": [[0], [0], [-0], [ -0 ], [-0.0], [-0e0], [-10], [-1]]})"
                "\n");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Outputs 2 and 7 are input 3, 4 and 8 input 4, 6 input 2: every one a negative zero.
  EXPECT_EQ(lines(result.out).at(0),
            R"({"t": -0.0, "outputs": [[0.0], [0.0], [-0.0], [-10.0], [-0.0], [-1.0], [-0.0], )"
            R"([-0.0], [-0.0], [0.0]]})");
  EXPECT_EQ(runSfhost({"trace", "qbar_sf"}, R"({"t": -05})"
                                            "\n")
                .exitCode,
            2)
      << "a leading zero is no JSON number";
  EXPECT_EQ(runSfhost({"trace", "qbar_sf"}, R"({"t": "-0"})"
                                            "\n")
                .exitCode,
            2)
      << "strings are left alone";
}

// The call in the file has a time but no inputs, which is valid even as the first call and still
// gives one result line.
TEST(SfhostTrace, ReadsCallsFromAFileAndRefusesAFixedStepSolver) {
  const auto file = testing::uniqueTemporaryPath("sfhost-calls-test.jsonl");
  // The temporary stream closes at the end of this statement, so the whole line is on disk before
  // sfhost opens the file.
  std::ofstream(file) << R"({"t": 2.5})" << '\n';
  const auto fromFile = runSfhost({"trace", "qbar_sf", "--calls", file.string()});
  EXPECT_EQ(fromFile.exitCode, 0) << fromFile.err;
  EXPECT_EQ(lines(fromFile.out).size(), 1U);
  std::filesystem::remove(file);

  // The block itself refuses the solver, which gives status 1 and not the 2 of bad input. The
  // block is started before the first call is read, hence the empty output.
  const auto fixed = runSfhost({"trace", "qbar_sf", "--fixed-step"}, R"({"t": 0})"
                                                                     "\n");
  EXPECT_EQ(fixed.exitCode, 1);
  EXPECT_EQ(fixed.out, "");
  EXPECT_NE(fixed.err.find("cannot be used in a simulation with a solver type of fixed-step"),
            std::string::npos)
      << fixed.err;
}

// The bad line stands between two good ones. One result in the output proves both that the first
// call was replayed and that the replay did not go on to the third line.
TEST(SfhostTrace, AMalformedLineStopsWithItsNumberAndKeepsTheResultsBefore) {
  const std::string good = R"({"t": 0, "inputs": [[1], [2], [3], [4], [5], [6], [7], [8]]})";
  // The reason is matched as the start of standard error. For text that is no JSON only the line
  // number is fixed, because the rest is the parser's own wording.
  struct Case {
    const char* what;
    std::string badLine;
    std::string reason;
  } cases[] = {
      {"not JSON", "{\"t\": 1,", "line 2: "},
      {"not an object", "[1, 2]", "line 2: expected a JSON object"},
      {"no time", R"({"major": true})", "line 2: missing \"t\""},
      {"unknown key", R"({"t": 1, "input": []})", "line 2: unknown key \"input\""},
      {"major not a boolean", R"({"t": 1, "major": 1})", "line 2: major: expected true or false"},
      {"too few ports", R"({"t": 1, "inputs": [[1]]})", "line 2: inputs: expected an array of 8"},
      {"wrong width", R"({"t": 1, "inputs": [[1], [2, 3], [3], [4], [5], [6], [7], [8]]})",
       "line 2: inputs[1]: expected 1 numbers"},
      {"bad number text", R"({"t": 1, "inputs": [[1], ["NaN"], [3], [4], [5], [6], [7], [8]]})",
       "line 2: inputs[1][0]: \"NaN\" is not a number"},
      {"short hex", R"({"t": "0x3ff"})", "line 2: t: \"0x3ff\" is not a number"},
      {"null number", R"({"t": null})", "line 2: t: expected a number"},
  };
  for (const auto& c : cases) {
    const auto result =
        runSfhost({"trace", "qbar_sf"}, good + "\n" + c.badLine + "\n" + good + "\n");
    EXPECT_EQ(result.exitCode, 2) << c.what;
    // rfind with position 0 can match only at the start, so this is a starts-with test: nothing
    // may be printed ahead of the line number.
    EXPECT_EQ(result.err.rfind(c.reason, 0), 0U) << c.what << ": " << result.err;
    EXPECT_EQ(lines(result.out).size(), 1U) << c.what << ": the first result stays";
  }
}

// A plug-in or calls file that does not exist counts as a usage error with status 2. The text is
// searched for anywhere in standard error, since other text may surround it.
TEST(Sfhost, UsageErrorsExitWithStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string errorPart;
  } cases[] = {
      {{}, "A subcommand is required"},
      {{"sizes"}, "BLOCK is required"},
      {{"sizes", "no_such_block_sf"}, "no plug-in named no_such_block_sf"},
      {{"info", "/nonexistent/qbar_sf.so"}, "no plug-in file /nonexistent/qbar_sf.so"},
      {{"trace", "qbar_sf", "--calls", "/nonexistent/calls.jsonl"}, "cannot read calls file"},
      {{"sizes", "qbar_sf", "x"}, "PARAM"},
  };
  for (const auto& c : cases) {
    const auto result = runSfhost(c.args);
    EXPECT_EQ(result.exitCode, 2) << c.errorPart;
    EXPECT_NE(result.err.find(c.errorPart), std::string::npos) << result.err;
  }
  // Asking for help is a success, although a call with no arguments at all is an error.
  EXPECT_EQ(runSfhost({"--help"}).exitCode, 0);
}

// The same block also exists in the usual plug-in directory, so a successful load alone would
// prove nothing. The path in the JSON output shows which copy was taken.
TEST(Sfhost, FindsBlockNamesInThePluginDirFirst) {
  const auto dir = testing::uniqueTemporaryPath("sfhost-plugin-path-test");
  std::filesystem::create_directories(dir);
  const std::string file = "qbar_sf" + pluginExtension();
  // Overwriting lets the test run again when an earlier run stopped before its cleanup and left
  // the copy behind.
  std::filesystem::copy_file(testing::pluginDirectory() + "/" + file, dir / file,
                             std::filesystem::copy_options::overwrite_existing);
  const auto viaDir = runSfhost({"info", "--json", "qbar_sf", "--plugin-dir", dir.string()});
  EXPECT_EQ(viaDir.exitCode, 0) << viaDir.err;
  // The directory as JSON writes it: a Windows path's backslashes come escaped.
  std::string dirInJson;
  for (char c : dir.string()) dirInJson += c == '\\' ? std::string("\\\\") : std::string(1, c);
  EXPECT_NE(viaDir.out.find(dirInJson), std::string::npos) << viaDir.out;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace aeroloads
