// finmix_sf through the built plug-in and sfhost: registration (input 1 a vector of the four fin
// deflections) and the pair and differential combinations bit for bit.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "block_checks.h"
#include "testing.h"

namespace aeroloads::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Arm of fins 1 and 3, the four deflections, arm of fins 2 and 4, factor k, differential arm.
PortValues finmixInputs(double arm13, std::vector<double> fins, double arm24, double k,
                        double armDifferential) {
  return {{arm13}, std::move(fins), {arm24}, {k}, {armDifferential}};
}

// The block's expressions, each scaled fin formed once.
PortValues finmixOutputs(const PortValues& in) {
  const double k = in[3][0];
  const double s1 = in[1][0] * k;
  const double s3 = in[1][2] * k;
  const double p = s1 + s3;
  const double s2 = in[1][1] * k;
  const double s4 = in[1][3] * k;
  const double q = s2 + s4;
  return {{-1.0 * p}, {p * in[0][0]}, {q}, {q * in[2][0]}, {((s1 + s2) - (s3 + s4)) * in[4][0]}};
}

TEST(FinMix, RegistersFiveScalarOutputsAndTheFourFinInput) {
  ExpectedRegistration expected{scalarPorts(5), scalarPorts(5), {}, 0};
  expected.inputs[1].dimensions = {4};
  expectRegistration("finmix_sf", expected);
}

TEST(FinMix, TraceFollowsThePairAndDifferentialCombinationsBitForBit) {
  const struct Case {
    const char* name;
    PortValues inputs;
    PortValues stated;  // values the description gives, empty where it gives none
    std::function<void(const PortValues&)> exact = nullptr;  // bits the description fixes
  } cases[] = {
      {"zero factor gives zeros",
       finmixInputs(1.5, {0.1, -0.2, 0.3, 0.4}, 2.5, 0.0, 3.5),
       {{0.0}, {0.0}, {0.0}, {0.0}, {0.0}}},
      {"fins 1 and 3 deflected",
       finmixInputs(2.0, {1.0, 0.0, 1.0, 0.0}, 0.0, 1.0, 0.0),
       {{-2.0}, {4.0}, {0.0}, {0.0}, {0.0}}},
      {"fins 1 and 2 deflected",
       finmixInputs(0.0, {1.0, 1.0, 0.0, 0.0}, 0.0, 1.0, 3.0),
       {{-1.0}, {0.0}, {1.0}, {0.0}, {6.0}}},
      {"equal deflections cancel in the differential",
       finmixInputs(0.7, {0.3, 0.3, 0.3, 0.3}, 1.1, 1.7, 2.3),
       {},
       [](const PortValues& out) { EXPECT_BITS_EQ(0.0, out[4][0]) << "finite arm"; }},
      {"rounding of the scaled fins", finmixInputs(0.1, {0.1, 0.2, 0.3, 0.7}, 0.3, 3.3, 1e-3), {}},
      {"negative zero deflections", finmixInputs(1.0, {-0.0, -0.0, -0.0, -0.0}, 1.0, 2.0, 1.0), {}},
      {"infinite factor on a zero fin is NaN",
       finmixInputs(1.0, {0.0, 1.0, 2.0, 3.0}, 1.0, kInf, 1.0),
       {{kNaN}, {kNaN}, {kInf}, {kInf}, {kNaN}}},
      {"NaN deflection of fin 2 stays out of the 1-3 pair",
       finmixInputs(1.0, {1.0, kNaN, 2.0, 3.0}, 1.0, 1.0, 1.0),
       {{-3.0}, {3.0}, {kNaN}, {kNaN}, {kNaN}}},
      {"infinite arm times a zero pair",
       finmixInputs(kInf, {1.0, 0.0, -1.0, 0.0}, 1.0, 1.0, 1.0),
       {{-0.0}, {kNaN}, {0.0}, {0.0}, {2.0}}},
  };
  std::vector<PortValues> inputSets;
  for (const Case& c : cases) inputSets.push_back(c.inputs);
  const auto outputs = outputsOfMajorCalls("finmix_sf", inputSets);
  for (size_t i = 0; i < std::size(cases); ++i) {
    expectPortsBitsEq(finmixOutputs(cases[i].inputs), outputs[i], cases[i].name);
    if (!cases[i].stated.empty()) expectStatedValues(cases[i].stated, outputs[i], cases[i].name);
    if (cases[i].exact) {
      SCOPED_TRACE(cases[i].name);
      cases[i].exact(outputs[i]);
    }
  }
}

}  // namespace
}  // namespace aeroloads::testing
