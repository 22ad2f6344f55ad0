// rigidBody: six degrees of freedom over a flat, non-rotating Earth.
//
// Frames: the launch frame has its origin at the launch site, axes north, east, down (altitude is
// -down); the body frame has x forward along the axis, y to starboard, z down through the belly.
// The attitude quaternion q = (q0, q1, q2, q3), scalar first, turns body into launch axes:
// a vector a_b in body axes is R(q) a_b in launch axes.
//
// States (13): position in the launch frame (m), velocity in body axes v = (u, v, w) (m/s), the
// attitude quaternion, body rates w = (p, q, r) (rad/s). With the total body force F (N, in body
// axes, gravity included: the diagram computes the weight in body axes itself), the moment M about
// the centre of mass (N m, body axes), the mass m (kg) and the principal inertia I (kg m2) with
// its rate I' (kg m2/s):
//
//   m (v' + w x v) = F                     v' = F / m - w x v
//   I w' + I' w + w x (I w) = M            w' = (M - I' w - w x (I w)) / I, per principal axis
//   q' = q (x) (0, w) / 2                  the quaternion product with the pure quaternion w
//   p' = R(q) v
//
// The mass enters only through F / m: the thrust in F carries the momentum of the exhaust, and
// no mass rate appears. R(q) is formed from q / |q| (2 / |q|^2 in place of 2), so that the
// position follows the body's direction even while q drifts off unit length; at a major step
// where |q| is more than 1e-4 off 1, q is renormalised and the integrator restarts from it.
//
// Outputs: position (3), altitude, velocity in the launch frame (3) and in body axes (3), Euler
// angles roll, pitch, yaw (3, rad, in the 3-2-1 order: yaw about down, pitch about the new east,
// roll about the body axis), body rates (3), the attitude quaternion (4), and from the inputs of
// the same evaluation the body-axis acceleration F / m (3, m/s2, gravity included as in F) and
// the load factor (3, 1): the non-gravitational acceleration F / m - R(q)^T (0, 0, g0) over g0,
// g0 = 9.80665 m/s2 (the weight the diagram puts in F must be m g0 along down for it to be the
// accelerometers' reading). Force and mass are the only direct-feedthrough inputs, and they feed
// only the acceleration and the load factor: the kinematics read the state alone, so the loop
// force -> body -> kinematics -> force is no algebraic loop.
#include <cmath>
#include <memory>

#include "host_error.h"
#include "library_block.h"
#include "library_parameters.h"

namespace aeroloads {

namespace {

constexpr double kStandardGravity = 9.80665;  // m/s2
/// How far the quaternion's norm may drift from 1 before a major step renormalises it.
constexpr double kNormDrift = 1e-4;

enum Input { kForce, kMoment, kMass, kInertia, kInertiaRate };
enum Output {
  kPosition,
  kAltitude,
  kVelocity,
  kBodyVelocity,
  kEulerAngles,
  kRates,
  kQuaternion,
  kAcceleration,
  kLoadFactor,
};
// Offsets in the state vector.
constexpr int kP = 0;   // position north, east, down
constexpr int kV = 3;   // body velocity u, v, w
constexpr int kQ = 6;   // quaternion q0 .. q3
constexpr int kW = 10;  // body rates p, q, r
constexpr int kStates = 13;

const char* const kNed[] = {"north", "east", "down"};
const char* const kAxes[] = {"x", "y", "z"};
const char* const kEuler[] = {"roll", "pitch", "yaw"};
const char* const kQuaternionNames[] = {"q0", "q1", "q2", "q3"};

LibraryPort port(const char* name, const char* unit, const char* meaning, int width,
                 const char* const* elements = nullptr, bool feedthrough = false,
                 bool readsInputs = false) {
  PortDescription d{};
  d.name = name;
  d.unit = unit;
  d.meaning = meaning;
  d.elementNames = elements;
  return {d, width, feedthrough, readsInputs};
}

/// R(q) a: body axes to launch axes, from q / |q|.
void toLaunch(const double* q, const double* a, double* out) {
  const double s = 2.0 / (q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  const double r[3][3] = {{1.0 - s * (q[2] * q[2] + q[3] * q[3]), s * (q[1] * q[2] - q[0] * q[3]),
                           s * (q[1] * q[3] + q[0] * q[2])},
                          {s * (q[1] * q[2] + q[0] * q[3]), 1.0 - s * (q[1] * q[1] + q[3] * q[3]),
                           s * (q[2] * q[3] - q[0] * q[1])},
                          {s * (q[1] * q[3] - q[0] * q[2]), s * (q[2] * q[3] + q[0] * q[1]),
                           1.0 - s * (q[1] * q[1] + q[2] * q[2])}};
  for (int i = 0; i < 3; ++i) out[i] = r[i][0] * a[0] + r[i][1] * a[1] + r[i][2] * a[2];
}

/// The body-axis components of "down", the third row of R(q): R(q)^T (0, 0, 1).
void downInBody(const double* q, double* out) {
  const double s = 2.0 / (q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  out[0] = s * (q[1] * q[3] - q[0] * q[2]);
  out[1] = s * (q[2] * q[3] + q[0] * q[1]);
  out[2] = 1.0 - s * (q[1] * q[1] + q[2] * q[2]);
}

class RigidBody final : public LibraryBlock {
 public:
  RigidBody(const std::vector<double>& position, const std::vector<double>& velocity,
            const std::vector<double>& attitude, const std::vector<double>& rates)
      : LibraryBlock(
            "rigidBody",
            {port("force", "N", "total force on the body in body axes, its weight included", 3,
                  kAxes, true),
             port("moment", "N m", "moment about the centre of mass in body axes", 3, kAxes),
             port("mass", "kg", "mass of the body", 1, nullptr, true),
             port("inertia", "kg m2", "principal moments of inertia about body x, y, z", 3, kAxes),
             port("inertiaRate", "kg m2/s", "rates of change of the principal moments of inertia",
                  3, kAxes)},
            {port("position", "m", "position in the launch frame (north, east, down)", 3, kNed),
             port("altitude", "m", "height above the launch site (-down)", 1),
             port("velocity", "m/s", "velocity in the launch frame", 3, kNed),
             port("bodyVelocity", "m/s", "velocity in body axes", 3, kAxes),
             port("eulerAngles", "rad", "roll, pitch, yaw (3-2-1) of body to launch axes", 3,
                  kEuler),
             port("rates", "rad/s", "angular rates in body axes (p, q, r)", 3, kAxes),
             port("quaternion", "1", "attitude quaternion, body to launch axes, scalar first", 4,
                  kQuaternionNames),
             port("acceleration", "m/s2", "force over mass in body axes (gravity included)", 3,
                  kAxes, true, true),
             port("loadFactor", "1", "non-gravitational acceleration in body axes over g0", 3,
                  kAxes, true, true)}) {
    static const char* const kStateNames[kStates] = {
        "position.north", "position.east", "position.down", "bodyVelocity.x", "bodyVelocity.y",
        "bodyVelocity.z", "quaternion.q0", "quaternion.q1", "quaternion.q2",  "quaternion.q3",
        "rates.x",        "rates.y",       "rates.z"};
    static const char* const kStateUnits[kStates] = {"m", "m", "m", "m/s",   "m/s",   "m/s",  "1",
                                                     "1", "1", "1", "rad/s", "rad/s", "rad/s"};
    // Euler angles 3-2-1 to the quaternion.
    const double cr = std::cos(attitude[0] / 2.0), sr = std::sin(attitude[0] / 2.0);
    const double cp = std::cos(attitude[1] / 2.0), sp = std::sin(attitude[1] / 2.0);
    const double cy = std::cos(attitude[2] / 2.0), sy = std::sin(attitude[2] / 2.0);
    const double q[4] = {cr * cp * cy + sr * sp * sy, sr * cp * cy - cr * sp * sy,
                         cr * sp * cy + sr * cp * sy, cr * cp * sy - sr * sp * cy};
    // The velocity is given in the launch frame: v_b = R(q)^T v.
    const double conjugate[4] = {q[0], -q[1], -q[2], -q[3]};
    double body[3];
    toLaunch(conjugate, velocity.data(), body);
    double initial[kStates];
    for (int i = 0; i < 3; ++i) {
      initial[kP + i] = position[i];
      initial[kV + i] = body[i];
      initial[kW + i] = rates[i];
    }
    for (int i = 0; i < 4; ++i) initial[kQ + i] = q[i];
    for (int k = 0; k < kStates; ++k) declareState(kStateNames[k], kStateUnits[k], initial[k]);
  }

  void outputs(double, bool) override {
    const std::span<const double> x = state();
    const double* q = &x[kQ];
    for (int i = 0; i < 3; ++i) out(kPosition)[i] = x[kP + i];
    out(kAltitude)[0] = -x[kP + 2];
    toLaunch(q, &x[kV], out(kVelocity).data());
    for (int i = 0; i < 3; ++i) out(kBodyVelocity)[i] = x[kV + i];
    const double n2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    const double sinPitch = 2.0 * (q[0] * q[2] - q[3] * q[1]) / n2;
    out(kEulerAngles)[0] =
        std::atan2(2.0 * (q[0] * q[1] + q[2] * q[3]), n2 - 2.0 * (q[1] * q[1] + q[2] * q[2]));
    out(kEulerAngles)[1] = std::asin(std::fmax(-1.0, std::fmin(1.0, sinPitch)));
    out(kEulerAngles)[2] =
        std::atan2(2.0 * (q[0] * q[3] + q[1] * q[2]), n2 - 2.0 * (q[2] * q[2] + q[3] * q[3]));
    for (int i = 0; i < 3; ++i) out(kRates)[i] = x[kW + i];
    for (int i = 0; i < 4; ++i) out(kQuaternion)[i] = q[i];
  }

  void inputOutputs(double, bool) override {
    const double m = mass();
    const std::span<const double> x = state();
    double down[3];
    downInBody(&x[kQ], down);
    for (int i = 0; i < 3; ++i) {
      const double a = in(kForce, i) / m;
      out(kAcceleration)[i] = a;
      out(kLoadFactor)[i] = (a - kStandardGravity * down[i]) / kStandardGravity;
    }
  }

  void derivatives(double, std::span<const double> x, std::span<double> xdot) const override {
    const double m = mass();
    const double* v = &x[kV];
    const double* q = &x[kQ];
    const double* w = &x[kW];
    double inertia[3], rate[3], h[3];
    for (int i = 0; i < 3; ++i) {
      inertia[i] = in(kInertia, i);
      rate[i] = in(kInertiaRate, i);
      if (!(inertia[i] > 0.0)) {
        throw HostError("principal inertia " + std::string(kAxes[i]) +
                        " is not positive (expected kg m2 > 0)");
      }
      h[i] = inertia[i] * w[i];
    }
    // v' = F / m - w x v
    xdot[kV + 0] = in(kForce, 0) / m - (w[1] * v[2] - w[2] * v[1]);
    xdot[kV + 1] = in(kForce, 1) / m - (w[2] * v[0] - w[0] * v[2]);
    xdot[kV + 2] = in(kForce, 2) / m - (w[0] * v[1] - w[1] * v[0]);
    // w' = (M - I' w - w x (I w)) / I
    xdot[kW + 0] = (in(kMoment, 0) - rate[0] * w[0] - (w[1] * h[2] - w[2] * h[1])) / inertia[0];
    xdot[kW + 1] = (in(kMoment, 1) - rate[1] * w[1] - (w[2] * h[0] - w[0] * h[2])) / inertia[1];
    xdot[kW + 2] = (in(kMoment, 2) - rate[2] * w[2] - (w[0] * h[1] - w[1] * h[0])) / inertia[2];
    // q' = q (x) (0, w) / 2
    xdot[kQ + 0] = 0.5 * (-q[1] * w[0] - q[2] * w[1] - q[3] * w[2]);
    xdot[kQ + 1] = 0.5 * (q[0] * w[0] + q[2] * w[2] - q[3] * w[1]);
    xdot[kQ + 2] = 0.5 * (q[0] * w[1] + q[3] * w[0] - q[1] * w[2]);
    xdot[kQ + 3] = 0.5 * (q[0] * w[2] + q[1] * w[1] - q[2] * w[0]);
    // p' = R(q) v
    toLaunch(q, v, &xdot[kP]);
  }

  /// The quaternion back to unit length where the integration has moved it off by more than
  /// kNormDrift. Each renormalisation restarts the integrator, which a multistep method pays
  /// for with its order; below the drift allowed the rotation uses q / |q| anyway.
  bool majorStep(double, std::span<double> x) override {
    double* q = &x[kQ];
    const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (!(norm > 0.0) || !std::isfinite(norm)) {
      throw HostError("the attitude quaternion has no direction (its norm is " +
                      std::to_string(norm) + ")");
    }
    if (std::fabs(norm - 1.0) <= kNormDrift) return false;
    for (int i = 0; i < 4; ++i) q[i] /= norm;
    return true;
  }

 private:
  double mass() const {
    const double m = in(kMass);
    if (!(m > 0.0)) throw HostError("mass is not positive (expected kg > 0)");
    return m;
  }
};

}  // namespace

std::unique_ptr<LibraryBlock> makeRigidBody(const LibraryParameters& p) {
  return std::make_unique<RigidBody>(p.numbers("position", 3), p.numbers("velocity", 3),
                                     p.numbers("attitude", 3), p.numbers("rates", 3));
}

}  // namespace aeroloads
