// Inertia relief: the net loads (applied less inertial) of a rigid vehicle add up to no force
// and no moment, whatever the applied loads and the mass scale; loads in proportion to the station
// masses (a uniform field, as gravity is) leave nothing to carry; and with no lateral load at all
// every station's inertial load is zero.
#include <gtest/gtest.h>

#include <cmath>

#include "inertia_relief.h"
#include "library_parameters.h"
#include "vehicle_stations.h"

namespace aeroloads {
namespace {

using vehicle::kStations;

struct Relief {
  std::unique_ptr<LibraryBlock> block = makeLibraryBlock("inertiaRelief", nullptr, "test");
  int output(const char* name) const {
    const auto& ports = block->outputPorts();
    for (size_t p = 0; p < ports.size(); ++p) {
      if (std::string(ports[p].description.name) == name) return static_cast<int>(p);
    }
    ADD_FAILURE() << "no output " << name;
    return 0;
  }
  void set(int port, const std::vector<double>& values) {
    std::copy(values.begin(), values.end(), block->input(port).begin());
  }
  std::span<const double> get(const char* name) const { return block->output(output(name)); }
};

// Net load of each station: applied less relief; and its force and moment about the nose.
struct Balance {
  double force = 0.0, moment = 0.0, scale = 0.0;
};
Balance netBalance(std::span<const double> applied, std::span<const double> relief, int n) {
  Balance b;
  const auto x = vehicle::stationCoordinates();
  for (int j = 0; j < n; ++j) {
    const double net = applied[j] - relief[j];
    b.force += net;
    b.moment += net * x[j];
    b.scale += std::abs(applied[j]) + std::abs(applied[j] * x[j]);
  }
  return b;
}

TEST(InertiaRelief, NetLoadsAddUpToNoForceAndNoMomentInEveryConfiguration) {
  for (const auto& [t, scale] :
       {std::pair{10.0, 1.0}, std::pair{100.0, 1.0}, std::pair{150.0, 1.0}, std::pair{10.0, 0.97},
        std::pair{100.0, 1.5}, std::pair{150.0, 1.02}}) {
    SCOPED_TRACE("t = " + std::to_string(t) + ", massScale " + std::to_string(scale));
    Relief r;
    r.block = makeLibraryBlock("inertiaRelief", {{"massScale", scale}}, "test");
    const int n = vehicle::configurationAt(t).stations;
    std::vector<double> normal(kStations), side(kStations);
    for (int j = 0; j < n; ++j) {
      normal[j] = 1000.0 * std::sin(0.3 * j) + 200.0;  // any load pattern
      side[j] = -500.0 * std::cos(0.17 * j);
    }
    r.set(0, normal);
    r.set(1, side);
    r.set(2, {3000.0});   // engine force along z at the aft station
    r.set(3, {-1200.0});  // and along y
    r.block->outputs(t, true);
    // The engine's force is part of the applied loads, at the aft station.
    std::vector<double> appliedNormal = normal, appliedSide = side;
    appliedNormal[n - 1] += 3000.0;
    appliedSide[n - 1] += -1200.0;
    for (auto [applied, inertial] : {std::pair{&appliedNormal, "normalInertialLoad"},
                                     std::pair{&appliedSide, "sideInertialLoad"}}) {
      const Balance b = netBalance(*applied, r.get(inertial), n);
      EXPECT_LT(std::abs(b.force), 1e-12 * b.scale) << inertial;
      EXPECT_LT(std::abs(b.moment), 1e-12 * b.scale) << inertial;
    }
    // The relief is the inertial load less the engine's force at the aft station.
    EXPECT_EQ(r.get("normalRelief")[n - 1], r.get("normalInertialLoad")[n - 1] - 3000.0);
    for (int j = n; j < kStations; ++j) EXPECT_EQ(r.get("normalInertialLoad")[j], 0.0);
  }
}

TEST(InertiaRelief, LoadsInProportionToTheMassesAccelerateTheVehicleWithoutStraining) {
  Relief r;
  const double t = 40.0;
  const auto masses = vehicle::stationMasses(t);
  std::vector<double> normal(kStations);
  for (int j = 0; j < kStations; ++j) normal[j] = 9.80665 * masses[j];
  r.set(0, normal);
  r.block->outputs(t, true);
  EXPECT_NEAR(r.get("normalAcceleration")[0], 9.80665, 1e-12);
  EXPECT_NEAR(r.get("pitchPlaneAngularAcceleration")[0], 0.0, 1e-12);
  for (int j = 0; j < kStations; ++j) {
    EXPECT_NEAR(r.get("normalRelief")[j], normal[j], 1e-9 * normal[j] + 1e-12) << j;
  }
}

TEST(InertiaRelief, ThrustAlongTheAxisAloneLeavesEveryStationUnloaded) {
  Relief r;  // no lateral load, no lateral engine force
  r.block->outputs(20.0, true);
  for (const char* name : {"normalInertialLoad", "sideInertialLoad", "normalRelief"}) {
    for (double v : r.get(name)) EXPECT_EQ(v, 0.0) << name;
  }
  EXPECT_NEAR(r.get("mass")[0], 16000.0 - 8000.0 * 20.0 / 69.22, 1e-9);
}

}  // namespace
}  // namespace aeroloads
