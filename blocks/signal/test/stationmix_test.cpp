// stationmix_a_sf and stationmix_b_sf through the built plug-ins and sfhost: registration (which
// ports are 79-by-1 matrices and which width-79 vectors), the station-by-station combination bit
// for bit, and the two deliverables' own names and checksum words.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

#include "block_checks.h"
#include "testing.h"

namespace aeroloads::testing {
namespace {

// Stations run from 0 to 78, and each port carries one value per station.
constexpr int kStations = 79;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Both blocks must meet the same registration and the same expression; the last two tests cover
// what sets them apart.
const char* const kBothBlocks[] = {"stationmix_a_sf", "stationmix_b_sf"};

using Stations = std::vector<double>;

// A vector whose station i holds start + step * i.
Stations ramp(double start, double step) {
  Stations v(kStations);
  // Each value is computed from the index, not by repeated addition, so rounding does not build
  // up. ramp(0.5, -0.013) falls from 0.5 to about -0.514 at station 78 and changes sign on the
  // way.
  for (int i = 0; i < kStations; ++i) v[i] = start + step * i;
  return v;
}
Stations constant(double value) { return Stations(kStations, value); }

// The ports in their order: e, a, b, c, d.
PortValues stationInputs(Stations e, Stations a, Stations b, Stations c, Stations d) {
  // Port 0 is e, although the expression adds it last; c, the factor, is port 3.
  return {std::move(e), std::move(a), std::move(b), std::move(c), std::move(d)};
}

// The block's expression per station: -1.0 * (((a + b) + d) * c + e).
PortValues stationmixOutputs(const PortValues& in) {
  Stations y(kStations);
  for (int i = 0; i < kStations; ++i) {
    // The order of operations follows the block's so that the rounding agrees. With the general
    // inputs, station 0 gives (0.1 - 2.0 + 0.3) * 1.3 + 0.5 = -1.58, hence y = 1.58. Multiplying
    // by -1.0 is not interchangeable with a unary minus, which would flip the sign of a NaN.
    y[i] = -1.0 * ((((in[1][i] + in[2][i]) + in[4][i]) * in[3][i]) + in[0][i]);
  }
  return {y};
}

// The set is taken by value, so the caller's copy stays unchanged and one base set can serve
// several cases. Neither index is range-checked.
PortValues withStation(PortValues in, int port, int station, double value) {
  in[port][station] = value;
  return in;
}

TEST(StationMix, RegistersItsMatrixAndVectorPortsAsDescribed) {
  // Both descriptions hold 79 values but differ in kind and dimensions, so a vector registered in
  // place of a matrix is a mismatch.
  const ExpectedPort vector79{"vector", {kStations}};
  const ExpectedPort matrix79x1{"matrix", {kStations, 1}};
  for (const char* block : kBothBlocks) {
    expectRegistration(
        block, {{matrix79x1}, {vector79, matrix79x1, matrix79x1, vector79, vector79}, {}, 0});
  }
}

// Stated results of one case: the block's output y for the case's inputs.
using StatedCheck = std::function<void(const PortValues& inputs, const Stations& y)>;

// With a zero product term the output is the negated e, at every station but `except`.
StatedCheck negatedE(int except = -1) {
  // The default of -1 matches no station, so all of them are checked. The value is captured by
  // copy because the returned function outlives this call.
  return [except](const PortValues& in, const Stations& y) {
    for (int s = 0; s < kStations; ++s) {
      if (s == except) continue;
      // Adding a zero of either sign leaves a nonzero e exactly as it was, so no tolerance is
      // needed.
      EXPECT_EQ(y[s], -in[0][s]) << "station " << s;
    }
  };
}

// A NaN at one station reaches that station only.
StatedCheck nanAtOnly(int station) {
  return [station](const PortValues&, const Stations& y) {
    for (int s = 0; s < kStations; ++s) {
      // This works in both directions: the NaN must appear at its own station and must not spread
      // to another.
      EXPECT_EQ(std::isnan(y[s]), s == station) << "station " << s;
    }
  };
}

TEST(StationMix, TraceCombinesEveryStationBitForBit) {
  // Every input varies along the stations, so reading a neighbouring station would feed different
  // values into the expression.
  const PortValues general = stationInputs(ramp(0.5, -0.013), ramp(0.1, 0.7), ramp(-2.0, 0.031),
                                           ramp(1.3, -0.017), ramp(0.3, 0.0029));
  const struct Case {
    const char* name;
    PortValues inputs;
    // Every case must set this, since the loop below calls it without testing for an empty
    // function.
    StatedCheck stated;
  } cases[] = {
      {"a ramp at every station", general,
       [](const PortValues&, const Stations& y) {
         // The expected value here is about 1.96, so a loop that stopped one station early and
         // left a zero would be noticed.
         EXPECT_NE(y[78], 0.0) << "station 78 is written";
       }},
      {"a, b and d zero give the negated e",
       stationInputs(ramp(0.5, -0.013), constant(0.0), constant(0.0), ramp(1.3, -0.017),
                     constant(0.0)),
       negatedE()},
      {"c zero gives the negated e",
       stationInputs(ramp(0.5, -0.013), ramp(0.1, 0.7), ramp(-2.0, 0.031), constant(0.0),
                     ramp(0.3, 0.0029)),
       negatedE()},
      {"c zero with an infinite sum at station 40",
       withStation(stationInputs(ramp(0.5, -0.013), ramp(0.1, 0.7), ramp(-2.0, 0.031),
                                 constant(0.0), ramp(0.3, 0.0029)),
                   1, 40, kInf),
       [](const PortValues& in, const Stations& y) {
         // Station 40 is left out because its infinite sum times zero is NaN; the other 78 must
         // still give the negated e.
         negatedE(40)(in, y);
         EXPECT_TRUE(std::isnan(y[40])) << "infinite sum times zero";
       }},
      {"NaN in e at station 0", withStation(general, 0, 0, kNaN), nanAtOnly(0)},
      {"NaN in a at station 17", withStation(general, 1, 17, kNaN), nanAtOnly(17)},
      {"NaN in b at station 33", withStation(general, 2, 33, kNaN), nanAtOnly(33)},
      {"NaN in c at station 50", withStation(general, 3, 50, kNaN), nanAtOnly(50)},
      {"NaN in d at the last station", withStation(general, 4, 78, kNaN), nanAtOnly(78)},
  };
  for (const char* block : kBothBlocks) {
    std::vector<PortValues> inputSets;
    for (const Case& c : cases) inputSets.push_back(c.inputs);
    const auto out = outputsOfMajorCalls(block, inputSets);
    for (size_t i = 0; i < std::size(cases); ++i) {
      const std::string what = std::string(block) + ": " + cases[i].name;
      SCOPED_TRACE(what);
      expectPortsBitsEq(stationmixOutputs(cases[i].inputs), out[i], what);
      // A fatal check, so that out[i][0] is not read when there is no output port.
      ASSERT_EQ(out[i].size(), 1U);
      cases[i].stated(cases[i].inputs, out[i][0]);
    }
  }
}

TEST(StationMix, BindingUnderTheOtherDeliverablesFileNameFails) {
  // The process id in the directory name keeps test runs going on at the same time apart.
  const auto dir =
      std::filesystem::temp_directory_path() / ("stationmix-renamed-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto copy = dir / ("stationmix_a_sf" + pluginExtension());
  // The copy has the file name of one block but the compiled-in name of the other, which is the
  // disagreement that mexFunction checks for before it binds the methods.
  std::filesystem::copy_file(loadBuiltPlugin("stationmix_b_sf")->file(), copy,
                             std::filesystem::copy_options::overwrite_existing);
  const ProcessResult result = runSfhost({"info", copy.string()});
  // The process has ended and its output is held in result, so the directory can go before the
  // checks.
  std::filesystem::remove_all(dir);
  EXPECT_EQ(result.exitCode, 1);
  // The message gives the compiled-in name first and the file's name second, hence b before a.
  EXPECT_NE(result.err.find("S-function name mismatch. Name in source is \"#define S_FUNCTION_NAME "
                            "stationmix_b_sf\", whereas name of the S-function MEX file is "
                            "\"stationmix_a_sf\". The source needs to be updated"),
            std::string::npos)
      << result.err;
}

TEST(StationMix, TheTwoDeliverablesReportTheirOwnChecksumWordsAfterStart) {
  const auto a = startedBlock("stationmix_a_sf");
  const auto b = startedBlock("stationmix_b_sf");
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(ssGetChecksumVal(&a->record(), i), 0U) << "word " << i;
    // Only words at the same index are compared here; plugin_files_test.cpp compares every word
    // across all the plug-ins.
    EXPECT_NE(ssGetChecksumVal(&a->record(), i), ssGetChecksumVal(&b->record(), i)) << "word " << i;
  }
}

}  // namespace
}  // namespace aeroloads::testing
