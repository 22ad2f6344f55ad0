// airload_sf through the real path: its registration as `sfhost info` shows it, the edge cases of
// its outputs replayed through `sfhost trace` with exact bits, and agreement bit for bit with a
// plain evaluation written from the block's description (airload_reference.h) over many random
// flight conditions, through the loaded plug-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <limits>
#include <optional>
#include <random>
#include <utility>

#include "aero_breakpoints.h"
#include "airload_data.h"
#include "airload_reference.h"
#include "block_checks.h"
#include "playback.h"
#include "testing.h"

namespace aeroloads {
namespace {

using reference::AirloadReference;
using reference::AirloadResult;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.141592653589793;
// Times inside configurations 1, 2 and 3.
constexpr double kConfiguration1Time = 30.0;
constexpr double kConfiguration2Time = 100.0;
constexpr double kConfiguration3Time = 150.0;

/// The six inputs: axial velocity, Mach number, two angle offsets (radians), two cross velocities.
using Inputs = std::array<double, 6>;

/// Inputs that give flow angles of exactly `offset1` and `offset2` radians (zero cross velocities).
Inputs anglesOf(double mach, double offset1, double offset2) {
  return {250.0, mach, offset1, offset2, 0.0, 0.0};
}
double degrees(double deg) { return deg / radiansToDegrees; }

struct Call {
  double t;
  bool major;
  Inputs u;
};

using testing::TraceResult;

/// The six inputs as the block's six one-element ports.
testing::PortValues portsOf(const Inputs& u) {
  return {{u[0]}, {u[1]}, {u[2]}, {u[3]}, {u[4]}, {u[5]}};
}

/// Replays the calls through `sfhost trace airload_sf` and reads back every result.
std::vector<TraceResult> trace(const std::vector<Call>& calls) {
  std::vector<testing::TraceCall> traceCalls;
  for (const Call& call : calls) traceCalls.push_back({call.t, call.major, portsOf(call.u)});
  return testing::traceThroughSfhost("airload_sf", traceCalls);
}

TraceResult traceOne(double t, const Inputs& u) { return trace({{t, true, u}}).at(0); }

/// The reference's results for the same calls, made in the same order.
std::vector<AirloadResult> referenceOf(const std::vector<Call>& calls) {
  AirloadReference evaluation;
  std::vector<AirloadResult> results;
  for (const Call& call : calls) results.push_back(evaluation.call(call.t, call.major, call.u));
  return results;
}

void expectSameBits(const TraceResult& actual, const AirloadResult& expected) {
  for (int p = 0; p < 4; ++p) {
    for (int i = 0; i < 79; ++i) {
      EXPECT_BITS_EQ(expected.stations[p][i], actual.outputs[p][i])
          << "output " << p << "[" << i << "]";
    }
  }
  EXPECT_BITS_EQ(expected.axialForce, actual.outputs[4][0]);
  EXPECT_BITS_EQ(expected.rollDamping, actual.outputs[5][0]);
  for (int z = 0; z < 8; ++z)
    EXPECT_BITS_EQ(expected.zeroCrossings[z], actual.zeroCrossings[z]) << "zc " << z;
}

// ---- Registration ----------------------------------------------------------------------------

struct WorkRange {
  int first;
  int last;
  int width;
  const char* type;
};

// The 74 work vectors: schedule pointers, previous indices, sign modes and the unused ones.
constexpr WorkRange kWorkLayout[] = {
    {0, 6, 3, "pointer"},    {7, 9, 1, "pointer"},    {10, 10, 3, "pointer"},
    {11, 13, 1, "pointer"},  {14, 14, 3, "pointer"},  {15, 17, 1, "pointer"},
    {18, 18, 3, "pointer"},  {19, 21, 1, "pointer"},  {22, 22, 3, "pointer"},
    {23, 25, 1, "pointer"},  {26, 26, 3, "pointer"},  {27, 29, 1, "pointer"},
    {30, 43, 1, "integer"},  {44, 44, 79, "integer"}, {45, 47, 1, "integer"},
    {48, 48, 79, "integer"}, {49, 51, 1, "integer"},  {52, 52, 35, "integer"},
    {53, 55, 1, "integer"},  {56, 56, 35, "integer"}, {57, 59, 1, "integer"},
    {60, 60, 13, "integer"}, {61, 63, 1, "integer"},  {64, 64, 13, "integer"},
    {65, 73, 1, "integer"},
};

TEST(AirloadRegistration, InfoShowsPortsWorkZeroCrossingsAndOptions) {
  testing::ExpectedRegistration expected{{{"vector", {79}},
                                          {"vector", {79}},
                                          {"vector", {79}},
                                          {"vector", {79}},
                                          {"vector", {1}},
                                          {"vector", {1}}},
                                         testing::scalarPorts(6),
                                         {},
                                         8,
                                         true};
  for (const WorkRange& range : kWorkLayout) {
    for (int i = range.first; i <= range.last; ++i) {
      expected.dwork.push_back({"DWORK" + std::to_string(i), range.width,
                                std::string(range.type) == "pointer" ? 11 : 10});
    }
  }
  testing::expectRegistration("airload_sf", expected);
}

TEST(AirloadRegistration, HandsItsStationPairRecordToTheHost) {
  auto block = testing::startedBlock("airload_sf");
  const void* slot = ssGetParameterRecord(&block->record());
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(std::memcmp(slot, &stationPairRecord, sizeof(StationPairRecord)), 0);
}

TEST(AirloadRegistration, ReadsTheStationPairsThroughTheHostSlot) {
  // A record whose pairs all name station 0: every station of every output then reads station
  // 0's column, which shows that the block takes its pairs from the slot.
  auto block = testing::startedBlock("airload_sf");
  static StationPairRecord allStationZero;
  std::memcpy(&allStationZero, &stationPairRecord, sizeof allStationZero);
  double* reals = reinterpret_cast<double*>(&allStationZero);
  for (size_t i = 0; i < sizeof allStationZero / sizeof(double); ++i) reals[i] = 0.0;
  block->record().parameterRecord = &allStationZero;

  testing::hostCall(*block, kConfiguration1Time, true,
                    {{250.0}, {1.3}, {degrees(7.0)}, {degrees(-3.0)}, {0.0}, {0.0}});
  const auto out = testing::outputsOf(*block);
  for (int p = 0; p < 4; ++p) {
    for (int i = 1; i < 79; ++i) EXPECT_BITS_EQ(out[p][0], out[p][i]) << "output " << p;
  }
}

TEST(AirloadSchedules, StartBindsTwelveSchedulesAndOutputsPlayTheSixConfigurationOnes) {
  auto block = testing::startedBlock("airload_sf");
  const SimStruct& S = block->record();
  const int tableWork[12] = {0, 1, 2, 3, 4, 5, 6, 10, 14, 18, 22, 26};
  for (int k = 0; k < 12; ++k) {
    const auto* table = static_cast<const TimeTable*>(ssGetDWork(&S, tableWork[k]));
    SCOPED_TRACE("schedule " + std::to_string(k));
    ASSERT_NE(table->timePoints, nullptr);
    EXPECT_EQ(table->valuePoints, table->timePoints + 518);
    EXPECT_EQ(table->timePoints[517], 187.48999999999998);
    // Configuration 1.0 at the start for schedules 0 to 5, the reference point 9.852 m for 6 to 11.
    EXPECT_EQ(table->valuePoints[0], k < 6 ? 1.0 : 9.852);
    EXPECT_EQ(*static_cast<const int32_t*>(ssGetDWork(&S, 30 + k)), 0);
  }

  testing::hostCall(*block, 100.0, true, {{250.0}, {1.3}, {0.0}, {0.0}, {0.0}, {0.0}});
  for (int k = 0; k < 12; ++k) {
    const auto* table = static_cast<const TimeTable*>(ssGetDWork(&S, tableWork[k]));
    const int32_t index = *static_cast<const int32_t*>(ssGetDWork(&S, 30 + k));
    if (k < 6) {
      EXPECT_LE(table->timePoints[index], 100.0) << "schedule " << k;
      EXPECT_GT(table->timePoints[index + 1], 100.0) << "schedule " << k;
    } else {
      EXPECT_EQ(index, 0) << "no output depends on the reference point: schedule " << k;
    }
  }
}

// ---- Station sets and configurations ---------------------------------------------------------

struct ConfigurationCase {
  double t;
  int stations;
};
void PrintTo(const ConfigurationCase& c, std::ostream* os) {
  *os << "t " << std::setprecision(10) << c.t << " s";
}

class AirloadStationSet : public ::testing::TestWithParam<ConfigurationCase> {};

TEST_P(AirloadStationSet, FillsTheActiveStationsAndZeroesTheRest) {
  const auto [t, stations] = GetParam();
  const Call call{t, true, {310.0, 1.7, 0.04, -0.02, 25.0, 12.0}};
  const auto actual = trace({call}).at(0);
  const auto expected = referenceOf({call}).at(0);
  expectSameBits(actual, expected);
  for (int p = 0; p < 4; ++p) {
    EXPECT_NE(actual.outputs[p][stations - 1], 0.0) << "last station of the set, output " << p;
    for (int i = stations; i < 79; ++i) EXPECT_BITS_EQ(0.0, actual.outputs[p][i]) << p << "," << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    ScheduleTimes, AirloadStationSet,
    ::testing::Values(ConfigurationCase{-0.1, 13},  // before the first schedule time
                      ConfigurationCase{0.0, 79}, ConfigurationCase{69.21, 79},
                      ConfigurationCase{69.219999, 79}, ConfigurationCase{69.22, 35},
                      ConfigurationCase{133.77, 35}, ConfigurationCase{133.78, 13},
                      ConfigurationCase{187.49, 13}, ConfigurationCase{1000.0, 13}));

TEST(AirloadStationSet, SwitchesWithinOneRunAsTimeAdvancesAndRetreats) {
  std::vector<Call> calls;
  for (double t : {-0.1, 10.0, 69.21, 69.22, 133.78, 150.0, 69.22, 5.0}) {
    calls.push_back({t, true, {280.0, 0.85, 0.03, 0.01, -30.0, 40.0}});
  }
  const auto actual = trace(calls);
  const auto expected = referenceOf(calls);
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE("t = " + std::to_string(calls[i].t));
    expectSameBits(actual[i], expected[i]);
  }
  // 69.21 s is the last point of configuration 1, 69.22 s the first of configuration 2.
  EXPECT_NE(actual[2].outputs[0][35], 0.0);
  EXPECT_BITS_EQ(0.0, actual[3].outputs[0][35]);
}

// ---- Flow angles -----------------------------------------------------------------------------

TEST(AirloadFlowAngle, ZeroAngleGivesExactlyZeroSignedCoefficients) {
  std::vector<Call> calls;
  for (double t : {kConfiguration1Time, kConfiguration2Time, kConfiguration3Time}) {
    for (double mach : {0.2, 0.95, 3.3, 7.96, 12.0, 0.05})
      calls.push_back({t, true, anglesOf(mach, 0.0, 0.0)});
  }
  const auto results = trace(calls);
  for (size_t c = 0; c < calls.size(); ++c) {
    for (int p = 0; p < 2; ++p) {
      for (int i = 0; i < 79; ++i) {
        EXPECT_BITS_EQ(0.0, results[c].outputs[p][i])
            << "t " << calls[c].t << " Mach " << calls[c].u[1] << " output " << p << "[" << i
            << "]";
      }
    }
  }
}

struct SymmetryCase {
  double t;
  double mach;
  double angleDeg;
};
void PrintTo(const SymmetryCase& c, std::ostream* os) {
  *os << "t " << c.t << " s, Mach " << c.mach << ", " << c.angleDeg << " degrees";
}

class AirloadSymmetry : public ::testing::TestWithParam<SymmetryCase> {};

TEST_P(AirloadSymmetry, SignedOutputsAreOddAndAbsoluteOutputsEvenInTheAngle) {
  const auto [t, mach, angleDeg] = GetParam();
  const double a = degrees(angleDeg);
  const auto results = trace({{t, true, anglesOf(mach, a, -a)}, {t, true, anglesOf(mach, -a, a)}});
  const auto& plus = results.at(0);
  const auto& minus = results.at(1);
  for (int i = 0; i < 79; ++i) {
    const double scale = 1e-13 * std::max(1.0, std::abs(plus.outputs[0][i]));
    EXPECT_NEAR(plus.outputs[0][i], -minus.outputs[0][i], scale) << "output 0[" << i << "]";
    EXPECT_NEAR(plus.outputs[1][i], -minus.outputs[1][i], scale) << "output 1[" << i << "]";
    EXPECT_BITS_EQ(plus.outputs[2][i], minus.outputs[2][i]) << "output 2[" << i << "]";
    EXPECT_BITS_EQ(plus.outputs[3][i], minus.outputs[3][i]) << "output 3[" << i << "]";
  }
}

INSTANTIATE_TEST_SUITE_P(Angles, AirloadSymmetry,
                         ::testing::Values(SymmetryCase{kConfiguration1Time, 1.0, 1.0},
                                           SymmetryCase{kConfiguration1Time, 2.3, 7.5},
                                           SymmetryCase{kConfiguration1Time, 0.61, 19.0},
                                           SymmetryCase{kConfiguration2Time, 4.2, 3.0},
                                           SymmetryCase{kConfiguration2Time, 9.0, 27.0},
                                           SymmetryCase{kConfiguration3Time, 1.05, 12.0},
                                           SymmetryCase{kConfiguration3Time, 0.1, 5.5}));

TEST(AirloadFlowAngle, ZeroAxialVelocityGivesAQuarterTurnPlusTheOffset) {
  const Call call{kConfiguration1Time, true, {0.0, 1.2, 0.1, -0.2, 3.0, -2.0}};
  const auto actual = trace({call}).at(0);
  EXPECT_BITS_EQ(radiansToDegrees * (0.1 + 1.5707963267948966), actual.zeroCrossings[0]);
  EXPECT_BITS_EQ(radiansToDegrees * (-0.2 + -1.5707963267948966), actual.zeroCrossings[1]);
  for (int i = 0; i < 79; ++i) EXPECT_TRUE(std::isfinite(actual.outputs[0][i])) << i;
  expectSameBits(actual, referenceOf({call}).at(0));
}

struct NaNCase {
  const char* what;  // the velocity component that is NaN
  Inputs u;
  bool first;   // the first flow angle is NaN
  bool second;  // the second flow angle is NaN
};

void PrintTo(const NaNCase& c, std::ostream* os) { *os << c.what << " velocity NaN"; }

class AirloadNaN : public ::testing::TestWithParam<NaNCase> {};

TEST_P(AirloadNaN, PropagatesToEveryValueThatDependsOnIt) {
  const NaNCase& c = GetParam();
  for (const auto& [t, stations] :
       {std::pair{kConfiguration1Time, 79}, std::pair{kConfiguration2Time, 35},
        std::pair{kConfiguration3Time, 13}}) {
    const auto r = traceOne(t, c.u);
    for (int p = 0; p < 4; ++p) {
      const bool nan = p % 2 == 0 ? c.first : c.second;
      for (int i = 0; i < stations; ++i)
        EXPECT_EQ(std::isnan(r.outputs[p][i]), nan) << p << "," << i;
      for (int i = stations; i < 79; ++i) EXPECT_BITS_EQ(0.0, r.outputs[p][i]);
    }
    EXPECT_TRUE(std::isnan(r.outputs[4][0]));
    EXPECT_TRUE(std::isnan(r.outputs[5][0]));
    for (int z : {0, 2, 4}) EXPECT_EQ(std::isnan(r.zeroCrossings[z]), c.first);
    for (int z : {1, 3, 5}) EXPECT_EQ(std::isnan(r.zeroCrossings[z]), c.second);
    EXPECT_TRUE(std::isnan(r.zeroCrossings[6]) && std::isnan(r.zeroCrossings[7]));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Velocities, AirloadNaN,
    ::testing::Values(NaNCase{"Axial", {kNaN, 1.5, 0.0, 0.0, 10.0, 10.0}, true, true},
                      NaNCase{"FirstCross", {200.0, 1.5, 0.0, 0.0, kNaN, 10.0}, true, false},
                      NaNCase{"SecondCross", {200.0, 1.5, 0.0, 0.0, 10.0, kNaN}, false, true}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- Held signs ------------------------------------------------------------------------------

struct HeldSignCase {
  double majorDeg;  // angle of the major step that decides the sign
  double minorDeg;  // angle of the following minor step
  double seenDeg;   // the absolute angle the minor step's output 2 and 3 are read at
};

void PrintTo(const HeldSignCase& c, std::ostream* os) {
  *os << "major " << c.majorDeg << ", minor " << c.minorDeg << " degrees";
}

class AirloadHeldSign : public ::testing::TestWithParam<HeldSignCase> {};

// The absolute tables are flat between 0 and 2 degrees, so a held sign that disagrees with the
// angle reads them below 0 degrees on that flat line: exactly the value at 0 degrees.
TEST_P(AirloadHeldSign, MinorStepsKeepTheSignOfTheLastMajorStep) {
  const auto [majorDeg, minorDeg, seenDeg] = GetParam();
  const double t = kConfiguration1Time;
  const double mach = 1.4;
  const auto held = trace({{t, true, anglesOf(mach, degrees(majorDeg), degrees(majorDeg))},
                           {t, false, anglesOf(mach, degrees(minorDeg), degrees(minorDeg))},
                           {t, true, anglesOf(mach, degrees(minorDeg), degrees(minorDeg))}});
  const auto seen = traceOne(t, anglesOf(mach, degrees(seenDeg), degrees(seenDeg)));
  const auto current =
      traceOne(t, anglesOf(mach, std::abs(degrees(minorDeg)), std::abs(degrees(minorDeg))));
  EXPECT_BITS_EQ(radiansToDegrees * degrees(minorDeg), held[1].zeroCrossings[0])
      << "the angle itself is current";
  for (int p = 2; p < 4; ++p) {
    for (int i = 0; i < 79; ++i) {
      EXPECT_BITS_EQ(seen.outputs[p][i], held[1].outputs[p][i])
          << "minor, output " << p << "[" << i << "]";
      EXPECT_BITS_EQ(current.outputs[p][i], held[2].outputs[p][i])
          << "major, output " << p << "[" << i << "]";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, AirloadHeldSign,
                         ::testing::Values(HeldSignCase{0.0, -5.0, 0.0},  // zero angle: sign mode 1
                                           HeldSignCase{5.0, -5.0, 0.0},
                                           HeldSignCase{-5.0, 3.0, 0.0},
                                           HeldSignCase{5.0, 3.0, 3.0},
                                           HeldSignCase{-5.0, -3.0, 3.0}));

// ---- Extrapolation ---------------------------------------------------------------------------

// The straight line through two stored points, evaluated at x, formed differently from the
// block's interpolation so that agreement to rounding shows the extrapolation.
double lineThrough(double x0, double y0, double x1, double y1, double x) {
  return y0 + (y1 - y0) * ((x - x0) / (x1 - x0));
}

TEST(AirloadExtrapolation, MachBeyondTheTableContinuesTheEndIntervals) {
  // At angle 0 the absolute tables are read exactly at their first angle point.
  for (double mach : {9.5, 14.0, 0.0, -1.0}) {
    const auto r = traceOne(kConfiguration1Time, anglesOf(mach, 0.0, 0.0));
    const int m = mach > 1.0 ? 22 : 0;  // the end interval
    for (int j = 0; j < 78; ++j) {
      const double* column = absAngleTable79 + 192 * j;
      const double expected =
          lineThrough(machBreakpoints[m], column[m], machBreakpoints[m + 1], column[m + 1], mach);
      EXPECT_NEAR(expected, r.outputs[2][j], 1e-12 * std::max(1.0, std::abs(expected)))
          << "Mach " << mach << " station " << j;
    }
  }
}

TEST(AirloadExtrapolation, AnglesBeyondTwentyDegreesContinueTheEndIntervals) {
  // At Mach 0.2 the tables are read exactly at their first Mach point.
  for (double angleDeg : {26.0, 45.0, -33.0}) {
    const auto r = traceOne(kConfiguration1Time, anglesOf(0.2, degrees(angleDeg), 0.0));
    const double x = radiansToDegrees * degrees(angleDeg);
    const int a = angleDeg > 0.0 ? 12 : 0;
    for (int j = 0; j < 78; ++j) {
      const double* column = signedAngleTable79 + 336 * j;
      const double expected = lineThrough(signedAngleBreakpoints[a], column[24 * a],
                                          signedAngleBreakpoints[a + 1], column[24 * (a + 1)], x);
      EXPECT_NEAR(expected, r.outputs[0][j], 1e-12 * std::max(1.0, std::abs(expected)))
          << angleDeg << " degrees, station " << j;
      const double* absColumn = absAngleTable79 + 192 * j;
      const double absExpected =
          lineThrough(14.0, absColumn[24 * 6], 20.0, absColumn[24 * 7], std::abs(x));
      EXPECT_NEAR(absExpected, r.outputs[2][j], 1e-12 * std::max(1.0, std::abs(absExpected)))
          << angleDeg << " degrees, station " << j;
    }
  }
}

struct FarOutsideCase {
  const char* what;
  Inputs u;
};
void PrintTo(const FarOutsideCase& c, std::ostream* os) { *os << c.what; }

class AirloadFarOutside : public ::testing::TestWithParam<FarOutsideCase> {};

// A Mach or angle fraction beyond 1e100 in magnitude (an input far outside the tables) is where
// the block stops taking the stage value as the station step of the pairs (j, 0.0) and steps every
// station; just inside, overflowing and infinite, the outputs are the plain evaluation's bits.
TEST_P(AirloadFarOutside, EqualsThePlainEvaluationBitForBit) {
  const Inputs& u = GetParam().u;
  for (double t : {kConfiguration1Time, kConfiguration2Time, kConfiguration3Time}) {
    auto block = testing::startedBlock("airload_sf");
    AirloadReference evaluation;
    testing::hostCall(*block, t, true, portsOf(u));
    TraceResult actual{testing::outputsOf(*block), {}};
    const auto zc = block->zeroCrossingSignals();
    actual.zeroCrossings.assign(zc.begin(), zc.end());
    SCOPED_TRACE("t " + std::to_string(t));
    expectSameBits(actual, evaluation.call(t, true, u));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, AirloadFarOutside,
    ::testing::Values(
        FarOutsideCase{"MachJustInsideTheBound", {300.0, 1e99, 0.02, -0.01, 9.0, -4.0}},
        FarOutsideCase{"MachBeyondTheBound", {300.0, 1e101, 0.02, -0.01, 9.0, -4.0}},
        FarOutsideCase{"MachFarAbove", {300.0, 1e300, 0.02, -0.01, 9.0, -4.0}},
        FarOutsideCase{"MachFarBelow", {300.0, -1e300, 0.1, 0.2, 0.0, 0.0}},
        // The Mach fraction beyond the bound, the angle fraction large: their product overflows.
        FarOutsideCase{"MachFarBelowAngleFarAbove", {300.0, -1e300, 1e10, -1e9, 0.0, 0.0}},
        FarOutsideCase{"MachInfinite", {300.0, kInf, 0.02, -0.01, 9.0, -4.0}},
        // Mach far outside the table yet its fraction within the bound, with flow angles
        // beyond the table's 20 degrees: the stage values are taken as the station steps.
        FarOutsideCase{"MachFarAboveWithinTheBoundAnglesBeyondTheTable",
                       {300.0, 1e90, 0.8, -0.6, 9.0, -4.0}},
        FarOutsideCase{"MachFarBelowWithinTheBoundAnglesBeyondTheTable",
                       {300.0, -1e60, -1.2, 2.9, 0.0, 0.0}},
        FarOutsideCase{"FirstAngleBeyondTheBound", {300.0, 2.5, 1e102, 0.0, 0.0, 0.0}},
        FarOutsideCase{"SecondAngleFarBelow", {300.0, 2.5, 0.1, -1e305, 0.0, 0.0}},
        // 1e307 radians are more degrees than a double holds: an infinite angle fraction.
        FarOutsideCase{"FirstAngleInfiniteInDegrees", {300.0, 2.5, 1e307, 0.0, 0.0, 0.0}}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- Total angle of attack -------------------------------------------------------------------

TEST(AirloadTotalAngle, ZeroAnglesAtMachPointTwoReadTheFirstTableEntries) {
  const auto r = traceOne(kConfiguration1Time, anglesOf(0.2, 0.0, 0.0));
  EXPECT_BITS_EQ(0.0, r.zeroCrossings[6]);
  EXPECT_BITS_EQ(referenceArea[0] * axialForceTable1[0], r.outputs[4][0]);
  EXPECT_NEAR(r.outputs[4][0], 1.6741547250980005 * 0.3502, 1.6741547250980005 * 0.00005);
  EXPECT_BITS_EQ(((referenceArea[0] * rollDampingTable1[0]) * 1.46) * 1.46, r.outputs[5][0]);
}

TEST(AirloadTotalAngle, HalfTurnIsExtrapolatedFromTheLastAngleInterval) {
  // theta1 = atan2(0, -1) = pi; theta2 = -pi + pi = 0: the cosine product is -1.
  const auto r = traceOne(kConfiguration1Time, {-1.0, 0.2, 0.0, -kPi, 0.0, 0.0});
  EXPECT_BITS_EQ(kPi, r.zeroCrossings[6]);
  EXPECT_BITS_EQ(kPi, r.zeroCrossings[7]);
  const double a = radiansToDegrees * kPi;
  const double ca = lineThrough(14.0, axialForceTable1[24 * 6], 20.0, axialForceTable1[24 * 7], a);
  EXPECT_NEAR(referenceArea[0] * ca, r.outputs[4][0], 1e-12 * std::max(1.0, std::abs(ca)));
  const double clp =
      lineThrough(14.0, rollDampingTable1[24 * 6], 20.0, rollDampingTable1[24 * 7], a);
  EXPECT_NEAR(((referenceArea[0] * clp) * 1.46) * 1.46, r.outputs[5][0],
              1e-12 * std::max(1.0, std::abs(clp) * 4.0));
}

TEST(AirloadTotalAngle, ConfigurationsBeforeTheFirstTimeAndFromTheThirdUseTheSmallArea) {
  for (double t : {-0.1, kConfiguration3Time}) {
    const auto r = traceOne(t, anglesOf(0.2, 0.0, 0.0));
    EXPECT_BITS_EQ(referenceArea[2] * axialForceTable3[0], r.outputs[4][0]) << t;
    EXPECT_BITS_EQ(((referenceArea[2] * rollDampingTable3[0]) * 0.858) * 0.858, r.outputs[5][0])
        << t;
  }
}

// ---- Agreement with the plain evaluation -----------------------------------------------------

// Random flight conditions: mostly inside the tables, sometimes far outside, sometimes a zero or
// infinite velocity component or a large offset; times in all three configurations and before the
// schedule; major and minor steps mixed, so the held signs are exercised. Fixed seed, reproducible.
class RandomFlight {
 public:
  explicit RandomFlight(uint64_t seed) : engine_(seed) {}

  Call next() {
    const double times[][2] = {{-3.0, 0.0},    {0.0, 69.22},    {69.0, 69.5},  {69.22, 133.78},
                               {133.5, 134.0}, {133.78, 190.0}, {187.0, 300.0}};
    const auto& span = times[pick(std::size(times))];
    Call call;
    call.t = uniform(span[0], span[1]);
    call.major = chance(0.5);
    const bool wild = chance(0.15);
    call.u[0] = chance(0.05) ? (chance(0.5) ? 0.0 : -0.0) : uniform(wild ? -400.0 : 50.0, 400.0);
    call.u[1] = wild ? uniform(-2.0, 14.0) : uniform(0.2, 7.96);
    call.u[2] = uniform(wild ? -3.5 : -0.3, wild ? 3.5 : 0.3);
    call.u[3] = uniform(wild ? -3.5 : -0.3, wild ? 3.5 : 0.3);
    call.u[4] = uniform(-120.0, 120.0);
    call.u[5] = uniform(-120.0, 120.0);
    // An infinite velocity component still gives a finite flow angle: +-pi/2 for an infinite
    // cross component, 0 or +-pi for an infinite axial one.
    if (chance(0.02)) call.u[pick(2) == 0 ? 0 : 4] = chance(0.5) ? kInf : -kInf;
    return call;
  }

 private:
  double uniform(double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(engine_);
  }
  bool chance(double p) { return uniform(0.0, 1.0) < p; }
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(engine_); }
  std::mt19937_64 engine_;
};

TEST(AirloadAgreement, EqualsThePlainEvaluationBitForBitOverRandomFlights) {
  RandomFlight flights(0x5eed0a1f);
  for (int run = 0; run < 8; ++run) {
    auto block = testing::startedBlock("airload_sf");
    AirloadReference evaluation;
    for (int i = 0; i < 600; ++i) {
      const Call call = flights.next();
      const AirloadResult expected = evaluation.call(call.t, call.major, call.u);
      testing::hostCall(*block, call.t, call.major, portsOf(call.u));
      TraceResult actual{testing::outputsOf(*block), {}};
      const auto zc = block->zeroCrossingSignals();
      actual.zeroCrossings.assign(zc.begin(), zc.end());

      SCOPED_TRACE("run " + std::to_string(run) + ", call " + std::to_string(i) + ", t " +
                   std::to_string(call.t));
      expectSameBits(actual, expected);
      // The copies of each flow angle, and the two total-angle signals, are always equal.
      EXPECT_BITS_EQ(actual.zeroCrossings[0], actual.zeroCrossings[2]);
      EXPECT_BITS_EQ(actual.zeroCrossings[0], actual.zeroCrossings[4]);
      EXPECT_BITS_EQ(actual.zeroCrossings[1], actual.zeroCrossings[3]);
      EXPECT_BITS_EQ(actual.zeroCrossings[1], actual.zeroCrossings[5]);
      EXPECT_BITS_EQ(actual.zeroCrossings[6], actual.zeroCrossings[7]);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// ---- Station kernels -------------------------------------------------------------------------

// The whole suite runs once with the kernel the plug-in chooses and once with each kernel forced
// through AEROLOADS_KERNEL (see CMakeLists.txt), so every test above, the agreement with the plain
// evaluation first, holds for every kernel. A kernel this processor cannot run is skipped, saying
// so; one it can run but the plug-in refuses fails the first host call.
bool processorRuns(const std::string& kernel) {
#if AEROLOADS_WIDE_KERNELS
  if (kernel == "avx2") return __builtin_cpu_supports("avx2");
  if (kernel == "avx512") return __builtin_cpu_supports("avx512f");
#endif
  return kernel == "sse2";
}

class StationKernelEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* kernel = std::getenv("AEROLOADS_KERNEL");
    if (kernel == nullptr || *kernel == '\0') {
      std::cout << "airload_sf station kernel: the widest this processor runs\n";
      return;
    }
    if (!processorRuns(kernel)) {
      GTEST_SKIP() << "this processor cannot run the " << kernel << " station kernel";
    }
    std::cout << "airload_sf station kernel: " << kernel << ", forced by AEROLOADS_KERNEL\n";
  }
};
::testing::Environment* const kStationKernelEnvironment =
    ::testing::AddGlobalTestEnvironment(new StationKernelEnvironment);

/// AEROLOADS_KERNEL set for the life of the object, for the sfhost processes started meanwhile.
class KernelVariable {
 public:
  explicit KernelVariable(const char* value) {
    const char* old = std::getenv("AEROLOADS_KERNEL");
    if (old != nullptr) old_ = old;
    set(value);
  }
  ~KernelVariable() { set(old_ ? old_->c_str() : ""); }

 private:
  static void set(const char* value) {
#if defined(_WIN32)
    _putenv_s("AEROLOADS_KERNEL", value);
#else
    setenv("AEROLOADS_KERNEL", value, 1);
#endif
  }
  std::optional<std::string> old_;
};

TEST(AirloadStationKernel, AnUnknownKernelIsRefusedAtTheFirstOutputsCall) {
  const KernelVariable forced("avx1024");
  const auto run = testing::runSfhost(
      {"trace", "airload_sf"},
      "{\"t\": 30.0, \"inputs\": [[250.0], [1.3], [0.0], [0.0], [0.0], [0.0]]}\n");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("AEROLOADS_KERNEL=avx1024 names no station kernel of airload_sf"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace aeroloads
