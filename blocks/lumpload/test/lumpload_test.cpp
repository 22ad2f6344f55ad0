// lumpload_sf through the loaded plug-in and through sfhost trace: its registration, the totals
// and products, the lever arms of single unit loads about the scheduled reference point, the
// configuration changes, time before the schedule, a NaN at one station, and what the plug-in
// exports and imports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "block_checks.h"
#include "lumpload_reference.h"
#include "testing.h"

namespace aeroloads {
namespace {

using testing::hostCall;
using testing::outputsOf;
using testing::startedBlock;

constexpr int kStations = 79;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Station data of the block, as listed for the vehicle: the stations used below.
constexpr double kStationCoordinates[] = {0.1093625,
                                          0.3280875,
                                          0.5468124999999999,
                                          0.7655375,
                                          0.9901000000000001,
                                          1.2205000000000001,
                                          1.4498375000000001,
                                          1.6781125000000001,
                                          1.9063875000000001,
                                          2.1346625,
                                          2.340866666666667,
                                          2.525,
                                          2.709133333333333,
                                          2.901366666666666,
                                          3.1016999999999997,
                                          3.302033333333333,
                                          3.502366666666666,
                                          3.7027,
                                          3.903033333333333,
                                          4.117,
                                          4.3446,
                                          4.5722000000000005,
                                          4.7998,
                                          5.015866666666668,
                                          5.220400000000001,
                                          5.424933333333334,
                                          5.6294666666666675,
                                          5.8340000000000005,
                                          6.0385333333333335,
                                          6.2361375,
                                          6.4268125000000005,
                                          6.6174875,
                                          6.8081625,
                                          6.9909,
                                          7.165700000000001};  // stations 1 to 35
constexpr double kLastStationCoordinate = 16.86407222222222;   // station 79

/// Inputs with a load of `load` at one station of input 0 and of input 1, scalars zero.
std::vector<std::vector<double>> unitLoadAt(int station, double load0 = 1.0, double load1 = 0.0) {
  std::vector<std::vector<double>> inputs(9, std::vector<double>(1, 0.0));
  inputs[0].assign(kStations, 0.0);
  inputs[1].assign(kStations, 0.0);
  inputs[0][station] = load0;
  inputs[1][station] = load1;
  return inputs;
}

/// The lever arm at a lever-arm point p from 1 to N over the offsets x[i] - r (i from 0).
double armAt(double p, double r) {
  const int k = static_cast<int>(p);
  if (p == k) return (k == kStations ? kLastStationCoordinate : kStationCoordinates[k - 1]) - r;
  const double left = kStationCoordinates[k - 1] - r;
  const double right = kStationCoordinates[k] - r;
  return left + (p - k) * (right - left);
}

/// A major-step call at time t with the nine input vectors.
testing::TraceCall callAt(double t, testing::PortValues inputs) {
  return {t, true, std::move(inputs)};
}

/// Runs the calls through sfhost trace; per call, the six outputs (each one element wide).
std::vector<std::vector<double>> traceOutputs(const std::vector<testing::TraceCall>& calls) {
  std::vector<std::vector<double>> outputs;
  for (const testing::TraceResult& r : testing::traceThroughSfhost("lumpload_sf", calls)) {
    outputs.emplace_back();
    for (const auto& port : r.outputs) outputs.back().push_back(port.at(0));
  }
  return outputs;
}

TEST(LumploadRegistration, InfoShowsPortsAndWork) {
  // Four time tables, then the previous index of each.
  testing::ExpectedRegistration expected{{{"vector", {1}},
                                          {"matrix", {1, 1}},
                                          {"matrix", {1, 1}},
                                          {"vector", {1}},
                                          {"matrix", {1, 1}},
                                          {"matrix", {1, 1}}},
                                         {{"matrix", {79, 1}},
                                          {"matrix", {79, 1}},
                                          {"vector", {1}},
                                          {"vector", {1}},
                                          {"vector", {1}},
                                          {"vector", {1}},
                                          {"vector", {1}, false},
                                          {"vector", {1}, false},
                                          {"vector", {1}}},
                                         {}};
  for (int i = 0; i < 8; ++i) {
    expected.dwork.push_back({"DWORK" + std::to_string(i), i < 4 ? 3 : 1, i < 4 ? 11 : 10});
  }
  testing::expectRegistration("lumpload_sf", expected);
}

// A unit load at station k (0-based) of both inputs at a time where the reference point is a
// fixed row of the schedule: output 4 is the lever arm, output 5 its negative, the totals 1.
struct ArmCase {
  const char* name;
  double t;
  double referencePoint;
  int station;
  double leverArmPoint;
};

class LumploadArm : public ::testing::TestWithParam<ArmCase> {};

TEST_P(LumploadArm, UnitLoadGivesTheStationsLeverArm) {
  const ArmCase& c = GetParam();
  const auto outputs = traceOutputs({callAt(c.t, unitLoadAt(c.station, 1.0, 1.0))});
  ASSERT_EQ(1U, outputs.size());
  ASSERT_EQ(6U, outputs[0].size());
  const double arm = armAt(c.leverArmPoint, c.referencePoint);
  EXPECT_NEAR(arm, outputs[0][4], 1e-12);
  EXPECT_BITS_EQ(-outputs[0][4], outputs[0][5]);
  EXPECT_BITS_EQ(1.0, outputs[0][1]);
  EXPECT_BITS_EQ(1.0, outputs[0][2]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LumploadArm,
    ::testing::Values(ArmCase{"Configuration1AtStart", 0.0, 9.852, 10, 10.132868514508878},
                      ArmCase{"Configuration1AtRow100", 36.44595190380761, 8.942870970937937, 20,
                              20.910022331375583},
                      ArmCase{"Configuration1LastInstant", 69.21, 7.344, 33, 34.82322532222417},
                      ArmCase{"Configuration1LastStationIsItsOffset", 0.0, 9.852, 78, 79.0},
                      ArmCase{"Configuration2AtItsStart", 69.22, 5.6715, 34, 35.0},
                      ArmCase{"Configuration2AtRow259", 93.55713426853707, 5.60496509279034, 12,
                              12.022106742769523},
                      ArmCase{"Configuration3AtRow372", 134.13613226452904, 1.678450559622017, 5,
                              5.602020640432098},
                      ArmCase{"Configuration3HeldAfterEnd", 250.0, 1.6044, 12, 13.0},
                      ArmCase{"BeforeStartUsesConfiguration3Arms", -1.0, 9.852, 5,
                              5.602020640432098}),
    [](const auto& info) { return std::string(info.param.name); });

// The first lever-arm point lies just below 0.5; the routine extends the first interval there,
// which is the nose, so the first station's arm is the nose's offset from the reference point.
TEST(LumploadArm, FirstStationArmReachesTheNose) {
  struct Case {
    double t;
    double referencePoint;
  };
  for (const Case c : {Case{0.0, 9.852}, Case{93.55713426853707, 5.60496509279034},
                       Case{134.13613226452904, 1.678450559622017}, Case{-2.0, 9.852}}) {
    const auto outputs = traceOutputs({callAt(c.t, unitLoadAt(0))});
    ASSERT_EQ(1U, outputs.size());
    EXPECT_NEAR(-c.referencePoint, outputs[0][4], 1e-12) << "t = " << c.t;
  }
}

// Loads at every station: the totals count all 79; the moments count only the active
// configuration's stations, so they equal the moments of the loads on those stations alone.
struct ConfigurationCase {
  const char* name;
  double t;
  int activeStations;
};

class LumploadConfiguration : public ::testing::TestWithParam<ConfigurationCase> {};

TEST_P(LumploadConfiguration, ArmsBeyondTheActiveStationsAreZero) {
  const ConfigurationCase& c = GetParam();
  auto everywhere = unitLoadAt(0);
  auto activeOnly = unitLoadAt(0);
  for (int i = 0; i < kStations; ++i) {
    everywhere[0][i] = 1.0 + 0.01 * i;
    everywhere[1][i] = 2.0 - 0.01 * i;
    activeOnly[0][i] = i < c.activeStations ? everywhere[0][i] : 0.0;
    activeOnly[1][i] = i < c.activeStations ? everywhere[1][i] : 0.0;
  }
  auto beyondOnly = unitLoadAt(c.activeStations < kStations ? c.activeStations : 0, 3.0, 3.0);
  const auto outputs =
      traceOutputs({callAt(c.t, everywhere), callAt(c.t, activeOnly), callAt(c.t, beyondOnly)});
  ASSERT_EQ(3U, outputs.size());
  double total0 = everywhere[0][0];
  double total1 = everywhere[1][0];
  for (int i = 1; i < kStations; ++i) {
    total0 = total0 + everywhere[0][i];
    total1 = total1 + everywhere[1][i];
  }
  EXPECT_BITS_EQ(total0, outputs[0][2]);
  EXPECT_BITS_EQ(total1, outputs[0][1]);
  EXPECT_BITS_EQ(outputs[1][4], outputs[0][4]);
  EXPECT_BITS_EQ(outputs[1][5], outputs[0][5]);
  EXPECT_NE(0.0, outputs[0][4]);
  if (c.activeStations < kStations) {
    EXPECT_EQ(0.0, outputs[2][4]) << "station " << c.activeStations + 1 << " has no arm";
    EXPECT_BITS_EQ(3.0, outputs[2][2]);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LumploadConfiguration,
                         ::testing::Values(ConfigurationCase{"AtStart", 0.0, 79},
                                           ConfigurationCase{"JustBeforeFirstChange", 69.21, 79},
                                           ConfigurationCase{"AtFirstChange", 69.22, 35},
                                           ConfigurationCase{"JustBeforeSecondChange",
                                                             133.76999999999998, 35},
                                           ConfigurationCase{"AtSecondChange", 133.78, 13},
                                           ConfigurationCase{"AtEnd", 187.49, 13},
                                           ConfigurationCase{"LongAfterEnd", 1000.0, 13},
                                           ConfigurationCase{"BeforeStart", -0.5, 13}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LumploadConfiguration, ChangesFollowTimeBackAndForth) {
  // One instance, time going up and back down: the remembered intervals are walked both ways.
  const auto load = unitLoadAt(50);
  const double times[] = {10.0, 69.22, 150.0, 69.21, 133.78, 5.0};
  const bool armed[] = {true, false, false, true, false, true};
  std::vector<testing::TraceCall> calls;
  for (double t : times) calls.push_back(callAt(t, load));
  const auto outputs = traceOutputs(calls);
  ASSERT_EQ(6U, outputs.size());
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(armed[i], outputs[i][4] != 0.0) << "t = " << times[i];
    EXPECT_BITS_EQ(1.0, outputs[i][2]);
  }
}

// Through the loaded plug-in.

struct NaNCase {
  const char* name;
  double t;
  int station;
};

class LumploadNaN : public ::testing::TestWithParam<NaNCase> {};

TEST_P(LumploadNaN, ReachesOnlyTheTotalAndMomentOfItsInput) {
  const NaNCase& c = GetParam();
  auto inputs = unitLoadAt(c.station, kNaN, 1.0);
  for (int p = 2; p < 9; ++p) inputs[p][0] = 1.5;
  auto block = startedBlock("lumpload_sf");
  hostCall(*block, c.t, true, inputs);
  const auto outputs = outputsOf(*block);
  for (int port = 0; port < 6; ++port) {
    EXPECT_EQ(port == 2 || port == 4, std::isnan(outputs[port][0])) << "output " << port;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LumploadNaN,
                         ::testing::Values(NaNCase{"StationWithArm", 10.0, 40},
                                           NaNCase{"StationBeyondActiveConfiguration", 150.0, 40},
                                           NaNCase{"FirstStation", 100.0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LumploadProducts, OutputsZeroAndThree) {
  struct Case {
    double a, b, c, d, e;
    double out0, out3;
  };
  auto block = startedBlock("lumpload_sf");
  for (const Case k :
       {Case{3.0, -2.0, 2.0, 3.0, 0.5, 6.0, 1.5}, Case{0.0, 5.0, -1.0, 4.0, 2.0, -0.0, -4.0},
        Case{1e200, 1e200, 1e-200, 1e-200, 1e300, -INFINITY, 0.0}}) {
    auto inputs = unitLoadAt(0, 0.0, 0.0);
    inputs[2][0] = k.a;
    inputs[3][0] = k.b;
    inputs[4][0] = k.c;
    inputs[5][0] = k.d;
    inputs[8][0] = k.e;
    hostCall(*block, 1.0, true, inputs);
    const auto outputs = outputsOf(*block);
    EXPECT_BITS_EQ(k.out0, outputs[0][0]);
    EXPECT_BITS_EQ(k.out3, outputs[3][0]);
  }
}

TEST(LumploadInputs, SixAndSevenChangeNothing) {
  auto block = startedBlock("lumpload_sf");
  auto inputs = unitLoadAt(7, 2.0, 3.0);
  for (int p = 2; p < 9; ++p) inputs[p][0] = 0.25 * p;
  hostCall(*block, 80.0, true, inputs);
  const auto before = outputsOf(*block);
  inputs[6][0] = kNaN;
  inputs[7][0] = -1e300;
  hostCall(*block, 80.0, false, inputs);
  const auto after = outputsOf(*block);
  for (int port = 0; port < 6; ++port) EXPECT_BITS_EQ(before[port][0], after[port][0]) << port;
}

TEST(LumploadInputs, ZeroLoadsGiveZeroTotalsAndMoments) {
  auto block = startedBlock("lumpload_sf");
  hostCall(*block, 42.0, true, unitLoadAt(0, 0.0, 0.0));
  const auto outputs = outputsOf(*block);
  for (int port : {1, 2, 4, 5}) EXPECT_EQ(0.0, outputs[port][0]) << port;
}

// Random calls over the whole schedule span and before it, with time advancing and jumping back,
// loads of every size and now and then an infinite or NaN load: the plug-in gives the plain
// evaluation's bits in every output. Fixed seed, reproducible.
TEST(LumploadAgreement, EqualsThePlainEvaluationBitForBitOverRandomCalls) {
  std::mt19937_64 random(0x1a3d10ad);
  const auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
  };
  auto block = startedBlock("lumpload_sf");
  reference::LumploadReference evaluation;
  for (int call = 0; call < 3000; ++call) {
    const double t = uniform(0.0, 1.0) < 0.1 ? uniform(-3.0, 0.0) : uniform(0.0, 200.0);
    reference::LumploadInputs u;
    const double scale = std::pow(10.0, uniform(-3.0, 5.0));
    for (int i = 0; i < kStations; ++i) {
      u.loads0[i] = uniform(-scale, scale);
      u.loads1[i] = uniform(-scale, scale);
    }
    if (uniform(0.0, 1.0) < 0.05) {
      const double special[] = {kNaN, std::numeric_limits<double>::infinity(), -0.0};
      const int station = static_cast<int>(uniform(0.0, kStations));
      (uniform(0.0, 1.0) < 0.5 ? u.loads0 : u.loads1)[station] = special[call % 3];
    }
    for (double& x : u.scalars) x = uniform(-50.0, 50.0);
    std::vector<std::vector<double>> inputs = {
        std::vector<double>(u.loads0.begin(), u.loads0.end()),
        std::vector<double>(u.loads1.begin(), u.loads1.end())};
    for (double x : u.scalars) inputs.push_back({x});
    hostCall(*block, t, call % 2 == 0, inputs);
    const auto expected = evaluation.call(t, u);
    const auto outputs = outputsOf(*block);
    for (int port = 0; port < 6; ++port) {
      EXPECT_BITS_EQ(expected[port], outputs[port][0])
          << "call " << call << ", t " << t << ", output " << port;
    }
    if (::testing::Test::HasFailure()) return;
  }
}

#if defined(__linux__)
std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  pclose(pipe);
  return out;
}

// Every plug-in exporting only mexFunction is checked with all plug-ins; this one must also
// import the interpolation library, and nothing else of ours or of anyone's.
TEST(LumploadPlugin, ImportsOurMatrixMexAndInterpolationLibrariesOnly) {
  const std::string file = testing::pluginDirectory() + "/lumpload_sf.so";
  std::set<std::string> needed;
  const std::regex entry(R"(\(NEEDED\)[^\[]*\[([^\]]+)\])");
  // The platform's C and maths run-times, and the sanitizer run-times of the sanitizer build.
  const std::regex platform(R"((libc|libm|libasan|libubsan)\.so(\.\d+)*)");
  const std::string dynamic = commandOutput("readelf -d '" + file + "'");
  for (auto m = std::sregex_iterator(dynamic.begin(), dynamic.end(), entry);
       m != std::sregex_iterator(); ++m) {
    if (!std::regex_match((*m)[1].str(), platform)) needed.insert((*m)[1].str());
  }
  EXPECT_EQ((std::set<std::string>{"libmex.so", "libmwdsp.so", "libmx.so"}), needed) << dynamic;
}
#endif

}  // namespace
}  // namespace aeroloads
