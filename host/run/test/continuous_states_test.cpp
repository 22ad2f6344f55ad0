// Continuous states through sfhost run: the integrator and rigidBody library blocks integrated
// by SUNDIALS, each run checked against what is known exactly. A body in vacuum under constant
// force (its position and velocity in closed form), a torque-free asymmetric body (its energy and
// angular momentum conserved, its quaternion of unit length at every major step), a constant
// moment about a principal axis (w = M t / I) and a changing inertia (I w conserved), a drag
// force from the body's own velocity (exponential decay: the loop force -> body -> force is no
// algebraic loop), the two methods agreeing, the global error falling with the tolerance, and a
// zero crossing of a plug-in's signal driven by integrated states located within the crossing
// tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "scenario_files.h"

namespace aeroloads::testing {
namespace {

/// The column whose header starts with `signal` ("body.position.north"), whatever unit follows.
int columnOf(const ScenarioFiles::Csv& csv, const std::string& signal) {
  for (size_t c = 0; c < csv.header.size(); ++c) {
    const std::string& h = csv.header[c];
    if (h == signal || h.rfind(signal + " ", 0) == 0) return static_cast<int>(c);
  }
  ADD_FAILURE() << "no column " << signal;
  return 0;
}

/// A run's logged rows as numbers, read by signal name.
struct Rows {
  ScenarioFiles::Csv csv;
  double at(size_t row, const std::string& signal) const {
    return std::stod(csv.rows[row][columnOf(csv, signal)]);
  }
  size_t size() const { return csv.rows.size(); }
};

Rows runScenario(const ScenarioFiles& files, const std::string& json) {
  files.write("s.json", json);
  const ProcessResult r = files.run("s.json");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return {files.readCsv("outputs.csv")};
}

std::string numbers(const std::vector<double>& v) {
  std::string out = "[";
  char text[40];
  for (size_t i = 0; i < v.size(); ++i) {
    std::snprintf(text, sizeof text, "%.17g", v[i]);
    out += (i == 0 ? "" : ", ") + std::string(text);
  }
  return out + "]";
}

/// A scenario of one rigid body with constant inputs.
std::string bodyScenario(double stop, const std::string& solver, const std::string& parameters,
                         const std::vector<double>& force, const std::vector<double>& moment,
                         double mass, const std::vector<double>& inertia,
                         const std::vector<double>& inertiaRate, double interval = 0.0) {
  return R"({"time": {"start": 0, "stop": )" + std::to_string(stop) + R"(},
    "solver": )" +
         solver +
         R"(,
    "instances": {"body": {"library": "rigidBody", "parameters": )" +
         parameters + R"(,
      "inputs": [)" +
         numbers(force) + ", " + numbers(moment) + ", " + std::to_string(mass) + ", " +
         numbers(inertia) + ", " + numbers(inertiaRate) + R"(]}},
    "output": {"mat": false)" +
         (interval > 0.0 ? ", \"interval\": " + std::to_string(interval) : std::string()) + "}}";
}

constexpr double kG0 = 9.80665;

// Constant thrust along the body axis and the weight, both in body axes, with the body at a fixed
// attitude: a constant acceleration in the launch frame, p = p0 + v0 t + a t^2 / 2. The
// Runge-Kutta pair integrates a quadratic exactly, so what is left is rounding.
TEST(ContinuousStates, ABodyInVacuumUnderConstantThrustFollowsTheClosedForm) {
  struct Case {
    double pitch, yaw, thrust, mass;
    std::vector<double> velocity;  // launch frame at the start
  } cases[] = {
      {M_PI / 2.0, 0.0, 30000.0, 1000.0, {0.0, 0.0, 0.0}},  // vertical from the pad
      {0.5235987755982988, 0.3, 12000.0, 800.0, {40.0, -3.0, -25.0}},
      {-0.2, -2.0, 500.0, 50.0, {10.0, 20.0, 5.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("pitch " + std::to_string(c.pitch) + " yaw " + std::to_string(c.yaw));
    ScenarioFiles files;
    const double cp = std::cos(c.pitch), sp = std::sin(c.pitch);
    const double cy = std::cos(c.yaw), sy = std::sin(c.yaw);
    // Body x in launch axes; the weight m g0 along down in body axes: (-sin pitch, 0, cos pitch).
    const double axis[3] = {cp * cy, cp * sy, -sp};
    const std::vector<double> force = {c.thrust - c.mass * kG0 * sp, 0.0, c.mass * kG0 * cp};
    const double a[3] = {c.thrust / c.mass * axis[0], c.thrust / c.mass * axis[1],
                         c.thrust / c.mass * axis[2] + kG0};
    const Rows rows = runScenario(
        files, bodyScenario(20.0, R"({"maxStep": 1, "relativeTolerance": 1e-9})",
                            R"({"position": [1, 2, -3], "velocity": )" + numbers(c.velocity) +
                                R"(, "attitude": )" + numbers({0.0, c.pitch, c.yaw}) + "}",
                            force, {0, 0, 0}, c.mass, {10, 100, 100}, {0, 0, 0}));
    ASSERT_GT(rows.size(), 20u);
    const double p0[3] = {1.0, 2.0, -3.0};
    const char* const ned[] = {"north", "east", "down"};
    double worst = 0.0;
    for (size_t r = 0; r < rows.size(); ++r) {
      const double t = rows.at(r, "time");
      for (int i = 0; i < 3; ++i) {
        const double p = p0[i] + c.velocity[i] * t + 0.5 * a[i] * t * t;
        const double v = c.velocity[i] + a[i] * t;
        const double scale = 1.0 + std::fabs(p);
        worst = std::fmax(
            worst, std::fabs(rows.at(r, std::string("body.position.") + ned[i]) - p) / scale);
        worst = std::fmax(worst, std::fabs(rows.at(r, std::string("body.velocity.") + ned[i]) - v) /
                                     (1.0 + std::fabs(v)));
      }
      EXPECT_NEAR(rows.at(r, "body.altitude"), -rows.at(r, "body.position.down"), 0.0);
      // The accelerometers read the thrust alone: load factor (T / m / g0, 0, 0).
      EXPECT_NEAR(rows.at(r, "body.loadFactor.x"), c.thrust / c.mass / kG0, 1e-12);
      EXPECT_NEAR(rows.at(r, "body.loadFactor.z"), 0.0, 1e-12);
      EXPECT_NEAR(rows.at(r, "body.eulerAngles.pitch"), c.pitch, 1e-9);
    }
    std::printf("constant thrust, pitch %.3f: largest relative error %.3g\n", c.pitch, worst);
    EXPECT_LT(worst, 1e-9);
  }
}

/// R(q) a: body to launch axes.
void toLaunch(const double q[4], const double a[3], double out[3]) {
  const double r[3][3] = {{1 - 2 * (q[2] * q[2] + q[3] * q[3]), 2 * (q[1] * q[2] - q[0] * q[3]),
                           2 * (q[1] * q[3] + q[0] * q[2])},
                          {2 * (q[1] * q[2] + q[0] * q[3]), 1 - 2 * (q[1] * q[1] + q[3] * q[3]),
                           2 * (q[2] * q[3] - q[0] * q[1])},
                          {2 * (q[1] * q[3] - q[0] * q[2]), 2 * (q[2] * q[3] + q[0] * q[1]),
                           1 - 2 * (q[1] * q[1] + q[2] * q[2])}};
  for (int i = 0; i < 3; ++i) out[i] = r[i][0] * a[0] + r[i][1] * a[1] + r[i][2] * a[2];
}

/// The largest departures of a torque-free run from its invariants: the kinetic energy, the
/// angular momentum in the launch frame (each relative to its start) and the quaternion's norm
/// at the major steps.
struct Invariants {
  double energy = 0.0, momentum = 0.0, norm = 0.0;
  /// With no force the body moves on a straight line at its first velocity, however it spins:
  /// the largest departure of position and launch-frame velocity, in m and m/s.
  double line = 0.0;
};

const std::vector<double> kInertia = {100.0, 200.0, 300.0};

Invariants torqueFree(const Rows& rows) {
  Invariants worst;
  double e0 = 0.0, h0[3] = {0, 0, 0};
  for (size_t r = 0; r < rows.size(); ++r) {
    const double w[3] = {rows.at(r, "body.rates.x"), rows.at(r, "body.rates.y"),
                         rows.at(r, "body.rates.z")};
    const double q[4] = {rows.at(r, "body.quaternion.q0"), rows.at(r, "body.quaternion.q1"),
                         rows.at(r, "body.quaternion.q2"), rows.at(r, "body.quaternion.q3")};
    const double iw[3] = {kInertia[0] * w[0], kInertia[1] * w[1], kInertia[2] * w[2]};
    const double e = 0.5 * (iw[0] * w[0] + iw[1] * w[1] + iw[2] * w[2]);
    double h[3];
    toLaunch(q, iw, h);
    if (r == 0) {
      e0 = e;
      for (int i = 0; i < 3; ++i) h0[i] = h[i];
    }
    const double h0norm = std::sqrt(h0[0] * h0[0] + h0[1] * h0[1] + h0[2] * h0[2]);
    const double dh = std::sqrt((h[0] - h0[0]) * (h[0] - h0[0]) + (h[1] - h0[1]) * (h[1] - h0[1]) +
                                (h[2] - h0[2]) * (h[2] - h0[2]));
    const double t = rows.at(r, "time");
    const double v0[3] = {20.0, -5.0, 3.0}, p0[3] = {0.0, 0.0, -100.0};
    const char* const ned[] = {"north", "east", "down"};
    for (int i = 0; i < 3; ++i) {
      const std::string n = ned[i];
      worst.line = std::fmax(worst.line, std::fabs(rows.at(r, "body.velocity." + n) - v0[i]));
      worst.line =
          std::fmax(worst.line, std::fabs(rows.at(r, "body.position." + n) - (p0[i] + v0[i] * t)));
    }
    worst.energy = std::fmax(worst.energy, std::fabs(e - e0) / e0);
    worst.momentum = std::fmax(worst.momentum, dh / h0norm);
    if (rows.at(r, "row") == 0.0) {
      const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
      worst.norm = std::fmax(worst.norm, std::fabs(n - 1.0));
    }
  }
  return worst;
}

std::string torqueFreeScenario(const std::string& method, double tolerance) {
  char solver[200];
  std::snprintf(solver, sizeof solver,
                R"({"maxStep": 1, "method": "%s", "relativeTolerance": %g,
                    "absoluteTolerance": %g})",
                method.c_str(), tolerance, tolerance);
  // Spinning mostly about the intermediate axis, which tumbles: every state moves.
  return bodyScenario(30.0, solver, R"({"attitude": [0.1, 0.7, -0.4], "rates": [0.05, 1.0, 0.02],
                          "velocity": [20, -5, 3], "position": [0, 0, -100]})",
                      {0, 0, 0}, {0, 0, 0}, 1000.0, kInertia, {0, 0, 0}, 0.5);
}

TEST(ContinuousStates, ATorqueFreeAsymmetricBodyConservesEnergyAndAngularMomentum) {
  // The bound is a multiple of the tolerance: the explicit pair keeps its errors within tens of
  // tolerances over the thirty seconds, BDF within a thousand.
  struct Case {
    const char* method;
    double tolerance, bound;
  } cases[] = {{"dormandPrince", 1e-4, 30.0},
               {"dormandPrince", 1e-6, 30.0},
               {"dormandPrince", 1e-9, 30.0},
               {"bdf", 1e-6, 1000.0},
               {"bdf", 1e-9, 1000.0}};
  for (const auto& [method, tolerance, bound] : cases) {
    {
      SCOPED_TRACE(std::string(method) + " at " + std::to_string(tolerance));
      ScenarioFiles files;
      const Rows rows = runScenario(files, torqueFreeScenario(method, tolerance));
      ASSERT_GT(rows.size(), 60u);
      // The body tumbles: its rate about x grows from 0.05 rad/s by far.
      double largest = 0.0;
      for (size_t r = 0; r < rows.size(); ++r) {
        largest = std::fmax(largest, std::fabs(rows.at(r, "body.rates.x")));
      }
      EXPECT_GT(largest, 0.3);
      const Invariants worst = torqueFree(rows);
      std::printf(
          "torque-free, %s, tolerance %g: energy %.3g, angular momentum %.3g, "
          "|q| - 1 %.3g, off the straight line %.3g\n",
          method, tolerance, worst.energy, worst.momentum, worst.norm, worst.line);
      EXPECT_LT(worst.energy, bound * tolerance);
      EXPECT_LT(worst.momentum, bound * tolerance);
      // Position errors grow with the 600 m flown; the velocity's with the tumbling.
      EXPECT_LT(worst.line, 600.0 * bound * tolerance);
      EXPECT_LT(worst.norm, 1e-4 + 4e-16);  // the drift the body allows before renormalising
    }
  }
}

// Ten minutes of tumbling at a loose tolerance: the quaternion's norm drifts to the 1e-4 the body
// allows, and is brought back to 1 there at a major step, over and over.
TEST(ContinuousStates, TheQuaternionIsRenormalisedWhereItsNormHasDrifted) {
  ScenarioFiles files;
  const Rows rows = runScenario(
      files, bodyScenario(600.0, R"({"maxStep": 1, "relativeTolerance": 1e-3,
                                     "absoluteTolerance": 1e-3})",
                          R"({"attitude": [0.1, 0.7, -0.4], "rates": [0.05, 1.0, 0.02]})",
                          {0, 0, 0}, {0, 0, 0}, 1000.0, kInertia, {0, 0, 0}));
  double worst = 0.0;
  int renormalised = 0;  // rows at unit length to rounding, after the first
  for (size_t r = 0; r < rows.size(); ++r) {
    double n = 0.0;
    for (const char* e : {"q0", "q1", "q2", "q3"}) {
      n += std::pow(rows.at(r, std::string("body.quaternion.") + e), 2.0);
    }
    const double drift = std::fabs(std::sqrt(n) - 1.0);
    worst = std::fmax(worst, drift);
    renormalised += r > 0 && drift < 1e-15 ? 1 : 0;
  }
  std::printf("ten minutes tumbling at 1e-3: |q| - 1 at most %.3g, %d rows renormalised\n", worst,
              renormalised);
  EXPECT_LE(worst, 1e-4);
  EXPECT_GE(renormalised, 2);
}

// About a principal axis the gyroscopic terms vanish: I w' + I' w = M. A constant moment from
// rest gives w = M t / I; with no moment and a changing inertia, I w stays what it was.
TEST(ContinuousStates, PrincipalAxisRatesFollowTheMomentAndTheInertia) {
  struct Case {
    int axis;
    double moment, rate0, inertiaRate;
  } cases[] = {
      {0, 50.0, 0.0, 0.0},
      {1, -20.0, 0.0, 0.0},
      {2, 7.0, 0.0, 0.0},
      {1, 0.0, 0.8, -3.0},  // I' alone: the inertia input stays at I0
  };
  const char* const axes[] = {"x", "y", "z"};
  for (const Case& c : cases) {
    SCOPED_TRACE("axis " + std::to_string(c.axis) + " moment " + std::to_string(c.moment));
    ScenarioFiles files;
    std::vector<double> moment = {0, 0, 0}, rates = {0, 0, 0}, inertiaRate = {0, 0, 0};
    moment[c.axis] = c.moment;
    rates[c.axis] = c.rate0;
    inertiaRate[c.axis] = c.inertiaRate;
    // The inertia input stays at I0 and its rate enters the rates' equation alone, so that
    // I0 w' + I' w = M has a closed form.
    const Rows rows =
        runScenario(files, bodyScenario(30.0, R"({"maxStep": 1, "relativeTolerance": 1e-10})",
                                        R"({"rates": )" + numbers(rates) + "}", {0, 0, 0}, moment,
                                        1000.0, kInertia, inertiaRate));
    ASSERT_GT(rows.size(), 30u);
    for (size_t r = 0; r < rows.size(); ++r) {
      const double t = rows.at(r, "time");
      const double i0 = kInertia[c.axis];
      const double expected = c.inertiaRate == 0.0 ? c.rate0 + c.moment * t / i0
                                                   : c.rate0 * std::exp(-c.inertiaRate * t / i0);
      EXPECT_NEAR(rows.at(r, std::string("body.rates.") + axes[c.axis]), expected,
                  1e-8 * (1.0 + std::fabs(expected)))
          << "t = " << t;
      for (int other = 0; other < 3; ++other) {
        if (other == c.axis) continue;
        EXPECT_EQ(rows.at(r, std::string("body.rates.") + axes[other]), 0.0);
      }
    }
  }
}

// A drag force from the body's own velocity, F = -c v in body axes (a gain on bodyVelocity
// feeding the force): v = v0 e^(-c t / m). The force depends on the body's state, the body's
// kinematics on its state alone, so the loop is no algebraic loop; the acceleration output of
// each row is the force of that row over the mass.
TEST(ContinuousStates, AForceFromTheBodysOwnVelocityClosesTheLoopWithoutAnAlgebraicOne) {
  ScenarioFiles files;
  const Rows rows = runScenario(files, R"({"time": {"start": 0, "stop": 10},
    "solver": {"maxStep": 0.5, "relativeTolerance": 1e-10, "absoluteTolerance": 1e-12},
    "instances": {
      "body": {"library": "rigidBody", "parameters": {"velocity": [30, -4, 2]},
               "inputs": ["drag.y", [0, 0, 0], 2, [1, 1, 1], [0, 0, 0]]},
      "drag": {"library": "gain", "parameters": {"width": 3, "gain": -0.5, "unit": "N",
                                                  "inputUnit": "m/s"},
               "inputs": ["body.bodyVelocity"]}},
    "output": {"mat": false}})");
  ASSERT_GT(rows.size(), 20u);
  const double v0[3] = {30.0, -4.0, 2.0};
  const char* const axes[] = {"x", "y", "z"};
  for (size_t r = 0; r < rows.size(); ++r) {
    const double t = rows.at(r, "time");
    for (int i = 0; i < 3; ++i) {
      const double v = v0[i] * std::exp(-0.25 * t);
      EXPECT_NEAR(rows.at(r, std::string("body.bodyVelocity.") + axes[i]), v, 1e-8) << t;
      EXPECT_EQ(rows.at(r, std::string("body.acceleration.") + axes[i]),
                rows.at(r, std::string("drag.y[") + std::to_string(i) + "]") / 2.0);
    }
  }
}

TEST(ContinuousStates, TheAccelerationFedBackToTheForceIsAnAlgebraicLoop) {
  ScenarioFiles files;
  files.write("s.json", R"({"time": {"start": 0, "stop": 1},
    "instances": {
      "body": {"library": "rigidBody", "inputs": ["k.y", [0, 0, 0], 2, [1, 1, 1], [0, 0, 0]]},
      "k": {"library": "gain", "parameters": {"width": 3}, "inputs": ["body.acceleration"]}}})");
  const ProcessResult r = files.run("s.json");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("instances.body: algebraic loop through direct-feedthrough inputs: "
                       "body.acceleration (y7) -> k.u (input 0), k.y (y0) -> body.force (input 0)"),
            std::string::npos)
      << r.err;
}

TEST(ContinuousStates, ArkodeAndCvodeAgreeWithinTheTolerance) {
  ScenarioFiles a, b;
  const Rows dp = runScenario(a, torqueFreeScenario("dormandPrince", 1e-9));
  const Rows bdf = runScenario(b, torqueFreeScenario("bdf", 1e-9));
  // The rows of the output interval fall on the same times for both.
  double worst = 0.0;
  size_t compared = 0;
  for (size_t i = 0, j = 0; i < dp.size() && j < bdf.size();) {
    const double ti = dp.at(i, "time"), tj = bdf.at(j, "time");
    if (ti < tj) {
      ++i;
    } else if (tj < ti) {
      ++j;
    } else {
      if (dp.at(i, "row") == 2.0) {
        ++compared;
        for (const char* s : {"body.rates.x", "body.rates.y", "body.rates.z", "body.quaternion.q0",
                              "body.quaternion.q2", "body.position.north"}) {
          worst = std::fmax(worst,
                            std::fabs(dp.at(i, s) - bdf.at(j, s)) / (1.0 + std::fabs(dp.at(i, s))));
        }
      }
      ++i;
      ++j;
    }
  }
  std::printf(
      "Dormand-Prince against BDF at 1e-9: largest relative difference %.3g over %zu "
      "rows\n",
      worst, compared);
  EXPECT_GE(compared, 55u);
  EXPECT_LT(worst, 1e-6);  // a thousand tolerances: BDF's share
}

/// x'' = -x by two integrators: x = cos t, the exact answer at the end of 0 to 10 s.
double oscillatorError(double tolerance) {
  ScenarioFiles files;
  char solver[160];
  std::snprintf(solver, sizeof solver,
                R"({"maxStep": 10, "relativeTolerance": %g, "absoluteTolerance": %g})", tolerance,
                tolerance);
  const Rows rows = runScenario(files, std::string(R"({"time": {"start": 0, "stop": 10},
    "solver": )") + solver + R"(,
    "instances": {
      "x": {"library": "integrator", "parameters": {"initial": 1}, "inputs": ["v.y"]},
      "v": {"library": "integrator", "parameters": {"initial": 0}, "inputs": ["a.y"]},
      "a": {"library": "gain", "parameters": {"gain": -1}, "inputs": ["x.y"]}},
    "output": {"mat": false}})");
  double worst = 0.0;
  for (size_t r = 0; r < rows.size(); ++r) {
    const double t = rows.at(r, "time");
    worst = std::fmax(worst, std::fabs(rows.at(r, "x.y") - std::cos(t)));
    worst = std::fmax(worst, std::fabs(rows.at(r, "v.y") + std::sin(t)));
  }
  return worst;
}

// With the error of each step held to the tolerance, the global error of the 5(4) pair falls as
// about tol^(5/6) to tol^1: the slope of log error against log tolerance.
TEST(ContinuousStates, TheGlobalErrorFallsWithTheTolerance) {
  const double tolerances[] = {1e-5, 1e-6, 1e-7, 1e-8};
  std::vector<double> logTol, logErr;
  for (double tol : tolerances) {
    const double e = oscillatorError(tol);
    std::printf("oscillator, tolerance %g: global error %.3g\n", tol, e);
    EXPECT_LT(e, 100.0 * tol);
    logTol.push_back(std::log10(tol));
    logErr.push_back(std::log10(e));
  }
  double mt = 0, me = 0;
  for (size_t k = 0; k < logTol.size(); ++k) {
    mt += logTol[k] / logTol.size();
    me += logErr[k] / logErr.size();
  }
  double sxy = 0, sxx = 0;
  for (size_t k = 0; k < logTol.size(); ++k) {
    sxy += (logTol[k] - mt) * (logErr[k] - me);
    sxx += (logTol[k] - mt) * (logTol[k] - mt);
  }
  const double slope = sxy / sxx;
  std::printf("global error against tolerance: slope %.3f\n", slope);
  EXPECT_GT(slope, 0.7);
  EXPECT_LT(slope, 1.2);
}

// u = -2 + t^2 from two integrators (u'' = 2) drives airdata_sf, whose signal 0 is u: it rises
// through zero at sqrt(2) s, and the angle of attack atan(w / u) changes sign there.
TEST(ContinuousStates, APlugInZeroCrossingOfAnIntegratedStateIsLocatedWithinTheTolerance) {
  for (const char* method : {"dormandPrince", "bdf"}) {
    SCOPED_TRACE(method);
    ScenarioFiles files;
    const double tolerance = 1e-7;
    const Rows rows = runScenario(files, std::string(R"({"time": {"start": 0, "stop": 3},
      "solver": {"maxStep": 0.25, "zeroCrossingTolerance": 1e-7, "relativeTolerance": 1e-10,
                 "absoluteTolerance": 1e-12, "method": ")") +
                                             method + R"("},
      "instances": {
        "u": {"library": "integrator", "parameters": {"initial": -2, "unit": "m/s",
                                                       "inputUnit": "m/s2"}, "inputs": ["du.y"]},
        "du": {"library": "integrator", "parameters": {"initial": 0, "unit": "m/s2",
                                                        "inputUnit": "m/s3"}, "inputs": [2]},
        "air": {"plugin": "airdata_sf", "inputs": ["u.y", 0, 0.5]},
        "area": {"library": "integrator", "parameters": {"unit": "rad s", "inputUnit": "rad"},
                 "inputs": ["air.angleOfAttack"]}},
      "output": {"mat": false, "interval": 0.01}})");
    const ScenarioFiles::Csv events = files.readCsv("zero-crossings.csv");
    const double exact = std::sqrt(2.0);
    int found = 0;
    for (const auto& e : events.rows) {
      if (e[1] != "air" || e[3] != "0") continue;
      ++found;
      const double t = std::stod(e[0]);
      EXPECT_EQ(e[4], "rising");
      std::printf("%s: crossing at %.17g s, %.3g s past sqrt(2)\n", method, t, t - exact);
      EXPECT_GE(t, exact - 1e-9);  // the integrated u is itself off by up to about 1e-10
      EXPECT_LE(t, exact + tolerance);
    }
    EXPECT_EQ(found, 1);
    // A dense search of the logged rows (every 0.01 s, the row just before each event and the
    // major steps): u changes sign once, between two rows that bracket sqrt(2) and the event.
    int changes = 0;
    for (size_t r = 1; r < rows.size(); ++r) {
      const bool before = rows.at(r - 1, "u.y") >= 0.0, after = rows.at(r, "u.y") >= 0.0;
      if (before == after) continue;
      ++changes;
      EXPECT_LE(rows.at(r - 1, "time"), exact + 1e-9);
      EXPECT_GE(rows.at(r, "time"), exact - 1e-9);
      EXPECT_LE(rows.at(r, "time"), exact + tolerance);
    }
    EXPECT_EQ(changes, 1);
    // The angle of attack follows the sign of u away from the crossing.
    for (size_t r = 0; r < rows.size(); ++r) {
      const double u = rows.at(r, "u.y");
      if (std::fabs(u) < 1e-3) continue;
      EXPECT_EQ(rows.at(r, "air.angleOfAttack") > 0.0, u > 0.0) << rows.at(r, "time");
    }
    // The integral of the angle of attack, whose rate jumps from -pi/2 to pi/2 rad where u
    // crosses zero (and is 0.0 while |u| < 1e-5 m/s): the integrator restarts at each event, so
    // that no stage of the next step reuses a rate of the modes before. Against Simpson's rule
    // on each smooth piece of atan(0.5 / (t^2 - 2)).
    const auto simpson = [](double a, double b) {
      const int n = 20000;
      const double h = (b - a) / n;
      const auto f = [](double t) { return std::atan(0.5 / (t * t - 2.0)); };
      double sum = f(a) + f(b);
      for (int k = 1; k < n; ++k) sum += (k % 2 == 1 ? 4.0 : 2.0) * f(a + k * h);
      return sum * h / 3.0;
    };
    const double area = simpson(0.0, std::sqrt(2.0 - 1e-5)) + simpson(std::sqrt(2.0 + 1e-5), 3.0);
    std::printf("%s: integral of the angle of attack %.12f, Simpson %.12f\n", method,
                rows.at(rows.size() - 1, "area.y"), area);
    EXPECT_NEAR(rows.at(rows.size() - 1, "area.y"), area, 1e-8);
    // Between the crossings the rows follow the closed form.
    for (size_t r = 0; r < rows.size(); ++r) {
      const double t = rows.at(r, "time");
      EXPECT_NEAR(rows.at(r, "u.y"), -2.0 + t * t, 1e-8) << t;
    }
  }
}

// An external rate that steps at 0.3 s (two rows at one time), with 0.3 s a hit time: a step of
// the integrator ends there to the bit, so x = t, then 0.3 + 3 (t - 0.3), is integrated exactly
// (the 5(4) pair is exact on straight lines). The rows of the output interval fall on its
// multiples, and the row just before the hit time holds the ramp before the step.
TEST(ContinuousStates, HitTimesAreStopTimesOfTheIntegrator) {
  ScenarioFiles files;
  const Rows rows = runScenario(files, R"({"time": {"start": 0, "stop": 1},
    "solver": {"maxStep": 0.4, "hitTimes": [0.3]},
    "signals": {"rate": {"data": {"time": [0, 0.3, 0.3, 1], "u": [1, 1, 3, 3]}}},
    "instances": {"x": {"library": "integrator", "inputs": ["rate.u"]}},
    "log": ["x.y", "rate.u"],
    "output": {"mat": false, "interval": 0.125}})");
  bool landed = false, before = false;
  int intervalRows = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    const double t = rows.at(r, "time");
    const double expected = t <= 0.3 ? t : 0.3 + 3.0 * (t - 0.3);
    EXPECT_NEAR(rows.at(r, "x.y"), expected, 1e-14) << t;
    const double kind = rows.at(r, "row");
    landed = landed || (t == 0.3 && kind == 0.0);
    if (kind == 1.0) {
      before = true;
      EXPECT_EQ(t, std::nextafter(0.3, 0.0));
      EXPECT_EQ(rows.at(r, "rate.u"), 1.0);
    }
    if (kind == 2.0) {
      ++intervalRows;
      EXPECT_EQ(std::fmod(t, 0.125), 0.0) << t;
    }
  }
  EXPECT_TRUE(landed);
  EXPECT_TRUE(before);
  EXPECT_GE(intervalRows, 5);
}

// A value the block cannot take ends the run with exit status 1, the instance and the time.
TEST(ContinuousStates, ABodyWithoutMassOrInertiaEndsTheRunWithTheBlocksMessage) {
  struct Case {
    const char* mass;
    const char* inertia;
    const char* message;
  } cases[] = {
      {"0", "[1, 1, 1]",
       "body (library block rigidBody) at t = 0.0 s: mass is not positive (expected kg > 0)"},
      {"5", "[1, -2, 1]",
       "body (library block rigidBody) derivatives at t = 0.0 s: principal inertia y is not "
       "positive (expected kg m2 > 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ScenarioFiles files;
    files.write("s.json", std::string(R"({"time": {"start": 0, "stop": 1},
      "instances": {"body": {"library": "rigidBody",
                             "inputs": [[0, 0, 0], [0, 0, 0], )") +
                              c.mass + ", " + c.inertia + R"(, [0, 0, 0]]}}})");
    const ProcessResult r = files.run("s.json");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

// A Mach number from an integrator (7 + t) carries lumped_sf past its data (7.96) at 0.96 s: the
// report counts the major steps outside, not the integrator's many evaluations at times it never
// accepts, and a strict run fails on it and leaves no results.
TEST(ContinuousStates, ExtrapolationIsCountedInMajorStepsAndFailsAStrictRun) {
  ScenarioFiles files;
  const Rows rows = runScenario(files, R"({"time": {"start": 0, "stop": 2},
    "solver": {"maxStep": 0.25},
    "instances": {"m": {"library": "integrator", "parameters": {"initial": 7}, "inputs": [1]},
                  "aero": {"plugin": "lumped_sf",
                           "inputs": [1.2, 600.0, "m.y", 0.05, 0.0, 0.0, 0.0, 0.0]}},
    "log": ["m.y"], "output": {"mat": false}})");
  int outside = 0;
  double first = -1.0, lowest = 0.0;
  for (size_t r = 0; r < rows.size(); ++r) {
    if (rows.at(r, "row") != 0.0 || !(rows.at(r, "m.y") > 7.96)) continue;
    if (outside++ == 0) {
      first = rows.at(r, "time");
      lowest = rows.at(r, "m.y");
    }
  }
  ASSERT_GE(outside, 4);
  const ScenarioFiles::Csv table = files.readCsv("extrapolation.csv");
  ASSERT_EQ(table.rows.size(), 1u);
  EXPECT_EQ(table.rows[0][2], "mach");
  EXPECT_EQ(std::stoi(table.rows[0][6]), outside);
  EXPECT_EQ(std::stod(table.rows[0][7]), first);
  EXPECT_EQ(std::stod(table.rows[0][9]), lowest);
  EXPECT_EQ(std::stod(table.rows[0][10]), 9.0);

  const ProcessResult strict = runSfhost({"run", files.path("s.json").string(), "--output",
                                          files.path("strict").string(), "--quiet", "--strict"});
  EXPECT_EQ(strict.exitCode, 1);
  EXPECT_NE(strict.err.find("outside their data"), std::string::npos) << strict.err;
  EXPECT_FALSE(std::filesystem::exists(files.path("strict") / "outputs.csv"));
}

TEST(ContinuousStates, TheIntegratorsSettingsAreCheckedAndFitOnlyADiagramWithStates) {
  const std::string stateful = R"("instances": {"x": {"library": "integrator", "inputs": [1]}})";
  const std::string stateless = R"("instances": {"k": {"library": "gain", "inputs": [1]}})";
  struct Case {
    std::string solver, instances, message;
  } cases[] = {
      {R"({"method": "rk4"})", stateful,
       "solver.method: expected \"dormandPrince\" (explicit Runge-Kutta 5(4)) or \"bdf\""},
      {R"({"relativeTolerance": 0})", stateful,
       "solver.relativeTolerance: expected a number from 1e-15 to 0.1"},
      {R"({"absoluteTolerance": -1})", stateful,
       "solver.absoluteTolerance: expected a number from 1e-300 to 1e+06"},
      {R"({"initialStep": 0.5, "maxStep": 0.1})", stateful,
       "solver.initialStep: 0.5 s is longer than solver.maxStep (0.1 s)"},
      {R"({"method": "bdf"})", stateless,
       "solver.method: applies to a diagram with continuous states (an integrator, a rigid "
       "body); this one has none"},
      {R"({"maxStep": 0.1, "relativeTolerance": 1e-4})", stateless,
       "solver.relativeTolerance: applies to a diagram with continuous states"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.solver);
    ScenarioFiles files;
    files.write("s.json", R"({"time": {"start": 0, "stop": 1}, "solver": )" + c.solver + ", " +
                              c.instances + "}");
    const ProcessResult r = files.run("s.json");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace aeroloads::testing
