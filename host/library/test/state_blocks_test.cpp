// The library blocks with continuous states made by name as a scenario makes them: their states
// and initial values, their derivatives and outputs at given states and inputs (worked out by
// hand: each term of the equations given a value of its own), their feedthrough, and the
// quaternion renormalised at a major step.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "host_error.h"
#include "library_block.h"

namespace aeroloads::testing {
namespace {

using Json = nlohmann::json;

void feed(LibraryBlock& block, const std::vector<std::vector<double>>& inputs) {
  for (size_t p = 0; p < inputs.size(); ++p) {
    std::span<double> in = block.input(static_cast<int>(p));
    ASSERT_EQ(in.size(), inputs[p].size()) << "input " << p;
    std::copy(inputs[p].begin(), inputs[p].end(), in.begin());
  }
}

std::vector<double> derivativesOf(const LibraryBlock& block, const std::vector<double>& x) {
  std::vector<double> xdot(x.size(), std::nan(""));
  block.derivatives(0.0, x, xdot);
  return xdot;
}

std::vector<double> outputOf(const LibraryBlock& block, int port) {
  const std::span<const double> y = block.output(port);
  return {y.begin(), y.end()};
}

void expectNear(const std::vector<double>& actual, const std::vector<double>& expected,
                double tolerance) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
  }
}

TEST(StateBlocks, TheIntegratorsRateIsItsInputAndItsOutputItsState) {
  auto block = makeLibraryBlock("integrator", Json::parse(R"({"width": 3, "initial": [1, -2, 4],
                                                               "unit": "m", "inputUnit": "m/s"})"),
                                "instances.x");
  ASSERT_EQ(block->numStates(), 3);
  EXPECT_EQ(block->states()[2].name, "y[2]");
  EXPECT_EQ(block->states()[2].unit, "m");
  expectNear({block->initialState().begin(), block->initialState().end()}, {1, -2, 4}, 0.0);
  EXPECT_FALSE(block->inputPorts()[0].directFeedthrough);
  feed(*block, {{0.5, -7, 3}});
  expectNear(derivativesOf(*block, {9, 9, 9}), {0.5, -7, 3}, 0.0);
  const std::vector<double> x = {3, 2, 1};
  block->setState(x);
  block->outputs(0.0, false);
  expectNear(outputOf(*block, 0), x, 0.0);
}

enum RigidOutput { kPosition, kAltitude, kVelocity, kBodyVelocity, kEuler, kRates, kQuaternion };

std::unique_ptr<LibraryBlock> rigidBody(const char* parameters = "{}") {
  return makeLibraryBlock("rigidBody", Json::parse(parameters), "instances.body");
}

// At rest in attitude: v = (1, 0, 0) along body x, w = (1, 2, 3), q = 1, I = (1, 2, 3), m = 2:
//   w x v = (0, 3, -2), so v' = F / m - (0, 3, -2);
//   I w = (1, 4, 9), w x (I w) = (6, -6, 2), so w' = (M - I' w - (6, -6, 2)) / I;
//   q' = (0, w) / 2 = (0, 0.5, 1, 1.5); p' = v.
TEST(StateBlocks, TheRigidBodysDerivativesTermByTerm) {
  struct Case {
    const char* name;
    std::vector<double> force, moment, inertiaRate;
    std::vector<double> velocityRate, rateRate;
  } cases[] = {
      {"GyroscopicAndTransportTermsAlone",
       {0, 0, 0},
       {0, 0, 0},
       {0, 0, 0},
       {0, -3, 2},
       {-6, 3, -2.0 / 3.0}},
      {"ForceOverMass", {4, -2, 6}, {0, 0, 0}, {0, 0, 0}, {2, -4, 5}, {-6, 3, -2.0 / 3.0}},
      {"MomentOverInertia", {0, 0, 0}, {6, 4, 3}, {0, 0, 0}, {0, -3, 2}, {0, 5, 1.0 / 3.0}},
      {"InertiaRateOpposesTheRates",
       {0, 0, 0},
       {0, 0, 0},
       {1, 1, 1},
       {0, -3, 2},
       {-7, 2, -5.0 / 3.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto body = rigidBody();
    feed(*body, {c.force, c.moment, {2}, {1, 2, 3}, c.inertiaRate});
    const std::vector<double> x = {10, 20, -30, 1, 0, 0, 1, 0, 0, 0, 1, 2, 3};
    const std::vector<double> xdot = derivativesOf(*body, x);
    expectNear({xdot.begin(), xdot.begin() + 3}, {1, 0, 0}, 1e-15);
    expectNear({xdot.begin() + 3, xdot.begin() + 6}, c.velocityRate, 1e-15);
    expectNear({xdot.begin() + 6, xdot.begin() + 10}, {0, 0.5, 1, 1.5}, 1e-15);
    expectNear({xdot.begin() + 10, xdot.end()}, c.rateRate, 1e-15);
  }
}

// Yawed 90 degrees (q = (cos 45, 0, 0, sin 45)): body x points east, so p' = R v turns body x
// into east, body y into -north; the Euler angles read back (0, 0, pi/2).
TEST(StateBlocks, TheRigidBodysAttitudeTurnsBodyIntoLaunchAxes) {
  auto body = rigidBody(R"({"attitude": [0, 0, 1.5707963267948966], "position": [1, 2, -50],
                            "velocity": [0, 3, 0]})");
  const std::span<const double> initial = body->initialState();
  const double h = std::sqrt(0.5);
  expectNear({initial.begin(), initial.end()}, {1, 2, -50, 3, 0, 0, h, 0, 0, h, 0, 0, 0}, 1e-15);
  feed(*body, {{0, 0, 0}, {0, 0, 0}, {1}, {1, 1, 1}, {0, 0, 0}});
  const std::vector<double> x = {1, 2, -50, 4, 5, 0, h, 0, 0, h, 0, 0, 0};
  const std::vector<double> xdot = derivativesOf(*body, x);
  expectNear({xdot.begin(), xdot.begin() + 3}, {-5, 4, 0}, 1e-15);
  body->setState(x);
  body->outputs(0.0, true);
  expectNear(outputOf(*body, kPosition), {1, 2, -50}, 0.0);
  expectNear(outputOf(*body, kAltitude), {50}, 0.0);
  expectNear(outputOf(*body, kVelocity), {-5, 4, 0}, 1e-15);
  expectNear(outputOf(*body, kBodyVelocity), {4, 5, 0}, 0.0);
  expectNear(outputOf(*body, kEuler), {0, 0, std::numbers::pi / 2.0}, 1e-15);
}

// Pitched up 90 degrees and hanging on its thrust: F = (T - m g0, 0, 0) in body axes.
// Acceleration and load factor come from the inputs of the same evaluation.
TEST(StateBlocks, TheRigidBodysAccelerationAndLoadFactorReadTheForce) {
  auto body = rigidBody(R"({"attitude": [0, 1.5707963267948966, 0]})");
  EXPECT_TRUE(body->hasInputOutputs());
  const bool feedthrough[] = {true, false, true, false, false};
  for (int p = 0; p < 5; ++p) EXPECT_EQ(body->inputPorts()[p].directFeedthrough, feedthrough[p]);
  const double m = 100.0, g0 = 9.80665, thrust = 3000.0;
  feed(*body, {{thrust - m * g0, 0, 0}, {0, 0, 0}, {m}, {1, 1, 1}, {0, 0, 0}});
  body->outputs(0.0, true);
  body->inputOutputs(0.0, true);
  expectNear(outputOf(*body, 7), {thrust / m - g0, 0, 0}, 1e-13);
  expectNear(outputOf(*body, 8), {thrust / m / g0, 0, 0}, 1e-13);
}

TEST(StateBlocks, TheQuaternionIsRenormalisedOnlyWhereItHasDrifted) {
  auto body = rigidBody();
  std::vector<double> x = {0, 0, 0, 0, 0, 0, 1.0 + 5e-7, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(body->majorStep(0.0, x));
  EXPECT_EQ(x[6], 1.0 + 5e-7);
  x = {0, 0, 0, 0, 0, 0, 1.2, 0, 1.6, 0, 0, 0, 0};  // norm 2
  EXPECT_TRUE(body->majorStep(0.0, x));
  expectNear({x.begin() + 6, x.begin() + 10}, {0.6, 0, 0.8, 0}, 1e-16);
  x[6] = x[7] = x[8] = x[9] = 0.0;
  EXPECT_THROW(body->majorStep(0.0, x), HostError);
}

}  // namespace
}  // namespace aeroloads::testing
