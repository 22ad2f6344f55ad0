// qbar_sf through the built plug-in and sfhost: its registration, and dynamic pressure and the
// pass-through signals bit for bit, NaN, infinities and negative zeros included.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "block_checks.h"
#include "testing.h"

namespace aeroloads::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Density, speed, then inputs 2 to 7 (input 5 is read by nothing).
PortValues qbarInputs(double density, double speed, double in2, double in3, double in4, double in5,
                      double in6, double in7) {
  // Each input becomes its own port of width one, so the value of port p is read as in[p][0]
  // throughout.
  return {{density}, {speed}, {in2}, {in3}, {in4}, {in5}, {in6}, {in7}};
}

// The block's expressions: h = 0.5 * density; (h * speed) * speed; h * speed.
PortValues qbarOutputs(const PortValues& in) {
  // The grouping must match the block's, because floating-point products round differently when
  // regrouped and the comparison is on bits. For density 1.225 and speed 250, h is 0.6125, h *
  // speed is 153.125 and the pressure is 38281.25. For density 2.0 and speed 1e200, h * speed
  // stays at 1e200 and only the second product overflows to infinity.
  const double h = 0.5 * in[0][0];
  // Input 5 appears in none of the ten elements, so a NaN or infinity there must leave the
  // expected values unchanged.
  return {{(h * in[1][0]) * in[1][0]},
          {in[1][0]},
          {in[3][0]},
          {in[6][0]},
          {in[4][0]},
          {in[7][0]},
          {in[2][0]},
          {in[3][0]},
          {in[4][0]},
          {h * in[1][0]}};
}

TEST(Qbar, RegistersTenScalarOutputsAndEightInputsWithInputFiveWithoutFeedthrough) {
  ExpectedRegistration expected{scalarPorts(10), scalarPorts(8), {}, 0};
  // Input 5 alone departs from the defaults of scalarPorts, in line with qbarOutputs, which does
  // not read it.
  expected.inputs[5].directFeedthrough = false;
  expectRegistration("qbar_sf", expected);
}

TEST(Qbar, TraceGivesDynamicPressureAndPassThroughBitForBit) {
  // The low bits 0x123 mark this NaN, so a copy that replaced it with a default quiet NaN would
  // fail the bit comparison.
  const double payloadNaN = fromBits(0x7ff8000000000123);  // a NaN passes through with its bits
  const struct Case {
    const char* name;
    PortValues inputs;
    // Values the description states, independent of the block's expressions above.
    std::function<void(const PortValues&)> stated = nullptr;
  } cases[] = {
      {"sea-level density at 250 m/s", qbarInputs(1.225, 250.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0)},
      {"zero speed gives zero pressure", qbarInputs(1.225, 0.0, 0, 0, 0, 0, 0, 0),
       [](const PortValues& out) {
         expectStatedValues({{0.0}, {0.0}, {0.0}, {0.0}, {0.0}, {0.0}, {0.0}, {0.0}, {0.0}, {0.0}},
                            out, "zero speed");
       }},
      {"negative zero speed", qbarInputs(1.225, -0.0, 0, 0, 0, 0, 0, 0),
       [](const PortValues& out) {
         // An ordinary comparison treats -0.0 and 0.0 as equal, so the signs need the bit
         // comparison: one factor of -0.0 gives a negative zero, the second turns it positive.
         EXPECT_BITS_EQ(-0.0, out[9][0]) << "0.6125 * -0.0";
         EXPECT_BITS_EQ(0.0, out[0][0]) << "(0.6125 * -0.0) * -0.0";
       }},
      {"negative zero density", qbarInputs(-0.0, 3.0, 0, 0, 0, 0, 0, 0)},
      {"NaN density, pass-through unchanged", qbarInputs(kNaN, 100.0, 7.0, 8.0, 9.0, 0, 10, 11)},
      {"NaN speed", qbarInputs(1.0, kNaN, 7.0, 8.0, 9.0, 0, 10, 11)},
      {"zero density and infinite speed give NaN", qbarInputs(0.0, kInf, 0, 0, 0, 0, 0, 0),
       [](const PortValues& out) { EXPECT_TRUE(std::isnan(out[0][0]) && std::isnan(out[9][0])); }},
      {"negative infinite speed", qbarInputs(1.0, -kInf, 0, 0, 0, 0, 0, 0)},
      {"input 5 NaN changes nothing", qbarInputs(1.225, 250.0, 1.0, 2.0, 3.0, kNaN, 5.0, 6.0)},
      {"input 5 infinite changes nothing", qbarInputs(1.225, 250.0, 1.0, 2.0, 3.0, kInf, 5, 6)},
      {"non-finite values and signed zeros pass through",
       qbarInputs(2.0, 1e200, -0.0, kInf, -kInf, 0.0, payloadNaN, -0.0),
       [payloadNaN](const PortValues& out) {
         EXPECT_BITS_EQ(payloadNaN, out[3][0]) << "input 6 copied with its NaN bits";
         EXPECT_BITS_EQ(-kInf, out[4][0]);
       }},
      {"the pressure overflows to infinity", qbarInputs(2.0, 1e200, 0, 0, 0, 0, 0, 0),
       [](const PortValues& out) { EXPECT_BITS_EQ(kInf, out[0][0]); }},
  };
  std::vector<PortValues> inputSets;
  // The sets keep the order of the cases, so outputs[i] below belongs to cases[i].
  for (const Case& c : cases) inputSets.push_back(c.inputs);
  const auto outputs = outputsOfMajorCalls("qbar_sf", inputSets);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    expectPortsBitsEq(qbarOutputs(cases[i].inputs), outputs[i], cases[i].name);
    // Outputs 2 and 7 carry input 3, outputs 4 and 8 input 4.
    EXPECT_BITS_EQ(outputs[i][2][0], outputs[i][7][0]);
    EXPECT_BITS_EQ(outputs[i][4][0], outputs[i][8][0]);
    // Cases without stated values hold an empty std::function, which would throw if called.
    if (cases[i].stated) cases[i].stated(outputs[i]);
  }
}

}  // namespace
}  // namespace aeroloads::testing
