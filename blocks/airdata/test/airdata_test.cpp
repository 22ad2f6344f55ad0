// airdata_sf through the built plug-in: registration, the outputs and zero-crossing signals of
// single major steps through sfhost trace, and a run of major and minor steps in which the modes,
// the BlockSignals members and the zero-crossing signals are read after every call.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "airdata_signals.h"
#include "block.h"
#include "block_checks.h"
#include "testing.h"

namespace aeroloads::testing {
namespace {

using mathlib::atan;
using mathlib::pow;
using mathlib::sqrt;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Repeats the block's own threshold, which sits in an unnamed namespace and can't be reached from
// here, so the two values must change together.
constexpr double kThreshold = 1e-5;

// The block's expressions; squares are the library's pow with exponent 2.0.
double airspeed(double u, double v, double w) {
  // The grouping follows the block's: floating-point addition is not associative, so adding the
  // squares in another order could change the last bit.
  return sqrt((pow(u, 2.0) + pow(v, 2.0)) + pow(w, 2.0));
}
// Has no threshold test of its own, so the caller decides whether the angle is on. The signed u
// divides: w = 10 with u = -10 gives atan(-1), and u = 0 with w = 5 gives atan(+inf).
double angleOfAttack(double u, double w) { return atan(w / u); }
double sideslipAngle(double u, double v, double w) {
  // Squaring removes the sign of u, so the result takes its sign from v. When u and w are both 0
  // the divisor is 0: v = 2 gives +pi/2, v = 0 gives NaN.
  return atan(v / sqrt(pow(u, 2.0) + pow(w, 2.0)));
}

TEST(AirData, RegistersThreeModesAndThreeZeroCrossingSignals) {
  // The work types 10 and 8 correspond to SS_INTEGER for the sign mode and SS_BOOLEAN for the two
  // switches in the block's declaration; the last 3 is the number of zero-crossing signals.
  expectRegistration(
      "airdata_sf",
      {scalarPorts(3), scalarPorts(3), {{"DWORK0", 1, 10}, {"DWORK1", 1, 8}, {"DWORK2", 1, 8}}, 3});
}

// In a major step the modes follow the current u: the angles are on while abs(u) >= 1e-5.
TEST(AirData, TraceOfMajorStepsGivesOutputsAndZeroCrossingsBitForBit) {
  // The literal checks after the loop pick rows by position (1 and 5 to 9), so new rows belong at
  // the end.
  const struct Case {
    const char* name;
    double u, v, w;
    // Written by hand instead of computed from u, so the table itself fixes the boundary: 1e-5 is
    // on, 5e-6 is off.
    bool anglesOn;
    double magnitude;  // abs(u) as the sign mode gives it
  } cases[] = {
      {"cruise", 250.0, 5.0, -12.0, true, 250.0},
      {"zero u: both angles off", 0.0, 3.0, 4.0, false, 0.0},
      {"negative zero u counts as positive", -0.0, 3.0, 4.0, false, -0.0},
      {"u at the threshold: on", 1e-5, 2.0, 3.0, true, 1e-5},
      {"u at minus the threshold: on, divided by the signed u", -1e-5, 2.0, 3.0, true, 1e-5},
      {"u below the threshold: off, full airspeed", 5e-6, 2.0, 3.0, false, 5e-6},
      {"negative u, positive w: negative angle", -10.0, 0.0, 10.0, true, 10.0},
      {"NaN u: all off", kNaN, 1.0, 2.0, false, kNaN},
      {"infinite u: angles are zeros", kInf, 1.0, 2.0, true, kInf},
      {"minus infinite u: angles are signed zeros", -kInf, -1.0, 2.0, true, kInf},
  };
  std::vector<TraceCall> calls;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Every call is a major step, so the modes are decided afresh from that row's u and no row
    // depends on the one before it.
    calls.push_back({static_cast<double>(i), true, {{cases[i].u}, {cases[i].v}, {cases[i].w}}});
  }
  const auto results = traceThroughSfhost("airdata_sf", calls);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const PortValues expected = {{airspeed(c.u, c.v, c.w)},
                                 {c.anglesOn ? angleOfAttack(c.u, c.w) : 0.0},
                                 {c.anglesOn ? sideslipAngle(c.u, c.v, c.w) : 0.0}};
    expectPortsBitsEq(expected, results[i].outputs, c.name);
    // Negative while the switch is off and zero exactly at the threshold: a magnitude of 5e-6
    // gives about -5e-6, and 1e-5 gives 0.0.
    const double zcSwitch = c.magnitude - kThreshold;
    expectPortsBitsEq({{c.u, zcSwitch, zcSwitch}}, {results[i].zeroCrossings},
                      std::string(c.name) + " (zero crossings)");
  }
  // The expectations in the loop use the same formulas as the block, so these literals check the
  // results independently. Here u = 0, v = 3, w = 4 gives sqrt(0 + 9 + 16) = 5.
  EXPECT_BITS_EQ(5.0, results[1].outputs[0][0]);
  EXPECT_BITS_EQ(0.0, results[1].outputs[1][0]);
  EXPECT_BITS_EQ(0.0, results[5].outputs[2][0]);
  EXPECT_BITS_EQ(-std::numbers::pi / 4.0, results[6].outputs[1][0]);
  EXPECT_TRUE(std::isnan(results[7].outputs[0][0]));
  for (double zc : results[7].zeroCrossings) EXPECT_TRUE(std::isnan(zc));
  EXPECT_BITS_EQ(kInf, results[8].outputs[0][0]);
  EXPECT_BITS_EQ(0.0, results[8].outputs[1][0]);
  // The two negative zeros arise differently: 2 / -inf takes its sign from u, while the sideslip's
  // -1 / +inf takes its sign from v, because the square root is positive.
  EXPECT_BITS_EQ(-0.0, results[9].outputs[1][0]);
  EXPECT_BITS_EQ(-0.0, results[9].outputs[2][0]);
}

struct Modes {
  int32_t sign;
  uint8_t angleOfAttack;
  uint8_t sideslip;
};

Modes modesOf(const BlockInstance& block) {
  const SimStruct& S = block.record();
  // The data pointers are untyped, so index and cast must follow the block's work declaration: one
  // 32-bit integer, then two one-byte booleans. The values are copied, so a later call cannot
  // change them.
  return {*static_cast<const int32_t*>(S.dwork[0].data),
          *static_cast<const uint8_t*>(S.dwork[1].data),
          *static_cast<const uint8_t*>(S.dwork[2].data)};
}

// Returns a reference into the running block, not a copy, so the next call changes what it shows.
// The cast holds only while the plug-in and this test are built with the same BlockSignals layout.
const BlockSignals& signalsOf(const BlockInstance& block) {
  const auto* instance = static_cast<const InstanceData*>(block.record().userData);
  return *static_cast<const BlockSignals*>(instance->blockSignals);
}

// One call of the run and what must hold after it.
struct Step {
  const char* what;
  bool major;
  double u, v, w;
  Modes modes;
  // Keeps the sign the mode leaves: after a major step with u = 20, a minor step with u = -3 gives
  // -3, not 3.
  double axialMagnitude;
  double angleOfAttack;  // the BlockSignals members after the call
  double sideslipAngle;
  bool anglesOut;  // the outputs carry the members; otherwise both are exactly 0.0
};

// The rows form one sequence, and each minor row relies on the modes set by the major row before
// it. The angles formed at u = -1e-6 are expected again in the next four rows, through the NaN
// step, so inserting or reordering rows changes later expectations.
TEST(AirData, ModesChangeInMajorStepsOnlyAndSwitchedOffAnglesKeepTheirLastValue) {
  const double pi2 = std::numbers::pi / 2.0;
  const Step run[] = {
      {"major, u = 20: positive, both on",
       true,
       20.0,
       1.0,
       2.0,
       {1, 1, 1},
       20.0,
       angleOfAttack(20.0, 2.0),
       sideslipAngle(20.0, 1.0, 2.0),
       true},
      {"minor, u = -3: the sign mode still passes u, the switches stay on",
       false,
       -3.0,
       1.0,
       4.0,
       {1, 1, 1},
       -3.0,
       angleOfAttack(-3.0, 4.0),
       sideslipAngle(-3.0, 1.0, 4.0),
       true},
      {"minor, u = 0, w = 5: w / 0 is +inf, angle +pi/2",
       false,
       0.0,
       1.0,
       5.0,
       {1, 1, 1},
       0.0,
       pi2,
       sideslipAngle(0.0, 1.0, 5.0),
       true},
      {"minor, u = 0, w = -5: angle -pi/2",
       false,
       0.0,
       1.0,
       -5.0,
       {1, 1, 1},
       0.0,
       -pi2,
       sideslipAngle(0.0, 1.0, -5.0),
       true},
      {"minor, u = -0.0, w = -5: -5 / -0.0 is +inf",
       false,
       -0.0,
       1.0,
       -5.0,
       {1, 1, 1},
       -0.0,
       pi2,
       sideslipAngle(-0.0, 1.0, -5.0),
       true},
      {"minor, u = w = 0, v = 2: 0 / 0 is NaN, sideslip +pi/2",
       false,
       0.0,
       2.0,
       0.0,
       {1, 1, 1},
       0.0,
       kNaN,
       pi2,
       true},
      {"minor, u = w = 0, v = -2: sideslip -pi/2",
       false,
       0.0,
       -2.0,
       0.0,
       {1, 1, 1},
       0.0,
       kNaN,
       -pi2,
       true},
      {"minor, u = v = w = 0: both NaN", false, 0.0, 0.0, 0.0, {1, 1, 1}, 0.0, kNaN, kNaN, true},
      {"major, u = -30: negative, both on",
       true,
       -30.0,
       3.0,
       4.0,
       {0, 1, 1},
       30.0,
       angleOfAttack(-30.0, 4.0),
       sideslipAngle(-30.0, 3.0, 4.0),
       true},
      {"minor, u = -1e-6: below the threshold, still on",
       false,
       -1e-6,
       3.0,
       4.0,
       {0, 1, 1},
       1e-6,
       angleOfAttack(-1e-6, 4.0),
       sideslipAngle(-1e-6, 3.0, 4.0),
       true},
      {"major, u = 1e-6: both off, the members keep the last angles",
       true,
       1e-6,
       3.0,
       4.0,
       {1, 0, 0},
       1e-6,
       angleOfAttack(-1e-6, 4.0),
       sideslipAngle(-1e-6, 3.0, 4.0),
       false},
      {"minor, u = 50: the switches stay off",
       false,
       50.0,
       3.0,
       4.0,
       {1, 0, 0},
       50.0,
       angleOfAttack(-1e-6, 4.0),
       sideslipAngle(-1e-6, 3.0, 4.0),
       false},
      {"minor, u = -50: the sign mode negates nothing",
       false,
       -50.0,
       3.0,
       4.0,
       {1, 0, 0},
       -50.0,
       angleOfAttack(-1e-6, 4.0),
       sideslipAngle(-1e-6, 3.0, 4.0),
       false},
      {"major, u = NaN: sign 0, both off",
       true,
       kNaN,
       3.0,
       4.0,
       {0, 0, 0},
       kNaN,
       angleOfAttack(-1e-6, 4.0),
       sideslipAngle(-1e-6, 3.0, 4.0),
       false},
      {"major, u = +inf: both on, zero angles",
       true,
       kInf,
       1.0,
       1.0,
       {1, 1, 1},
       kInf,
       0.0,
       0.0,
       true},
      {"major, u = -inf: both on, signed zero angles",
       true,
       -kInf,
       -1.0,
       1.0,
       {0, 1, 1},
       kInf,
       -0.0,
       -0.0,
       true},
  };

  // One instance serves the whole run, since modes and members must carry over from call to call.
  auto block = startedBlock("airdata_sf");
  for (size_t i = 0; i < std::size(run); ++i) {
    const Step& s = run[i];
    SCOPED_TRACE(s.what);
    hostCall(*block, 0.1 * static_cast<double>(i), s.major, {{s.u}, {s.v}, {s.w}});

    const Modes modes = modesOf(*block);
    EXPECT_EQ(modes.sign, s.modes.sign);
    EXPECT_EQ(modes.angleOfAttack, s.modes.angleOfAttack);
    EXPECT_EQ(modes.sideslip, s.modes.sideslip);

    const BlockSignals& signals = signalsOf(*block);
    expectPortsBitsEq({{s.axialMagnitude, s.angleOfAttack, s.sideslipAngle}},
                      {{signals.axialMagnitude, signals.angleOfAttack, signals.sideslipAngle}},
                      "BlockSignals");

    // When the switches are off, the outputs must be 0.0 although the members still hold the old
    // angles, so the two are checked separately.
    const PortValues expectedOutputs = {{airspeed(s.u, s.v, s.w)},
                                        {s.anglesOut ? s.angleOfAttack : 0.0},
                                        {s.anglesOut ? s.sideslipAngle : 0.0}};
    expectPortsBitsEq(expectedOutputs, outputsOf(*block), "outputs");

    // Read after the outputs call because signals 1 and 2 use the magnitude that call stored. In
    // the major step with u = -30, signal 0 is -30 while the other two are 30 - 1e-5.
    const auto zc = block->zeroCrossingSignals();
    expectPortsBitsEq({{s.u, s.axialMagnitude - kThreshold, s.axialMagnitude - kThreshold}},
                      {{zc.begin(), zc.end()}}, "zero crossings");
    EXPECT_BITS_EQ(zc[1], zc[2]);
  }
}

}  // namespace
}  // namespace aeroloads::testing
