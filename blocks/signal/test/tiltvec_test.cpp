// tiltvec_sf through the built plug-in and sfhost: registration and the body-axis components of
// a vector along the reference z axis, bit for bit against the same expressions evaluated with
// the same maths library.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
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

// With zero pitch the yaw angle has no effect: (0, M sin(r), M cos(r)).
void expectYawWithoutEffect(const PortValues& out) {
  expectStatedValues({{0.0}, {2.0 * sin(0.3)}, {2.0 * cos(0.3)}}, out, "zero pitch");
}

TEST(TiltVec, TraceGivesTheBodyAxisComponentsBitForBit) {
  const struct Case {
    const char* name;
    PortValues inputs;
    // Values the description states, independent of the block's expressions above.
    std::function<void(const PortValues&)> stated = nullptr;
  } cases[] = {
      {"level attitude", tiltvecInputs(0.0, 0.0, 0.0, 9.81),
       [](const PortValues& out) {
         // (-0.0, 0.0, M), the x component a negative zero.
         EXPECT_BITS_EQ(-0.0, out[0][0]);
         EXPECT_BITS_EQ(0.0, out[1][0]);
         EXPECT_BITS_EQ(9.81, out[2][0]);
       }},
      // A quarter turn in pitch or roll turns the vector onto -x or +y.
      {"pitch a quarter turn", tiltvecInputs(0.0, kHalfPi, 0.0, 9.81),
       [](const PortValues& out) {
         EXPECT_NEAR(out[0][0], -9.81, 1e-12);
         EXPECT_NEAR(out[2][0], 0.0, 1e-12);
       }},
      {"roll a quarter turn", tiltvecInputs(kHalfPi, 0.0, 0.0, 9.81),
       [](const PortValues& out) {
         EXPECT_NEAR(out[1][0], 9.81, 1e-12);
         EXPECT_NEAR(out[2][0], 0.0, 1e-12);
       }},
      {"zero pitch, yaw 0.4", tiltvecInputs(0.3, 0.0, 0.4, 2.0), expectYawWithoutEffect},
      {"zero pitch, yaw -2.9", tiltvecInputs(0.3, 0.0, -2.9, 2.0), expectYawWithoutEffect},
      {"all three angles", tiltvecInputs(0.2, -0.35, 1.1, 9.80665),
       [](const PortValues& out) {
         // The length is abs(M) up to rounding.
         EXPECT_NEAR(std::hypot(out[0][0], out[1][0], out[2][0]), 9.80665, 1e-12);
       }},
      {"large angles, no reduction of our own", tiltvecInputs(1e6, -3e5, 7e4, 1.0)},
      {"zero magnitude", tiltvecInputs(0.5, 0.6, 0.7, 0.0),
       [](const PortValues& out) {
         expectStatedValues({{0.0}, {0.0}, {0.0}}, out, "zero magnitude");
       }},
      {"negative zero magnitude", tiltvecInputs(0.5, 0.6, 0.7, -0.0)},
      {"infinite yaw with zero pitch", tiltvecInputs(0.1, 0.0, kInf, 1.0),
       [](const PortValues& out) {
         // An infinite yaw makes its sine and cosine NaN, which reaches all three outputs.
         expectStatedValues({{kNaN}, {kNaN}, {kNaN}}, out, "infinite yaw");
       }},
      {"NaN roll", tiltvecInputs(kNaN, 0.2, 0.3, 1.0)},
      {"infinite magnitude", tiltvecInputs(0.1, 0.2, 0.3, kInf)},
  };
  std::vector<PortValues> inputSets;
  for (const Case& c : cases) inputSets.push_back(c.inputs);
  const auto out = outputsOfMajorCalls("tiltvec_sf", inputSets);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    expectPortsBitsEq(tiltvecOutputs(cases[i].inputs), out[i], cases[i].name);
    if (cases[i].stated) cases[i].stated(out[i]);
  }
}

}  // namespace
}  // namespace aeroloads::testing
