// tiltvec_sf through the built plug-in and sfhost: registration and the body-axis components of
// a vector along the reference z axis, bit for bit against the same expressions evaluated with
// the same maths library.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "block_checks.h"
#include "testing.h"

namespace aeroloads::testing {
namespace {

using mathlib::cos;
using mathlib::sin;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kHalfPi = std::numbers::pi / 2.0;

PortValues tiltvecInputs(double roll, double pitch, double yaw, double magnitude) {
  return {{roll}, {pitch}, {yaw}, {magnitude}};
}

// The block's expressions: the cosine of yaw and the sine of roll are negated first.
PortValues tiltvecOutputs(const PortValues& in) {
  const double r = in[0][0], p = in[1][0], y = in[2][0], m = in[3][0];
  return {{((-cos(y)) * sin(p)) * m},
          {(((sin(p) * cos(r)) * sin(y)) + (cos(p) * sin(r))) * m},
          {((((-sin(r)) * sin(y)) * sin(p)) + (cos(p) * cos(r))) * m}};
}

TEST(TiltVec, RegistersThreeScalarOutputsAndFourScalarInputs) {
  expectRegistration("tiltvec_sf", {scalarPorts(3), scalarPorts(4), {}, 0});
}

TEST(TiltVec, TraceGivesTheBodyAxisComponentsBitForBit) {
  const struct Case {
    const char* name;
    PortValues inputs;
  } cases[] = {
      {"level attitude", tiltvecInputs(0.0, 0.0, 0.0, 9.81)},
      {"pitch a quarter turn", tiltvecInputs(0.0, kHalfPi, 0.0, 9.81)},
      {"roll a quarter turn", tiltvecInputs(kHalfPi, 0.0, 0.0, 9.81)},
      {"zero pitch, yaw 0.4", tiltvecInputs(0.3, 0.0, 0.4, 2.0)},
      {"zero pitch, yaw -2.9", tiltvecInputs(0.3, 0.0, -2.9, 2.0)},
      {"all three angles", tiltvecInputs(0.2, -0.35, 1.1, 9.80665)},
      {"large angles, no reduction of our own", tiltvecInputs(1e6, -3e5, 7e4, 1.0)},
      {"zero magnitude", tiltvecInputs(0.5, 0.6, 0.7, 0.0)},
      {"negative zero magnitude", tiltvecInputs(0.5, 0.6, 0.7, -0.0)},
      {"infinite yaw with zero pitch", tiltvecInputs(0.1, 0.0, kInf, 1.0)},
      {"NaN roll", tiltvecInputs(kNaN, 0.2, 0.3, 1.0)},
      {"infinite magnitude", tiltvecInputs(0.1, 0.2, 0.3, kInf)},
  };
  std::vector<PortValues> inputSets;
  for (const Case& c : cases) inputSets.push_back(c.inputs);
  const auto out = outputsOfMajorCalls("tiltvec_sf", inputSets);
  for (size_t i = 0; i < std::size(cases); ++i) {
    expectPortsBitsEq(tiltvecOutputs(cases[i].inputs), out[i], cases[i].name);
  }

  // Level attitude: (-0.0, 0.0, M), the x component a negative zero.
  EXPECT_BITS_EQ(-0.0, out[0][0][0]);
  EXPECT_BITS_EQ(0.0, out[0][1][0]);
  EXPECT_BITS_EQ(9.81, out[0][2][0]);
  // A quarter turn in pitch or roll turns the vector onto -x or +y.
  EXPECT_NEAR(out[1][0][0], -9.81, 1e-12);
  EXPECT_NEAR(out[1][2][0], 0.0, 1e-12);
  EXPECT_NEAR(out[2][1][0], 9.81, 1e-12);
  EXPECT_NEAR(out[2][2][0], 0.0, 1e-12);
  // With zero pitch the yaw angle has no effect: (0, M sin(r), M cos(r)).
  for (int k = 0; k < 3; ++k) EXPECT_EQ(out[3][k][0], out[4][k][0]) << "component " << k;
  EXPECT_EQ(out[3][1][0], 2.0 * sin(0.3));
  // The length is abs(M) up to rounding.
  const auto& general = out[5];
  EXPECT_NEAR(std::hypot(general[0][0], general[1][0], general[2][0]), 9.80665, 1e-12);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(out[7][k][0], 0.0) << "zero magnitude";
  // An infinite yaw makes its sine and cosine NaN, which reaches all three outputs.
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isnan(out[9][k][0])) << "component " << k;
}

}  // namespace
}  // namespace aeroloads::testing
