// autopilot: attitude control to a commanded attitude (a pitch programme) by proportional,
// integral and derivative action on the attitude and rate errors, giving the engine's nozzle
// deflections and the fins' commands, each within its limit.
//
// The attitude error is the small rotation from the commanded attitude to the body's, in body
// axes: q_e = conj(q_c) (x) q with q the body's quaternion (body to launch axes) and q_c the
// command's (roll, pitch, yaw, 3-2-1), e = 2 sign(q_e0) (q_e1, q_e2, q_e3). Quaternions rather
// than Euler angles, because the vehicle stands at a pitch of 90 degrees on the pad, where roll
// and yaw have no meaning of their own.
//
// Per axis i (roll, pitch, yaw), with the rate w_i and the error's integral s_i (a state):
//   alpha_i = -(kp_i e_i + ki_i s_i + kd_i w_i)          commanded angular acceleration, rad/s2
//   s_i'    = e_i, held at 0 while alpha_i is beyond what the actuator can give and e_i would
//             drive it further (no wind-up in saturation)
// The nozzle turns the commanded acceleration into a deflection by the engine's effectiveness:
// the lateral thrust T delta at the lever arm l (the nozzle's distance aft of the centre of mass)
// gives the moment T l delta, so delta_pitch = alpha_pitch I_pitch / (T l) (x-z plane, moment
// about y) and delta_yaw = -alpha_yaw I_yaw / (T l) (x-y plane: a deflection towards +y turns the
// nose to -z). One set of gains so serves every stage. Without thrust (T l <= 0) the nozzle
// stays at 0. The fins take finGain_i alpha_i (rad per rad/s2), in the order of fincmd_sf's
// inputs: pitch, roll, yaw. Each output is limited to +-its limit.
#include <algorithm>
#include <cmath>
#include <memory>

#include "host_error.h"
#include "library_block.h"
#include "library_parameters.h"
#include "linear_table.h"
#include "number_text.h"

namespace aeroloads {

namespace {

constexpr int kQuaternion = 0;
constexpr int kRates = 1;
constexpr int kCommand = 2;
constexpr int kThrust = 3;
constexpr int kLeverArm = 4;
constexpr int kInertia = 5;

constexpr int kNozzle = 0;
constexpr int kFins = 1;
constexpr int kError = 2;
constexpr int kAcceleration = 3;

const char* const kAxes[] = {"x", "y", "z"};
const char* const kEuler[] = {"roll", "pitch", "yaw"};
const char* const kQuaternionNames[] = {"q0", "q1", "q2", "q3"};
const char* const kNozzlePlanes[] = {"pitch", "yaw"};
const char* const kFinAxes[] = {"pitch", "roll", "yaw"};

LibraryPort port(const char* name, const char* unit, const char* meaning, int width,
                 const char* const* elements) {
  PortDescription d{};
  d.name = name;
  d.unit = unit;
  d.meaning = meaning;
  d.elementNames = elements;
  return {d, width, true};
}

struct Gains {
  double kp[3], ki[3], kd[3], finGain[3];
  double nozzleLimit, finLimit;
};

/// What one evaluation works out from the inputs and the integral state.
struct Law {
  double error[3];
  double alpha[3];
  double nozzle[2];
  double fins[3];
  bool saturated[3];  // the actuator of the axis is at its limit in the direction of alpha
};

class Autopilot final : public LibraryBlock {
 public:
  explicit Autopilot(const Gains& g)
      : LibraryBlock(
            "autopilot",
            {port("quaternion", "1", "attitude quaternion, body to launch axes", 4,
                  kQuaternionNames),
             port("rates", "rad/s", "body rates (p, q, r)", 3, kAxes),
             port("command", "rad",
                  "commanded attitude: roll, pitch, yaw (3-2-1), the pitch programme", 3, kEuler),
             port("thrust", "N", "the engine's thrust T", 1, nullptr),
             port("leverArm", "m", "the nozzle's distance l aft of the centre of mass", 1, nullptr),
             port("inertia", "kg m2", "principal moments of inertia about x, y, z", 3, kAxes)},
            {port("nozzle", "rad",
                  "nozzle deflections: x-z plane (pitch, lateral force T d along z) and "
                  "x-y plane (yaw, along y)",
                  2, kNozzlePlanes),
             port("finCommand", "rad", "fin commands: pitch, roll, yaw (fincmd_sf's order)", 3,
                  kFinAxes),
             port("attitudeError", "rad",
                  "rotation from the commanded attitude to the body's, body axes", 3, kAxes),
             port("angularAccelerationCommand", "rad/s2",
                  "-(kp e + ki integral of e + kd w) per axis", 3, kAxes)}),
        g_(g) {
    for (int i = 0; i < 3; ++i) {
      declareState(std::string("errorIntegral.") + kAxes[i], "rad s", 0.0);
    }
  }

  void outputs(double, bool) override {
    Law law;
    evaluate(state().data(), law);
    for (int i = 0; i < 2; ++i) out(kNozzle)[i] = law.nozzle[i];
    for (int i = 0; i < 3; ++i) {
      out(kFins)[i] = law.fins[i];
      out(kError)[i] = law.error[i];
      out(kAcceleration)[i] = law.alpha[i];
    }
  }

  void derivatives(double, std::span<const double> x, std::span<double> xdot) const override {
    Law law;
    evaluate(x.data(), law);
    for (int i = 0; i < 3; ++i) xdot[i] = law.saturated[i] ? 0.0 : law.error[i];
  }

 private:
  void evaluate(const double* integral, Law& law) const {
    const double q[4] = {in(kQuaternion, 0), in(kQuaternion, 1), in(kQuaternion, 2),
                         in(kQuaternion, 3)};
    const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (!(norm > 0.0) || !std::isfinite(norm)) {
      throw HostError("the attitude quaternion has no direction (its norm is " +
                      formatDecimal(norm) + ")");
    }
    const double cr = std::cos(in(kCommand, 0) / 2.0), sr = std::sin(in(kCommand, 0) / 2.0);
    const double cp = std::cos(in(kCommand, 1) / 2.0), sp = std::sin(in(kCommand, 1) / 2.0);
    const double cy = std::cos(in(kCommand, 2) / 2.0), sy = std::sin(in(kCommand, 2) / 2.0);
    const double c[4] = {cr * cp * cy + sr * sp * sy, sr * cp * cy - cr * sp * sy,
                         cr * sp * cy + sr * cp * sy, cr * cp * sy - sr * sp * cy};
    // conj(c) (x) q, then the rotation vector of the shorter way round.
    const double e0 = c[0] * q[0] + c[1] * q[1] + c[2] * q[2] + c[3] * q[3];
    const double e1 = c[0] * q[1] - c[1] * q[0] - c[2] * q[3] + c[3] * q[2];
    const double e2 = c[0] * q[2] + c[1] * q[3] - c[2] * q[0] - c[3] * q[1];
    const double e3 = c[0] * q[3] - c[1] * q[2] + c[2] * q[1] - c[3] * q[0];
    const double s = (e0 < 0.0 ? -2.0 : 2.0) / norm;
    law.error[0] = s * e1;
    law.error[1] = s * e2;
    law.error[2] = s * e3;

    const double effectiveness = in(kThrust)*in(kLeverArm);
    for (int i = 0; i < 3; ++i) {
      law.alpha[i] =
          -((g_.kp[i] * law.error[i] + g_.ki[i] * integral[i]) + g_.kd[i] * in(kRates, i));
    }
    // Nozzle: pitch from alpha about y, yaw from alpha about z.
    double nozzle[2] = {0.0, 0.0};
    if (effectiveness > 0.0) {
      nozzle[0] = law.alpha[1] * in(kInertia, 1) / effectiveness;
      nozzle[1] = -(law.alpha[2] * in(kInertia, 2) / effectiveness);
    }
    for (int k = 0; k < 2; ++k)
      law.nozzle[k] = std::clamp(nozzle[k], -g_.nozzleLimit, g_.nozzleLimit);
    const int finAxis[3] = {1, 0, 2};  // fin command k acts about axis finAxis[k]
    double fins[3];
    for (int k = 0; k < 3; ++k) {
      fins[k] = g_.finGain[finAxis[k]] * law.alpha[finAxis[k]];
      law.fins[k] = std::clamp(fins[k], -g_.finLimit, g_.finLimit);
    }
    // An axis winds up no further where its actuators are all at their limit: pitch and yaw
    // where the nozzle is (or there is no thrust), roll where its fin command is.
    law.saturated[0] = std::abs(fins[1]) > g_.finLimit && law.alpha[0] * -law.error[0] > 0.0;
    law.saturated[1] = (effectiveness <= 0.0 || std::abs(nozzle[0]) > g_.nozzleLimit) &&
                       law.alpha[1] * -law.error[1] > 0.0;
    law.saturated[2] = (effectiveness <= 0.0 || std::abs(nozzle[1]) > g_.nozzleLimit) &&
                       law.alpha[2] * -law.error[2] > 0.0;
  }

  Gains g_;
};

void threeOf(const LibraryParameters& p, const char* key, double* out) {
  const std::vector<double> v = flight::finiteNumbersOf(p, key, 3);
  for (int i = 0; i < 3; ++i) {
    if (v[i] < 0.0) {
      p.fail(key, "expected gains at or above 0, got " + formatDecimal(v[i]) +
                      (p.value(key).is_array() ? " at element " + std::to_string(i) : ""));
    }
    out[i] = v[i];
  }
}

double limitOf(const LibraryParameters& p, const char* key) {
  const double v = p.number(key);
  if (!(v > 0.0) || !std::isfinite(v)) {
    p.fail(key, "expected a limit above 0 rad, got " + formatDecimal(v));
  }
  return v;
}

}  // namespace

std::unique_ptr<LibraryBlock> makeAutopilot(const LibraryParameters& p) {
  Gains g{};
  threeOf(p, "proportional", g.kp);
  threeOf(p, "integral", g.ki);
  threeOf(p, "derivative", g.kd);
  threeOf(p, "finGain", g.finGain);
  g.nozzleLimit = limitOf(p, "nozzleLimit");
  g.finLimit = limitOf(p, "finLimit");
  return std::make_unique<Autopilot>(g);
}

}  // namespace aeroloads
