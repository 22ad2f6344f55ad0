// The autopilot made by name as a scenario makes it: its attitude error from quaternions (against
// the half-angle formula of a rotation about one axis), its commanded angular acceleration, the
// nozzle deflections scaled by the engine's effectiveness and the fin commands, worked out by
// hand per axis; its limits and the integral held while an actuator is at its limit; the
// parameters it refuses.
#include <gtest/gtest.h>

#include <cmath>

#include "host_error.h"
#include "library_block.h"

namespace aeroloads::testing {
namespace {

using Json = nlohmann::json;

// kp, ki, kd and the fin gains differ per axis, so that a mixed-up axis shows.
const char* const kParameters = R"({"proportional": [1, 4, 2], "integral": [0.5, 1, 0.25],
  "derivative": [0.3, 2.8, 0.7], "finGain": [0.02, 0.1, 0.05], "nozzleLimit": 0.1,
  "finLimit": 0.1})";
constexpr double kThrust = 100000.0, kArm = 5.0;  // T l = 5e5 N m per radian
constexpr double kInertia[3] = {1000.0, 2e5, 3e5};

struct Case {
  const char* name;
  double attitude[3];  // roll, pitch, yaw of the body (3-2-1), one axis at a time
  double command[3];
  double rates[3];
  double integral[3];
  double thrust;
  // Expected, worked out by hand below each case.
  double error[3];
  double nozzle[2];
  double fins[3];  // pitch, roll, yaw
  double integralRate[3];
};

/// The quaternion of 3-2-1 angles, scalar first.
std::vector<double> quaternionOf(const double* a) {
  const double cr = std::cos(a[0] / 2), sr = std::sin(a[0] / 2);
  const double cp = std::cos(a[1] / 2), sp = std::sin(a[1] / 2);
  const double cy = std::cos(a[2] / 2), sy = std::sin(a[2] / 2);
  return {cr * cp * cy + sr * sp * sy, sr * cp * cy - cr * sp * sy, cr * sp * cy + sr * cp * sy,
          cr * cp * sy - sr * sp * cy};
}

// Pitch 1.0 against a command of 0.99: error 2 sin(0.005) about y; with q = 0.02 and an
// integral of 0.003, alpha = -(4 e + 1 * 0.003 + 2.8 * 0.02); nozzle alpha * 2e5 / 5e5; fin pitch
// 0.1 alpha; the integral's rate the error itself.
const double kPitchError = 2.0 * std::sin(0.005);
const double kPitchAlpha = -(4.0 * kPitchError + 0.003 + 2.8 * 0.02);
// Yaw 0.02 against 0, r = -0.01: error 2 sin(0.01) about z, alpha = -(2 e + 0.7 * -0.01); the
// nozzle in the x-y plane -alpha * 3e5 / 5e5 (a deflection to +y turns the nose to -y).
const double kYawError = 2.0 * std::sin(0.01);
const double kYawAlpha = -(2.0 * kYawError + 0.7 * -0.01);
// Roll -0.05 against 0.1: error 2 sin(-0.075) about x, alpha = -(e + 0.5 * -0.2); fin roll 0.02
// alpha; no nozzle (one engine gives no roll).
const double kRollError = 2.0 * std::sin(-0.075);
const double kRollAlpha = -(kRollError + 0.5 * -0.2);

const Case kCases[] = {
    {"PitchErrorAndRate",
     {0, 1.0, 0},
     {0, 0.99, 0},
     {0, 0.02, 0},
     {0, 0.003, 0},
     kThrust,
     {0, kPitchError, 0},
     {kPitchAlpha * 2e5 / 5e5, 0},
     {0.1 * kPitchAlpha, 0, 0},
     {0, kPitchError, 0}},
    {"YawErrorAndRate",
     {0, 0, 0.02},
     {0, 0, 0},
     {0, 0, -0.01},
     {0, 0, 0},
     kThrust,
     {0, 0, kYawError},
     {0, -kYawAlpha * 3e5 / 5e5},
     {0, 0, 0.05 * kYawAlpha},
     {0, 0, kYawError}},
    {"RollThroughTheFinsAlone",
     {-0.05, 0, 0},
     {0.1, 0, 0},
     {0, 0, 0},
     {-0.2, 0, 0},
     kThrust,
     {kRollError, 0, 0},
     {0, 0},
     {0, 0.02 * kRollAlpha, 0},
     {kRollError, 0, 0}},
    // Pitch 0.5 against 0.2: alpha = -4 * 2 sin(0.15) = -1.19, far beyond the nozzle's -0.1 *
    // 5e5 / 2e5 = -0.25 rad/s2 and the fins' -0.1 / 0.1 = -1; the error would drive both further,
    // so the integral holds.
    {"SaturatedHoldsTheIntegral",
     {0, 0.5, 0},
     {0, 0.2, 0},
     {0, 0, 0},
     {0, 0, 0},
     kThrust,
     {0, 2.0 * std::sin(0.15), 0},
     {-0.1, 0},
     {-0.1, 0, 0},
     {0, 0, 0}},
    // The same limit with the integral pulling the other way (-2: alpha = -1.19 + 2 = 0.81, still
    // beyond +0.25): the error now brings the command back, so the integral integrates.
    {"SaturatedIntegratesBackFromItsLimit",
     {0, 0.5, 0},
     {0, 0.2, 0},
     {0, 0, 0},
     {0, -2.0, 0},
     kThrust,
     {0, 2.0 * std::sin(0.15), 0},
     {0.1, 0},
     {0.1 * (2.0 - 8.0 * std::sin(0.15)), 0, 0},
     {0, 2.0 * std::sin(0.15), 0}},
    // Without thrust the nozzle gives nothing: it stays at 0 and the pitch integral holds.
    {"NoThrustNoNozzle",
     {0, 1.0, 0},
     {0, 0.99, 0},
     {0, 0.02, 0},
     {0, 0.003, 0},
     0.0,
     {0, kPitchError, 0},
     {0, 0},
     {0.1 * kPitchAlpha, 0, 0},
     {0, 0, 0}},
};

class AutopilotValues : public ::testing::TestWithParam<Case> {};

TEST_P(AutopilotValues, FollowTheControlLawAxisByAxis) {
  const Case& c = GetParam();
  auto block = makeLibraryBlock("autopilot", Json::parse(kParameters), "instances.autopilot");
  ASSERT_EQ(block->numStates(), 3);
  const std::vector<std::vector<double>> inputs = {quaternionOf(c.attitude),
                                                   {c.rates[0], c.rates[1], c.rates[2]},
                                                   {c.command[0], c.command[1], c.command[2]},
                                                   {c.thrust},
                                                   {kArm},
                                                   {kInertia[0], kInertia[1], kInertia[2]}};
  for (size_t p = 0; p < inputs.size(); ++p) {
    std::span<double> in = block->input(static_cast<int>(p));
    ASSERT_EQ(in.size(), inputs[p].size()) << "input " << p;
    std::copy(inputs[p].begin(), inputs[p].end(), in.begin());
  }
  const std::vector<double> x = {c.integral[0], c.integral[1], c.integral[2]};
  block->setState(x);
  block->outputs(0.0, true);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(block->output(2)[i], c.error[i], 1e-15) << "error " << i;
    EXPECT_NEAR(block->output(1)[i], c.fins[i], 1e-6) << "fin " << i;
  }
  for (int i = 0; i < 2; ++i)
    EXPECT_NEAR(block->output(0)[i], c.nozzle[i], 1e-15) << "nozzle " << i;
  std::vector<double> xdot(3, std::nan(""));
  block->derivatives(0.0, x, xdot);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(xdot[i], c.integralRate[i], 1e-15) << "rate " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, AutopilotValues, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The error is the shorter rotation: a quaternion and its negative are the same attitude.
TEST(Autopilot, ErrorIsTheSameForEitherSignOfTheQuaternion) {
  auto block = makeLibraryBlock("autopilot", Json::parse(kParameters), "instances.autopilot");
  const double attitude[3] = {0.1, 0.7, -0.2};
  std::vector<double> q = quaternionOf(attitude);
  std::copy(q.begin(), q.end(), block->input(0).begin());
  block->input(2)[1] = 0.65;
  block->outputs(0.0, true);
  const std::vector<double> plus(block->output(2).begin(), block->output(2).end());
  for (double& v : q) v = -v;
  std::copy(q.begin(), q.end(), block->input(0).begin());
  block->outputs(0.0, true);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(block->output(2)[i], plus[i]) << i;
  EXPECT_GT(plus[1], 0.04);  // pitched up beyond the command
}

TEST(Autopilot, RefusesNegativeGainsAndLimitsNotAboveZero) {
  const struct {
    const char* parameters;
    const char* message;
  } cases[] = {
      {R"({"proportional": [1, -4, 2]})",
       "instances.a.parameters.proportional: expected gains at or above 0, got -4.0 at element 1"},
      {R"({"derivative": -1})", "instances.a.parameters.derivative: expected gains at or above 0"},
      {R"({"nozzleLimit": 0})", "instances.a.parameters.nozzleLimit: expected a limit above 0 rad"},
      {R"({"finLimit": -0.1})", "instances.a.parameters.finLimit: expected a limit above 0 rad"},
      {R"({"integral": [1, 1]})", "instances.a.parameters.integral"},
      {R"({"gain": 1})", "instances.a.parameters.gain: unknown parameter of autopilot"},
  };
  for (const auto& c : cases) {
    try {
      makeLibraryBlock("autopilot", Json::parse(c.parameters), "instances.a");
      ADD_FAILURE() << c.parameters << " was taken";
    } catch (const InputError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace aeroloads::testing
