// lumped_sf through the loaded plug-in and through sfhost: its registration, its start, the
// configuration constants and anchors it applies at the schedule's event times, the exact zeros
// of its static terms, its held signs between major steps, and bit-for-bit agreement with a plain
// evaluation of its outputs over many random flight conditions, times and step types.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <random>

#include "block_checks.h"
#include "lumped_data.h"
#include "lumped_reference.h"
#include "playback.h"
#include "testing.h"

namespace aeroloads {
namespace {

using testing::bitsOf;
using testing::hostCall;
using testing::outputsOf;
using testing::startedBlock;

constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr double kLastScheduleTime = 187.48999999999998;

std::vector<std::vector<double>> inputsOf(const LumpedInputs& in) {
  return {{in.rho}, {in.V}, {in.M}, {in.alpha}, {in.beta}, {in.p}, {in.q}, {in.r}};
}

std::vector<double> zeroCrossingsOf(const BlockInstance& block) {
  return {block.zeroCrossingSignals().begin(), block.zeroCrossingSignals().end()};
}

/// An angle in radians that the block turns into exactly `degrees`.
double radiansGivingExactly(double degrees) {
  double alpha = degrees / kRadiansToDegrees;
  for (int step = 0; step < 8 && kRadiansToDegrees * alpha != degrees; ++step) {
    alpha = std::nextafter(alpha, kRadiansToDegrees * alpha < degrees ? 10.0 : -10.0);
  }
  return alpha;
}

TEST(LumpedRegistration, InfoShowsPortsWorkZeroCrossingsAndWords) {
  // 17 time tables and 2 unused pointer vectors, 17 previous indices and 8 sign modes.
  testing::ExpectedRegistration expected{
      {{"vector", {3}}, {"vector", {3}}}, testing::scalarPorts(8), {}, 8, true};
  for (int i = 0; i < 44; ++i) {
    expected.dwork.push_back({"DWORK" + std::to_string(i), i < 17 ? 3 : 1, i < 19 ? 11 : 10});
  }
  testing::expectRegistration("lumped_sf", expected);
  EXPECT_EQ(testing::blockInfo("lumped_sf")["checksums"],
            nlohmann::json::parse("[2604782503, 778422287, 3607907865, 1185542835]"));
}

TEST(LumpedStart, BindsTheSeventeenInstancesAndHandsOverTheAnchorSpans) {
  auto block = startedBlock("lumped_sf");
  const SimStruct& S = block->record();
  for (int k = 0; k < 17; ++k) {
    const auto* table = static_cast<const TimeTable*>(S.dwork[k].data);
    ASSERT_NE(table->timePoints, nullptr) << "instance " << k;
    EXPECT_EQ(table->timePoints[0], 0.0);
    EXPECT_EQ(table->timePoints[517], kLastScheduleTime);
    EXPECT_EQ(table->valuePoints, table->timePoints + 518);
    // Instances 5 and 9 play the reference point (9.852 m at start), the rest the configuration.
    EXPECT_EQ(table->valuePoints[0], k == 5 || k == 9 ? 9.852 : 1.0) << "instance " << k;
    EXPECT_EQ(table->spare, nullptr);
    EXPECT_EQ(*static_cast<const int32_t*>(S.dwork[19 + k].data), 0) << "instance " << k;
  }
  for (int unused : {17, 18})
    EXPECT_EQ(*static_cast<const void* const*>(S.dwork[unused].data), nullptr);

  const auto* spans = static_cast<const double*>(ssGetParameterRecord(&S));
  ASSERT_NE(spans, nullptr);
  const double expected[6] = {-2.508, -0.4370000000000003, -0.07469999999999999,
                              -2.508, -0.4370000000000003, -0.07469999999999999};
  for (int i = 0; i < 6; ++i) EXPECT_BITS_EQ(expected[i], spans[i]);

  block->zeroCrossings();
  EXPECT_EQ(zeroCrossingsOf(*block), std::vector<double>(8, 0.0))
      << "the block signals start at 0.0";
}

TEST(LumpedStart, AFixedStepSolverLeavesEveryTimeTableUnbound) {
  BlockInstance block(testing::loadBuiltPlugin("lumped_sf"), {.variableStepSolver = false});
  block.bind();
  block.initializeSampleTimes();
  EXPECT_FALSE(block.start());
  EXPECT_NE(std::string(block.errorStatus()).find("solver type of fixed-step"), std::string::npos);
  for (int k = 0; k < 17; ++k) {
    EXPECT_EQ(static_cast<const TimeTable*>(block.record().dwork[k].data)->timePoints, nullptr);
  }
  EXPECT_EQ(ssGetParameterRecord(&block.record()), nullptr);
}

// The constants of one configuration, and its tables, whose element 0 is the value at Mach 0.2
// and angle 0 (a lookup there returns it exactly).
struct Configuration {
  double diameter, area, length, anchorFirst, anchorSecond;
  const LumpedTables& tables;
};
const Configuration kConfiguration1 = {1.46,  1.6741547250980005, 16.97, 9.852,
                                       7.344, lumpedTables[0]};
const Configuration kConfiguration2 = {1.46,   1.6741547250980005, 7.2531, 5.6715,
                                       5.2345, lumpedTables[1]};
const Configuration kConfiguration3 = {0.858,  0.5781818535593191, 2.8012, 1.6791,
                                       1.6044, lumpedTables[2]};

TEST(LumpedOutputs, EachEventTimeAppliesItsConfigurationAndReferencePoint) {
  // Unit density factor, speed and rates (halfRhoV * rate = qbar = 1), Mach 0.2, zero angles:
  // the static moments and the side and normal forces vanish, and what remains shows the
  // configuration's constants, its table values and the reference point exactly.
  struct Case {
    double t;
    const Configuration& c;
    double referencePoint;
  } cases[] = {
      {-1.0, kConfiguration3,
       9.852},  // before the schedule: configuration 3, first reference point
      {0.0, kConfiguration1, 9.852},
      {69.21, kConfiguration1, 7.344},
      {69.22, kConfiguration2, 5.6715},
      {133.76999999999998, kConfiguration2, 5.2345},
      {133.77999999999997, kConfiguration3, 1.6791},
      {200.0, kConfiguration3, 1.6044},
  };
  std::vector<testing::TraceCall> calls;
  for (const auto& c : cases) {
    calls.push_back({c.t, true, {{2.0}, {1.0}, {0.2}, {0.0}, {0.0}, {1.0}, {1.0}, {1.0}}});
  }
  const auto results = testing::traceThroughSfhost("lumped_sf", calls);
  for (size_t n = 0; n < std::size(cases); ++n) {
    const auto& c = cases[n];
    const testing::PortValues& out = results[n].outputs;
    ASSERT_EQ(out.size(), 2U) << "t = " << c.t;
    const Configuration& k = c.c;
    const double span = k.anchorSecond - k.anchorFirst;
    const double x = c.referencePoint;
    const double dampingBlend = ((k.anchorSecond - x) * k.tables.dampingFirst[0] +
                                 (x - k.anchorFirst) * k.tables.dampingSecond[0]) /
                                span;
    const double damping = (((dampingBlend * k.area) * k.length) * k.length) * 1.0;

    SCOPED_TRACE("t = " + std::to_string(c.t));
    EXPECT_BITS_EQ(
        0.5 * (((((1.0 * 1.0) * k.tables.rollDamping[0]) * k.area) * k.diameter) * k.diameter),
        out[0][0]);
    EXPECT_BITS_EQ(damping, out[0][1]);
    EXPECT_BITS_EQ(damping, out[0][2]) << "yaw damping as pitch damping at zero angles";
    EXPECT_BITS_EQ(-1.0 * ((1.0 * k.tables.axialForce[0]) * k.area), out[1][0]);
    EXPECT_BITS_EQ(-0.0, out[1][1]);
    EXPECT_BITS_EQ(-0.0, out[1][2]);
    for (double zc : results[n].zeroCrossings) EXPECT_BITS_EQ(0.0, zc);
    EXPECT_EQ(results[n].zeroCrossings.size(), 8U);
  }
}

TEST(LumpedOutputs, ReadsTheAnchorSpansThroughTheParameterRecordSlot) {
  // At 69.22 s the reference point lies on configuration 2's first anchor, so the pitch damping
  // is (span * D1) / span; a record with doubled spans halves it.
  const double doubled[6] = {2 * -2.508, 2 * -0.4370000000000003, 2 * -0.07469999999999999,
                             2 * -2.508, 2 * -0.4370000000000003, 2 * -0.07469999999999999};
  auto block = startedBlock("lumped_sf");
  ssSetParameterRecord(&block->record(), doubled);
  hostCall(*block, 69.22, true, {{2}, {1}, {0.2}, {0}, {0}, {0}, {1}, {1}});
  const double span = 5.2345 - 5.6715;
  const double halved = (span * lumpedTables[1].dampingFirst[0]) / doubled[1];
  const double damping =
      ((halved * kConfiguration2.area) * kConfiguration2.length) * kConfiguration2.length;
  EXPECT_BITS_EQ(damping, outputsOf(*block)[0][1]);
  EXPECT_BITS_EQ(damping, outputsOf(*block)[0][2]);
}

TEST(LumpedOutputs, ZeroAnglesGiveExactlyZeroStaticTermsAndNegativeZeroForces) {
  // Zero rates remove the damping too; at any Mach number the odd tables give exactly 0.0 at
  // zero angle, so nothing but signed zeros remain in the moments and the cross forces.
  for (double mach : {0.05, 0.2, 1.37, 3.545, 7.96, 9.5}) {
    for (double t : {-0.5, 30.0, 100.0, 150.0}) {
      auto block = startedBlock("lumped_sf");
      hostCall(*block, t, true, {{1.2}, {850.0}, {mach}, {0.0}, {0.0}, {0.0}, {0.0}, {0.0}});
      const auto out = outputsOf(*block);
      SCOPED_TRACE("Mach " + std::to_string(mach) + ", t = " + std::to_string(t));
      for (double m : out[0]) EXPECT_EQ(m, 0.0);
      EXPECT_LT(out[1][0], 0.0) << "the axial force remains";
      EXPECT_BITS_EQ(-0.0, out[1][1]);
      EXPECT_BITS_EQ(-0.0, out[1][2]);
    }
  }
}

TEST(LumpedOutputs, ZeroRatesLeaveOnlyTheStaticMoments) {
  // At 0.0 s (configuration 1, reference point 9.852 m) and Mach 0.2, angles of exactly +2 and
  // -2 degrees hit table breakpoints (columns 7 and 6): CN about 0.1693 and Cm about -0.1065 at
  // +2, their negatives at -2.
  const double alpha = radiansGivingExactly(2.0);
  const double beta = radiansGivingExactly(-2.0);
  ASSERT_EQ(kRadiansToDegrees * alpha, 2.0);
  ASSERT_EQ(kRadiansToDegrees * beta, -2.0);
  auto block = startedBlock("lumped_sf");
  hostCall(*block, 0.0, true, {{1.0}, {3.0}, {0.2}, {alpha}, {beta}, {0.0}, {0.0}, {0.0}});
  const auto out = outputsOf(*block);

  const double S = kConfiguration1.area;
  const double L = kConfiguration1.length;
  const double qbar = (0.5 * 3.0) * 3.0;
  const double CN = lumpedTables[0].normalForce[24 * 7];
  const double Cm = lumpedTables[0].moment[24 * 7];
  ASSERT_EQ(lumpedTables[0].normalForce[24 * 6], -CN);
  ASSERT_EQ(lumpedTables[0].moment[24 * 6], -Cm);
  const double normalArea = CN * S;
  const double sideArea = -CN * S;
  EXPECT_EQ(out[0][0], 0.0) << "no roll rate, no roll moment";
  EXPECT_BITS_EQ(qbar * (((Cm * S) * L) + (9.852 * normalArea)), out[0][1]);
  EXPECT_BITS_EQ(-1.0 * ((((-Cm * S) * L) + (9.852 * sideArea)) * qbar), out[0][2]);
  EXPECT_BITS_EQ(-1.0 * (qbar * sideArea), out[1][1]);
  EXPECT_BITS_EQ(-1.0 * (qbar * normalArea), out[1][2]);
}

TEST(LumpedOutputs, TotalAngleOfAttackAtTheEndsOfTheCosineRange) {
  const double pi = std::acos(-1.0);
  struct Case {
    double alpha, beta, totalAngle;
  } cases[] = {
      {0.0, 0.0, 0.0}, {pi, 0.0, pi},       // cos products of exactly -1.0
      {0.0, -pi, pi},  {pi, pi, 0.0},       // and of exactly +1.0
      {-pi, pi, 0.0},  {1e-9, -1e-9, 0.0},  // cosines that round to 1.0
  };
  for (const auto& c : cases) {
    auto block = startedBlock("lumped_sf");
    hostCall(*block, 20.0, true, {{1.0}, {100.0}, {0.8}, {c.alpha}, {c.beta}, {0.1}, {0.1}, {0.1}});
    const auto zc = zeroCrossingsOf(*block);
    EXPECT_BITS_EQ(c.totalAngle, zc[0]) << c.alpha << ", " << c.beta;
    EXPECT_BITS_EQ(c.totalAngle, zc[7]);
    const auto out = outputsOf(*block);
    for (double v : out[0]) EXPECT_TRUE(std::isfinite(v));
  }

  // A NaN angle of attack reaches everything that uses it; the sideslip terms stay finite.
  auto block = startedBlock("lumped_sf");
  hostCall(*block, 20.0, true, {{1.0}, {100.0}, {0.8}, {std::nan("")}, {0.0}, {0.1}, {0.1}, {0.1}});
  EXPECT_TRUE(std::isnan(zeroCrossingsOf(*block)[0]));
  const auto out = outputsOf(*block);
  EXPECT_TRUE(std::isnan(out[0][0])) << "roll damping at the total angle";
  EXPECT_TRUE(std::isnan(out[0][1]));
  EXPECT_TRUE(std::isfinite(out[0][2]));
  EXPECT_TRUE(std::isnan(out[1][0])) << "axial force at the total angle";
  EXPECT_TRUE(std::isfinite(out[1][1]));
  EXPECT_TRUE(std::isnan(out[1][2]));
}

TEST(LumpedOutputs, SignsHeldFromTheLastMajorStepFeedTheDampingLookups) {
  // Angle of attack 0.1 rad in a major step, then -0.1 rad in a minor step: the pitch damping
  // lookups get -5.7 degrees (held sign, extrapolated below 0) instead of +5.7; the next major
  // step takes the absolute value again. The same for sideslip and the yaw damping.
  struct Case {
    const char* what;
    LumpedInputs first;
    LumpedInputs flipped;
    int momentElement;
    int signal;  // first zero-crossing signal that follows the flipped angle
  } cases[] = {
      {"pitch",
       {1.2, 300.0, 1.3, 0.1, 0.02, 0.3, 0.5, 0.4},
       {1.2, 300.0, 1.3, -0.1, 0.02, 0.3, 0.5, 0.4},
       1,
       1},
      {"yaw",
       {1.2, 300.0, 1.3, 0.02, 0.1, 0.3, 0.5, 0.4},
       {1.2, 300.0, 1.3, 0.02, -0.1, 0.3, 0.5, 0.4},
       2,
       4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (double t : {10.0, 100.0, 150.0}) {  // each configuration's own mode
      auto held = startedBlock("lumped_sf");
      hostCall(*held, t, true, inputsOf(c.first));
      hostCall(*held, t, false, inputsOf(c.flipped));
      const auto minor = outputsOf(*held);
      for (int i = 0; i < 3; ++i)
        EXPECT_BITS_EQ(kRadiansToDegrees * -0.1, zeroCrossingsOf(*held)[c.signal + i]);

      auto fresh = startedBlock("lumped_sf");
      hostCall(*fresh, t, true, inputsOf(c.flipped));
      const auto major = outputsOf(*fresh);
      EXPECT_NE(bitsOf(minor[0][c.momentElement]), bitsOf(major[0][c.momentElement]))
          << "t = " << t;
      EXPECT_EQ(minor[1], major[1]) << "the forces use no held angle of this kind";

      hostCall(*held, t, true, inputsOf(c.flipped));
      EXPECT_EQ(outputsOf(*held), major) << "the next major step takes the absolute value";

      // Without rates the held signs reach nothing.
      LumpedInputs still = c.flipped;
      still.p = still.q = still.r = 0.0;
      LumpedInputs stillFirst = c.first;
      stillFirst.p = stillFirst.q = stillFirst.r = 0.0;
      auto heldStill = startedBlock("lumped_sf");
      hostCall(*heldStill, t, true, inputsOf(stillFirst));
      hostCall(*heldStill, t, false, inputsOf(still));
      auto freshStill = startedBlock("lumped_sf");
      hostCall(*freshStill, t, true, inputsOf(still));
      EXPECT_EQ(outputsOf(*heldStill), outputsOf(*freshStill));
    }
  }
}

// ---- Agreement with the plain evaluation --------------------------------------------------------

// The same bits, except that any NaN matches any NaN: where two NaNs meet in one operation, which
// of them comes out depends on the operand order the compiler picks (and on the target), not on
// the block's order of operations.
bool same(double expected, double actual) {
  return bitsOf(expected) == bitsOf(actual) || (std::isnan(expected) && std::isnan(actual));
}

::testing::AssertionResult sameBits(const LumpedResult& expected, const BlockInstance& block) {
  const auto out = outputsOf(block);
  const auto zc = zeroCrossingsOf(block);
  for (int i = 0; i < 3; ++i) {
    if (!same(expected.moment[i], out[0][i])) {
      return ::testing::AssertionFailure()
             << "moment " << i << ": expected " << expected.moment[i] << ", got " << out[0][i];
    }
    if (!same(expected.force[i], out[1][i])) {
      return ::testing::AssertionFailure()
             << "force " << i << ": expected " << expected.force[i] << ", got " << out[1][i];
    }
  }
  for (int i = 0; i < 8; ++i) {
    if (!same(expected.zeroCrossings[i], zc[i])) {
      return ::testing::AssertionFailure() << "zero crossing " << i;
    }
  }
  return ::testing::AssertionSuccess();
}

// Times that matter to the schedules: before the first, the event times and their neighbours,
// the last and beyond.
double specialTime(std::mt19937_64& random) {
  static const double times[] = {-3.0,
                                 -0.0,
                                 0.0,
                                 0.54,
                                 69.21,
                                 69.215,
                                 69.22,
                                 69.76,
                                 133.76999999999998,
                                 133.775,
                                 133.77999999999997,
                                 133.78,
                                 kLastScheduleTime,
                                 1000.0};
  return times[std::uniform_int_distribution<size_t>(0, std::size(times) - 1)(random)];
}

double angle(std::mt19937_64& random, double previous) {
  const double u = std::uniform_real_distribution<double>(0.0, 1.0)(random);
  if (u < 0.08) return 0.0;
  if (u < 0.12) return -0.0;
  if (u < 0.30) return -previous;  // a sign change: held between major steps
  if (u < 0.31) return std::nan("");
  return std::uniform_real_distribution<double>(-0.6, 0.6)(random);  // beyond +-20 degrees too
}

TEST(LumpedOutputs, AgreesBitForBitWithAPlainEvaluation) {
  std::mt19937_64 random(20261218);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int run = 0; run < 40; ++run) {
    auto block = startedBlock("lumped_sf");
    std::array<int32_t, 8> modes{};
    for (int m = 0; m < 8; ++m)
      modes[m] = *static_cast<const int32_t*>(block->record().dwork[36 + m].data);
    LumpedReference reference(modes);

    // Odd runs walk time forward with retreats, even runs jump anywhere.
    double t = std::uniform_real_distribution<double>(-5.0, 190.0)(random);
    LumpedInputs in{1.0, 300.0, 0.8, 0.05, 0.02, 0.1, 0.1, 0.1};
    for (int call = 0; call < 250; ++call) {
      if (run % 2 == 1) {
        t += unit(random) < 0.15 ? -3.0 * unit(random) : 1.5 * unit(random);
      } else {
        t = std::uniform_real_distribution<double>(-20.0, 210.0)(random);
      }
      const double u = unit(random);
      const double callTime = u < 0.1 ? specialTime(random) : u < 0.105 ? std::nan("") : t;
      const bool major = unit(random) < 0.5;
      in.rho = unit(random) * 1.4;
      in.V = unit(random) * 2600.0;
      in.M = unit(random) < 0.01 ? std::nan("") : unit(random) * 9.0;
      in.alpha = angle(random, in.alpha);
      in.beta = angle(random, in.beta);
      for (double* rate : {&in.p, &in.q, &in.r})
        *rate = unit(random) < 0.1 ? 0.0 : 2.0 * unit(random) - 1.0;

      hostCall(*block, callTime, major, inputsOf(in));
      ASSERT_TRUE(sameBits(reference.evaluate(callTime, major, in), *block))
          << "run " << run << ", call " << call << ", t = " << callTime
          << (major ? " major" : " minor") << ", inputs " << in.rho << " " << in.V << " " << in.M
          << " " << in.alpha << " " << in.beta << " " << in.p << " " << in.q << " " << in.r;
    }
  }
}

}  // namespace
}  // namespace aeroloads
