// The closed-loop ascent (scenarios/ascent.json) through sfhost run: the vehicle held to its pitch
// programme within the tables' angles of attack over the whole flight, through maximum dynamic
// pressure and both configuration changes, ending near the kinematic nominal's Mach number and
// altitude (read from the nominal's own trajectory file); its global error falling with the
// tolerance at the order of Dormand-Prince; the two integration methods agreeing within the
// tolerance. And the convention the ascent relies on to put the weight into body axes: the
// body-vector block fed the rigid body's roll and pitch, with yaw 0, gives R(q)^T (0, 0, W).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scenario_files.h"

namespace aeroloads::testing {
namespace {

const std::filesystem::path kScenarios = std::filesystem::path(AEROLOADS_SOURCE_DIR) / "scenarios";
constexpr double kDegree = 3.14159265358979323846 / 180.0;

std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

/// `text` with its one occurrence of `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

/// The ascent's scenario with the solver settings changed, its programme read where it is.
std::string ascentWith(const std::string& method, double relativeTolerance, double maxStep) {
  std::string json = readText(kScenarios / "ascent.json");
  json = replaced(json, "\"file\": \"ascent-programme.csv\"",
                  "\"file\": \"" + (kScenarios / "ascent-programme.csv").string() + "\"");
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", relativeTolerance);
  json =
      replaced(json, "\"relativeTolerance\": 1e-06", "\"relativeTolerance\": " + std::string(text));
  std::snprintf(text, sizeof text, "%.17g", maxStep);
  json = replaced(json, "\"maxStep\": 0.1", "\"maxStep\": " + std::string(text));
  return replaced(json, "\"method\": \"dormandPrince\"", "\"method\": \"" + method + "\"");
}

struct AscentRun {
  ScenarioFiles::Csv csv;
  int column(const std::string& signal) const {
    for (size_t c = 0; c < csv.header.size(); ++c) {
      if (csv.header[c].rfind(signal + " [", 0) == 0) return static_cast<int>(c);
    }
    ADD_FAILURE() << "no column " << signal;
    return 0;
  }
  double at(size_t row, const std::string& signal) const {
    return std::stod(csv.rows[row][column(signal)]);
  }
  double last(const std::string& signal) const {
    if (csv.rows.empty()) {
      ADD_FAILURE() << "the run logged no rows";
      return std::nan("");
    }
    return at(csv.rows.size() - 1, signal);
  }
};

AscentRun runAscent(const ScenarioFiles& files, const std::string& json) {
  files.write("ascent.json", json);
  const ProcessResult r = files.run("ascent.json");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return {files.readCsv("outputs.csv")};
}

/// The kinematic nominal's last row: altitude (m) and Mach number at 187.49 s.
struct NominalEnd {
  double time, altitude, mach;
};
NominalEnd nominalEnd() {
  std::ifstream in(kScenarios / "nominal-flight-trajectory.csv");
  std::string line, header, last;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    (header.empty() ? header : last) = line;
  }
  const auto fields = [](const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    for (std::string f; std::getline(ss, f, ',');) out.push_back(f);
    return out;
  };
  const std::vector<std::string> names = fields(header), values = fields(last);
  const auto value = [&](const std::string& name) {
    for (size_t c = 0; c < names.size(); ++c) {
      if (names[c] == name) return std::stod(values[c]);
    }
    ADD_FAILURE() << "no column " << name;
    return 0.0;
  };
  return {value("time"), value("altitude"), value("mach")};
}

// The committed ascent, as sfhost runs it: controlled and within the tables' angles over the
// whole flight, through the peak dynamic pressure and both staging times, to the nominal's end.
TEST(Ascent, FliesControlledToTheNominalsMachAndAltitude) {
  ScenarioFiles files;
  const std::string json =
      replaced(readText(kScenarios / "ascent.json"), "\"file\": \"ascent-programme.csv\"",
               "\"file\": \"" + (kScenarios / "ascent-programme.csv").string() + "\"");
  const AscentRun run = runAscent(files, json);
  ASSERT_GT(run.csv.rows.size(), 1000u);
  double peakQ = 0.0, peakQTime = 0.0, lowestAlpha = 0.0, highestAlpha = 0.0;
  bool sawFirst = false, sawSecond = false;
  for (size_t k = 0; k < run.csv.rows.size(); ++k) {
    const double t = run.at(k, "time");
    const double alpha = run.at(k, "air.angleOfAttack");
    lowestAlpha = std::min(lowestAlpha, alpha);
    highestAlpha = std::max(highestAlpha, alpha);
    ASSERT_LE(std::abs(alpha), 20.0 * kDegree) << "at " << t << " s";
    ASSERT_LE(std::abs(run.at(k, "air.sideslipAngle")), 0.1 * kDegree) << "at " << t << " s";
    // Held to the programme: within 5 degrees of it in pitch, no roll or yaw in a calm ascent.
    ASSERT_LE(std::abs(run.at(k, "autopilot.attitudeError.y")), 5.0 * kDegree) << "at " << t;
    ASSERT_LE(std::abs(run.at(k, "body.eulerAngles.roll")), 1e-6) << "at " << t << " s";
    ASSERT_LE(std::abs(run.at(k, "autopilot.nozzle.pitch")), 0.1) << "at " << t << " s";
    const double q = run.at(k, "qbar.dynamicPressure");
    if (q > peakQ) peakQ = q, peakQTime = t;
    sawFirst = sawFirst || t == 69.22;
    sawSecond = sawSecond || t == 133.78;
  }
  EXPECT_TRUE(sawFirst && sawSecond) << "a major step at each configuration change";

  // The row before each configuration change shows the configuration before it (79, then 35
  // active stations carrying a net load), the change's major step the next (35, then 13). The
  // second's hit time 133.78 s stands for the schedule's 133.77999999999997 s: its row before is
  // the double before that.
  const int firstStation = run.column("normalNetLoad.stationNormalLoad[0]");
  const auto loadedStations = [&](size_t k) {
    int n = 0;
    for (int j = 0; j < 79; ++j) n += std::stod(run.csv.rows[k][firstStation + j]) != 0.0;
    return n;
  };
  struct Change {
    double before, at;
    int stationsBefore, stationsAt;
  };
  for (const Change& c : {Change{std::nextafter(69.22, 0.0), 69.22, 79, 35},
                          Change{133.77999999999994, 133.78, 35, 13}}) {
    size_t k = 0;
    while (k < run.csv.rows.size() && run.at(k, "time") < c.at) ++k;
    ASSERT_TRUE(k > 0 && k < run.csv.rows.size()) << c.at;
    EXPECT_EQ(run.at(k - 1, "time"), c.before);
    EXPECT_EQ(run.csv.rows[k - 1].back(), "1") << "a row before the change at " << c.at;
    EXPECT_EQ(loadedStations(k - 1), c.stationsBefore) << "before " << c.at;
    EXPECT_EQ(loadedStations(k), c.stationsAt) << "at " << c.at;
  }
  // Just before the second change the second stage is burnt out: the final stage's 1500 kg and
  // the second stage's dry 1100 kg.
  size_t second = 0;
  while (run.at(second, "time") < 133.77999999999994) ++second;
  EXPECT_NEAR(run.at(second, "mass.mass"), 2600.0, 1e-6);
  // The kinematic nominal peaks at about 35 kPa near 73 s; the ascent climbs a little faster.
  EXPECT_GT(peakQ, 30e3);
  EXPECT_LT(peakQ, 40e3);
  EXPECT_GT(peakQTime, 60.0);
  EXPECT_LT(peakQTime, 80.0);
  EXPECT_LT(lowestAlpha, -0.5 * kDegree);  // the loop really moves the vehicle
  EXPECT_GT(highestAlpha, 4.0 * kDegree);

  const NominalEnd nominal = nominalEnd();
  EXPECT_EQ(run.last("time"), nominal.time);
  EXPECT_NEAR(run.last("body.altitude"), nominal.altitude, 1000.0);
  EXPECT_NEAR(run.last("mach.mach"), nominal.mach, 0.15);
  // And on the programme's final flight path: 20 degrees, within half a degree.
  const double north = run.last("body.velocity.north"), down = run.last("body.velocity.down");
  EXPECT_NEAR(std::atan2(-down, north), 20.0 * kDegree, 0.5 * kDegree);
}

/// The end state's largest relative error against a reference run: altitude and airspeed.
double endError(const AscentRun& run, const AscentRun& reference) {
  double worst = 0.0;
  for (const char* signal : {"body.altitude", "air.airspeed"}) {
    worst = std::max(worst, std::abs(run.last(signal) - reference.last(signal)) /
                                std::abs(reference.last(signal)));
  }
  return worst;
}

// Four tolerances against a run at 1e-11, with steps up to 2 s so that the tolerance sets them:
// the error falls with the step count at about the fifth power, Dormand-Prince's order, and each
// run's end is within a few tolerances of the reference.
TEST(Ascent, GlobalErrorFallsWithTheToleranceAtTheMethodsOrder) {
  ScenarioFiles files;
  const AscentRun reference = runAscent(files, ascentWith("dormandPrince", 1e-11, 2.0));
  const double tolerances[] = {1e-5, 1e-6, 1e-7, 1e-8};
  std::vector<double> logSteps, logErrors;
  for (double tolerance : tolerances) {
    const AscentRun run = runAscent(files, ascentWith("dormandPrince", tolerance, 2.0));
    const double error = endError(run, reference);
    EXPECT_LT(error, 10.0 * tolerance) << "tolerance " << tolerance;
    EXPECT_GT(error, 0.0) << "tolerance " << tolerance;
    logSteps.push_back(std::log(static_cast<double>(run.csv.rows.size())));
    logErrors.push_back(std::log(error));
  }
  double mx = 0.0, my = 0.0;
  for (size_t k = 0; k < logSteps.size(); ++k) mx += logSteps[k] / 4.0, my += logErrors[k] / 4.0;
  double sxy = 0.0, sxx = 0.0;
  for (size_t k = 0; k < logSteps.size(); ++k) {
    sxy += (logSteps[k] - mx) * (logErrors[k] - my);
    sxx += (logSteps[k] - mx) * (logSteps[k] - mx);
  }
  const double slope = -sxy / sxx;
  EXPECT_GT(slope, 3.5);
  EXPECT_LT(slope, 7.5);
  EXPECT_LT(std::exp(logErrors.back()), std::exp(logErrors.front()) / 10.0);
}

// CVODE's BDF and ARKODE's Dormand-Prince, both at the scenario's tolerance of 1e-6, end within
// that tolerance of each other.
TEST(Ascent, TheTwoMethodsAgreeWithinTheTolerance) {
  ScenarioFiles files;
  const AscentRun explicitRun = runAscent(files, ascentWith("dormandPrince", 1e-6, 0.1));
  const AscentRun implicitRun = runAscent(files, ascentWith("bdf", 1e-6, 0.1));
  const double difference = endError(implicitRun, explicitRun);
  EXPECT_LT(difference, 1e-6);
  EXPECT_GT(difference, 0.0);  // two methods, not one run twice
}

// The body-vector block with the rigid body's roll and pitch and a yaw of 0 gives the weight in
// body axes, R(q)^T (0, 0, W) from the body's quaternion, at attitudes of every heading: down does
// not depend on the heading, so the block's own yaw convention never enters.
TEST(Ascent, BodyVectorBlockGivesTheWeightInTheRigidBodysAxes) {
  // Not at a pitch of exactly 90 degrees, where 3-2-1 angles leave roll and yaw undivided (the
  // weight's lateral part there is the cosine of the pitch, 1e-8 of it a moment later).
  const double attitudes[][3] = {
      {0.0, 1.55, 0.0}, {0.3, 0.9, 0.0}, {-0.7, 0.4, 1.2}, {2.5, -0.6, -2.9}, {0.1, 1.4, 3.0}};
  for (const auto& a : attitudes) {
    ScenarioFiles files;
    char text[200];
    std::snprintf(text, sizeof text, "[%.17g, %.17g, %.17g]", a[0], a[1], a[2]);
    files.write("tilt.json", std::string(R"({"time": {"start": 0, "stop": 0.5},
      "instances": {
        "body": {"library": "rigidBody", "parameters": {"attitude": )") +
                                 text + R"(, "rates": [0.2, -0.1, 0.3]},
                 "inputs": [[0, 0, 0], [0, 0, 0], 1000, [1, 1, 1], [0, 0, 0]]},
        "gravity": {"plugin": "tiltvec_sf",
                    "inputs": ["body.eulerAngles.roll", "body.eulerAngles.pitch", 0.0, 9806.65]}},
      "log": ["body.quaternion", "gravity.bodyX", "gravity.bodyY", "gravity.bodyZ"],
      "output": {"mat": false}})");
    const ProcessResult r = files.run("tilt.json");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const ScenarioFiles::Csv csv = files.readCsv("outputs.csv");
    for (const std::vector<std::string>& row : csv.rows) {
      const double q0 = std::stod(row[1]), q1 = std::stod(row[2]), q2 = std::stod(row[3]),
                   q3 = std::stod(row[4]);
      const double n = q0 * q0 + q1 * q1 + q2 * q2 + q3 * q3;
      // The third row of the body-to-launch rotation: launch-frame down in body axes.
      const double down[3] = {2.0 * (q1 * q3 - q0 * q2) / n, 2.0 * (q2 * q3 + q0 * q1) / n,
                              (q0 * q0 - q1 * q1 - q2 * q2 + q3 * q3) / n};
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(std::stod(row[5 + i]), 9806.65 * down[i], 1e-9 * 9806.65)
            << "attitude " << text << " at " << row[0] << " s, component " << i;
      }
    }
  }
}

// Stop times within rounding of the step before them, as the ascent meets them: massProperties'
// burnout at 187.48999999999998 s before the stop at 187.49 s, its staging at 133.77999999999997 s
// beside the scenario's hit time 133.78 s. The run steps over each and ends at the stop, the
// integral of the mass rate giving the propellant burnt (8000 + 2600 + 700 kg; within half a
// kilogram: the steps that end at the burnouts straddle where the rate drops, as no stop time
// marks it).
TEST(Ascent, StopTimesWithinRoundingOfTheLastStepAreSteppedOver) {
  ScenarioFiles files;
  files.write("s.json", R"({"time": {"start": 0, "stop": 187.49},
    "solver": {"hitTimes": [133.78], "maxStep": 10},
    "instances": {"mass": {"library": "massProperties"},
                  "lost": {"library": "integrator", "inputs": ["mass.massRate"]}},
    "log": ["lost.y"], "output": {"mat": false}})");
  const ProcessResult r = files.run("s.json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const ScenarioFiles::Csv csv = files.readCsv("outputs.csv");
  ASSERT_FALSE(csv.rows.empty());
  EXPECT_EQ(std::stod(csv.rows.back()[0]), 187.49);
  EXPECT_NEAR(std::stod(csv.rows.back()[1]), -(8000.0 + 2600.0 + 700.0), 0.5);
  // The hit time 133.78 s stands for the staging as the schedule stores it, 133.77999999999997 s:
  // the row before it is the double before the staging, in the second configuration, and the
  // hit time is the major step.
  size_t staging = 0;
  while (staging < csv.rows.size() && std::stod(csv.rows[staging][0]) < 133.78) ++staging;
  ASSERT_TRUE(staging > 0 && staging < csv.rows.size());
  EXPECT_EQ(std::stod(csv.rows[staging - 1][0]), 133.77999999999994);
  EXPECT_EQ(csv.rows[staging - 1].back(), "1");
  EXPECT_EQ(std::stod(csv.rows[staging][0]), 133.78);
  EXPECT_EQ(csv.rows[staging].back(), "0");
}

}  // namespace
}  // namespace aeroloads::testing
