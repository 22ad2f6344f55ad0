// fincmd_sf through the built plug-in and sfhost: registration and the four sums and differences
// of the command signals, bit for bit.
#include <gtest/gtest.h>

#include <limits>

#include "block_checks.h"
#include "testing.h"

namespace aeroloads::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Arguments follow the port order, so the combined command sits in the middle; each becomes a port
// one element wide.
PortValues fincmdInputs(double first, double combined, double second) {
  return {{first}, {combined}, {second}};
}

// Input 0 or 2 first, input 1 second, in the output order.
PortValues fincmdOutputs(const PortValues& in) {
  // Each output is a single rounded operation on the same operands as in the block, which is why
  // its bits can be compared exactly.
  return {
      {in[0][0] + in[1][0]}, {in[2][0] + in[1][0]}, {in[0][0] - in[1][0]}, {in[2][0] - in[1][0]}};
}

TEST(FinCmd, RegistersFourScalarOutputsAndThreeScalarInputs) {
  // The empty third list expects no work vectors.
  expectRegistration("fincmd_sf", {scalarPorts(4), scalarPorts(3), {}, 0});
}

TEST(FinCmd, TraceGivesTheSumsAndDifferencesBitForBit) {
  // With 1e16 and 1.0 the spacing of doubles is 2, so both 1e16 + 1 and 1e16 - 1 are ties that
  // round back to 1e16.
  const struct Case {
    const char* name;
    PortValues inputs;
    // Hand-worked outputs; left empty where only the computed expectation applies.
    PortValues stated;
  } cases[] = {
      {"zero input 1 passes inputs 0 and 2",
       fincmdInputs(0.25, 0.0, -3.5),
       {{0.25}, {-3.5}, {0.25}, {-3.5}}},
      {"small whole numbers", fincmdInputs(3.0, -5.0, 7.0), {{-2.0}, {2.0}, {8.0}, {12.0}}},
      {"rounding of sum and difference", fincmdInputs(0.1, 0.2, 0.3), {}},
      {"first operand fixes the rounding", fincmdInputs(1e16, 1.0, -1e16), {}},
      {"negative zeros", fincmdInputs(-0.0, -0.0, 0.0), {{-0.0}, {0.0}, {0.0}, {0.0}}},
      {"infinities of the same sign",
       fincmdInputs(kInf, kInf, 1.0),
       {{kInf}, {kInf}, {kNaN}, {-kInf}}},
      {"infinities of opposite sign",
       fincmdInputs(-kInf, kInf, -kInf),
       {{kNaN}, {kNaN}, {-kInf}, {-kInf}}},
      {"NaN in input 1 reaches every output",
       fincmdInputs(1.0, kNaN, 2.0),
       {{kNaN}, {kNaN}, {kNaN}, {kNaN}}},
  };
  // The sets keep the table's order, so out[i] belongs to cases[i]. The checks after the loop use
  // rows 1 and 4 by number, so inserting a case before them breaks those checks.
  std::vector<PortValues> inputSets;
  for (const Case& c : cases) inputSets.push_back(c.inputs);
  const auto out = outputsOfMajorCalls("fincmd_sf", inputSets);
  for (size_t i = 0; i < std::size(cases); ++i) {
    expectPortsBitsEq(fincmdOutputs(cases[i].inputs), out[i], cases[i].name);
    if (!cases[i].stated.empty()) expectStatedValues(cases[i].stated, out[i], cases[i].name);
  }
  // Whole numbers: output 0 + output 2 is twice input 0, output 0 - output 2 twice input 1.
  EXPECT_EQ(out[1][0][0] + out[1][2][0], 2.0 * 3.0);
  // From row 1: -2.0 - 8.0 = -10.0.
  EXPECT_EQ(out[1][0][0] - out[1][2][0], 2.0 * -5.0);
  // A plain comparison treats -0.0 and 0.0 as equal, so only the bits show the sign.
  EXPECT_BITS_EQ(-0.0, out[4][0][0]) << "-0.0 + -0.0";
  EXPECT_BITS_EQ(0.0, out[4][2][0]) << "-0.0 - -0.0";
}

}  // namespace
}  // namespace aeroloads::testing
