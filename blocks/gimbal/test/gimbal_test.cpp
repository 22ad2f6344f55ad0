// gimbal_sf through the built plug-in and sfhost: registration (the two deflection pairs are
// vectors of width 2) and the engine force and moment bit for bit.
#include <gtest/gtest.h>

#include <limits>

#include "block_checks.h"
#include "testing.h"

namespace aeroloads::testing {
namespace {

// As thrust, infinity times a zero pair element gives NaN, while infinity times 1 stays infinite.
// With pairs (0, 1) the forces, which use only the second elements, are therefore infinite and the
// y and z moments NaN.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The fields stand in input port order, and the cases fill them by position. All are double, so a
// reordered field would still compile and silently change what each row means.
struct EngineInputs {
  double thrust;
  double baseMomentY, baseForceZ, baseMomentZ, baseForceY, momentX;
  double leverArm;
  double p0, p1;  // x-y plane pair
  double q0, q1;  // x-z plane pair
};

// Each scalar becomes a vector of width 1 and each pair one vector of width 2, so the pairs land
// at indices 7 and 8, where gimbalOutputs reads them.
PortValues ports(const EngineInputs& e) {
  return {{e.thrust},  {e.baseMomentY}, {e.baseForceZ}, {e.baseMomentZ}, {e.baseForceY},
          {e.momentX}, {e.leverArm},    {e.p0, e.p1},   {e.q0, e.q1}};
}

// The block's expressions, each product formed once.
PortValues gimbalOutputs(const PortValues& in) {
  const double t = in[0][0], l = in[6][0];
  const double a = t * in[7][0], b = t * in[7][1];
  const double c = t * in[8][0], d = t * in[8][1];
  // The grouping of the sums has to match the block's, since another order can round differently
  // in the last bit. With T = 2, p1 = 1, l = 3 and the rest zero, b = 2, so force y is 2 and
  // moment z is -1.0 * (3 * 2) = -6.
  return {{t},
          {in[4][0] + b},
          {in[2][0] + d},
          {in[5][0]},
          {(in[1][0] + c) + (l * d)},
          {((-1.0 * a) + in[3][0]) + (-1.0 * (l * b))}};
}

TEST(Gimbal, RegistersSixScalarOutputsAndNineInputsWithTwoPairs) {
  ExpectedRegistration expected{scalarPorts(6), scalarPorts(9), {}, 0};
  expected.inputs[7].dimensions = {2};
  expected.inputs[8].dimensions = {2};
  expectRegistration("gimbal_sf", expected);
}

TEST(Gimbal, TraceGivesTheEngineForceAndMomentBitForBit) {
  const struct Case {
    const char* name;
    EngineInputs inputs;
    PortValues stated;  // values the description gives, empty where it gives none
  } cases[] = {
      {"zero thrust leaves the base terms",
       {0.0, 1.5, 2.5, 3.5, 4.5, 5.5, 2.0, 0.3, -0.4, 0.1, 0.2},
       {{0.0}, {4.5}, {2.5}, {5.5}, {1.5}, {3.5}}},
      {"zero pairs leave the base terms",
       {1.2e5, 1.5, 2.5, 3.5, 4.5, 5.5, 2.0, 0, 0, 0, 0},
       {{1.2e5}, {4.5}, {2.5}, {5.5}, {1.5}, {3.5}}},
      {"zero lever arm",
       {2.0, 1.0, 0, 3.0, 0, 0, 0.0, 0.25, 0.5, 0.75, 1.0},
       {{2.0}, {1.0}, {2.0}, {0.0}, {1.0 + 2.0 * 0.75}, {3.0 - 2.0 * 0.25}}},
      {"x-y pair (0, 1), thrust 2, arm 3",
       {2.0, 0, 0, 0, 0, 0, 3.0, 0.0, 1.0, 0.0, 0.0},
       {{2.0}, {2.0}, {0.0}, {0.0}, {0.0}, {-6.0}}},
      {"x-z pair (1, 0), thrust 2",
       {2.0, 0, 0, 0, 0, 0, 0.0, 0.0, 0.0, 1.0, 0.0},
       {{2.0}, {0.0}, {0.0}, {0.0}, {2.0}, {0.0}}},
      {"every term, rounding in the order given",
       {1.1e5, 0.1, -0.2, 0.3, -0.4, 0.5, 4.7, 0.013, -0.021, 0.017, 0.007},
       {}},
      {"infinite thrust with a zero pair element",
       {kInf, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.0, 1.0, 0.0, 1.0},
       {{kInf}, {kInf}, {kInf}, {1.0}, {kNaN}, {kNaN}}},
      {"negative zero thrust", {-0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0, 1.0}, {}},
      {"NaN lever arm reaches the moments only",
       {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, kNaN, 1, 1, 1, 1},
       {{1.0}, {2.0}, {2.0}, {1.0}, {kNaN}, {kNaN}}},
  };
  // The input sets keep the order of the cases, so index i names the same case in cases, inputSets
  // and out.
  std::vector<PortValues> inputSets;
  for (const Case& c : cases) inputSets.push_back(ports(c.inputs));
  const auto out = outputsOfMajorCalls("gimbal_sf", inputSets);
  for (size_t i = 0; i < std::size(cases); ++i) {
    // A bit comparison also tells -0.0 from 0.0, which matters for the negative zero thrust that
    // passes straight to output 0.
    expectPortsBitsEq(gimbalOutputs(inputSets[i]), out[i], cases[i].name);
    if (!cases[i].stated.empty()) expectStatedValues(cases[i].stated, out[i], cases[i].name);
  }
}

}  // namespace
}  // namespace aeroloads::testing
