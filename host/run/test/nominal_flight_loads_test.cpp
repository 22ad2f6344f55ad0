// The nominal flight's loads hang together, checked at every major step of the whole flight:
// the station loads add up to the lumped block's normal and side force and their moments about
// the moving reference point to its static pitch and yaw moment, and the net loads (aerodynamic
// less inertial) of the rigid vehicle close at the tail, shear and bending alike.
//
// The lumped block's moment holds rate damping, which no station load carries: the comparison
// takes its static moment from a second instance of it fed with zero body rates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "scenario_files.h"

namespace aeroloads::testing {
namespace {

using Json = nlohmann::ordered_json;

double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

Json nominalFlight() {
  std::ifstream in(std::filesystem::path(AEROLOADS_SOURCE_DIR) / "scenarios" /
                   "nominal-flight.json");
  std::stringstream text;
  text << in.rdbuf();
  return Json::parse(text.str());
}

/// The trajectory beside the test's scenario, where the scenario's relative path finds it (an
/// absolute path of the source tree is not one the Windows build's host can open).
void copyTrajectory(const ScenarioFiles& files) {
  std::filesystem::copy_file(
      std::filesystem::path(AEROLOADS_SOURCE_DIR) / "scenarios" / "nominal-flight-trajectory.csv",
      files.path("nominal-flight-trajectory.csv"));
}

/// The nominal flight with a lumped block that sees no body rates beside the real one, and only
/// what the checks read logged.
struct LoadsRun {
  ScenarioFiles files;
  ScenarioFiles::Csv csv;
  std::vector<size_t> majors;  // the rows of the major steps

  LoadsRun() {
    Json s = nominalFlight();
    copyTrajectory(files);
    Json statics = s["instances"]["aero"];
    for (int rate : {5, 6, 7}) statics["inputs"][rate] = 0.0;  // p, q, r
    s["instances"]["aeroStatic"] = statics;
    // The aerodynamic loads' own shear and bending too, for the scale of the net ones.
    s["bodyLoads"] = {"normalLoad.y0", "sideLoad.y0", "normalNetLoad.y0", "sideNetLoad.y0"};
    s["log"] = {"aero.force",
                "aeroStatic.moment",
                "loads.sideLoadTotal",
                "loads.normalLoadTotal",
                "loads.normalLoadMoment",
                "loads.sideLoadMoment",
                "normalLoad.shear",
                "normalLoad.bending",
                "sideLoad.shear",
                "sideLoad.bending",
                "normalNetLoad.shear",
                "normalNetLoad.bending",
                "sideNetLoad.shear",
                "sideNetLoad.bending"};
    s["output"] = {{"csv", true}, {"mat", false}};
    files.write("loads.json", s.dump(2));
    const ProcessResult r = files.run("loads.json");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    csv = files.readCsv("outputs.csv");
    const int kind = csv.column("row");
    for (size_t i = 0; i < csv.rows.size(); ++i) {
      if (csv.rows[i][kind] == "0") majors.push_back(i);
    }
  }

  double at(size_t row, int column) const { return number(csv.rows[row][column]); }
  /// The largest magnitude of a column over the major steps.
  double peak(int column) const {
    double p = 0.0;
    for (size_t row : majors) p = std::max(p, std::abs(at(row, column)));
    return p;
  }
};

const LoadsRun& loadsRun() {
  static const LoadsRun run;
  return run;
}

struct Agreement {
  const char* stations;  // the station quantity
  const char* lumped;    // what it must equal
  double tolerance;      // relative, wherever the lumped value exceeds 5 % of its peak
};

TEST(NominalFlightLoads, StationLoadsAddUpToTheLumpedForceAndMomentOverTheWholeFlight) {
  const LoadsRun& run = loadsRun();
  ASSERT_GT(run.majors.size(), 1800u);
  const Agreement cases[] = {
      {"loads.normalLoadTotal [N]", "aero.force.normal [N]", 0.01},
      {"loads.sideLoadTotal [N]", "aero.force.side [N]", 0.01},
      {"loads.normalLoadMoment [N m]", "aeroStatic.moment.pitch [N m]", 0.05},
      {"loads.sideLoadMoment [N m]", "aeroStatic.moment.yaw [N m]", 0.05},
  };
  for (const Agreement& c : cases) {
    SCOPED_TRACE(c.stations);
    const int stations = run.csv.column(c.stations);
    const int lumped = run.csv.column(c.lumped);
    const double floor = 0.05 * run.peak(lumped);
    ASSERT_GT(floor, 0.0);
    int compared = 0;
    double worst = 0.0, worstTime = 0.0;
    for (size_t row : run.majors) {
      const double expected = run.at(row, lumped);
      if (std::abs(expected) <= floor) continue;
      ++compared;
      const double relative = std::abs(run.at(row, stations) - expected) / std::abs(expected);
      if (relative > worst) worst = relative, worstTime = run.at(row, 0);
    }
    EXPECT_GT(compared, 500);
    EXPECT_LE(worst, c.tolerance) << "worst at t = " << worstTime << " s";
    std::cout << c.stations << " against " << c.lumped << ": worst relative difference " << worst
              << " at " << worstTime << " s over " << compared << " major steps\n";
  }
}

/// The last station active at a row: the last whose bending is a number.
int lastActive(const LoadsRun& run, size_t row, int firstColumn) {
  int last = -1;
  for (int s = 0; s < 79; ++s) {
    if (!std::isnan(run.at(row, firstColumn + s))) last = s;
  }
  return last;
}

TEST(NominalFlightLoads, NetLoadsOfTheRigidVehicleCloseAtTheTail) {
  const LoadsRun& run = loadsRun();
  for (const char* plane : {"normal", "side"}) {
    SCOPED_TRACE(plane);
    const std::string aero = std::string(plane) + "Load.";
    const std::string net = std::string(plane) + "NetLoad.";
    const int aeroShear = run.csv.column(aero + "shear[0] [N]");
    const int aeroBending = run.csv.column(aero + "bending[0] [N m]");
    const int netShear = run.csv.column(net + "shear[0] [N]");
    const int netBending = run.csv.column(net + "bending[0] [N m]");
    double shearScale = 0.0, bendingScale = 0.0, netBendingPeak = 0.0;
    for (size_t row : run.majors) {
      for (int s = 0; s < 79; ++s) {
        const double a = run.at(row, aeroShear + s), b = run.at(row, aeroBending + s);
        if (!std::isnan(a)) shearScale = std::max(shearScale, std::abs(a));
        if (!std::isnan(b)) bendingScale = std::max(bendingScale, std::abs(b));
        const double n = run.at(row, netBending + s);
        if (!std::isnan(n)) netBendingPeak = std::max(netBendingPeak, std::abs(n));
      }
    }
    ASSERT_GT(shearScale, 1e3);
    // Inertia relief takes part of the load off, it does not make it vanish.
    EXPECT_GT(netBendingPeak, 0.05 * bendingScale);
    for (size_t row : run.majors) {
      const int last = lastActive(run, row, netShear);
      ASSERT_GE(last, 12) << "t = " << run.at(row, 0);
      // The shear just aft of the last station is the total net load; the moment of all net
      // loads about the last station is its bending plus the load there times no arm.
      EXPECT_LE(std::abs(run.at(row, netShear + last)), 1e-9 * shearScale) << run.at(row, 0);
      EXPECT_LE(std::abs(run.at(row, netBending + last)), 1e-9 * bendingScale) << run.at(row, 0);
    }
  }
}

// In vacuum with the nozzle straight the vehicle flies on its thrust alone, along its axis: no
// station carries a lateral load, so the net loads, their shear and their bending vanish.
TEST(NominalFlightLoads, ThrustAlongTheAxisInVacuumLeavesNoNetLoadAnywhere) {
  ScenarioFiles files;
  Json s = nominalFlight();
  copyTrajectory(files);
  s["instances"]["qbar"]["inputs"][0] = 0.0;           // no air: no dynamic pressure
  s["instances"]["engine"]["inputs"][7] = {0.0, 0.0};  // nozzle straight
  s["instances"]["engine"]["inputs"][8] = {0.0, 0.0};
  s["log"] = {"engine.forceX",       "normalNetLoad.y0",      "sideNetLoad.y0",
              "normalNetLoad.shear", "normalNetLoad.bending", "sideNetLoad.shear",
              "sideNetLoad.bending"};
  s["output"] = {{"csv", true}, {"mat", false}};
  files.write("vacuum.json", s.dump(2));
  const ProcessResult r = files.run("vacuum.json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto csv = files.readCsv("outputs.csv");
  const int thrust = csv.column("engine.forceX [N]");
  ASSERT_GT(csv.rows.size(), 1800u);
  size_t checked = 0;
  for (const auto& row : csv.rows) {
    EXPECT_GT(number(row[thrust]), 0.0);
    for (size_t c = 1; c < row.size(); ++c) {
      if (static_cast<int>(c) == thrust || csv.header[c] == "row") continue;
      const double v = number(row[c]);
      if (std::isnan(v)) continue;  // a station beyond the active configuration
      ++checked;
      ASSERT_EQ(v, 0.0) << csv.header[c] << " at t = " << row[0];
    }
  }
  EXPECT_GT(checked, 1800u * 6 * 13);
}

}  // namespace
}  // namespace aeroloads::testing
