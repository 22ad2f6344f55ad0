#include "inertia_relief.h"

#include <algorithm>

#include "vehicle_stations.h"

namespace aeroloads {

namespace {

using vehicle::kStations;

PortDescription stationPort(const char* name, const char* unit, const char* meaning) {
  PortDescription d{};
  d.name = name;
  d.unit = unit;
  d.meaning = meaning;
  d.stationSet = "bodyStations";
  d.stationCoordinates = vehicle::stationCoordinates().data();
  return d;
}

LibraryPort scalar(const char* name, const char* unit, const char* meaning) {
  PortDescription d{};
  d.name = name;
  d.unit = unit;
  d.meaning = meaning;
  return {d, 1};
}

enum Input { kNormalLoad, kSideLoad, kEngineNormal, kEngineSide };
enum Output {
  kNormalInertial,
  kSideInertial,
  kNormalRelief,
  kSideRelief,
  kMass,
  kCentreOfMass,
  kInertia,
  kNormalAcceleration,
  kSideAcceleration,
  kPitchAngular,
  kYawAngular,
  kStationMass,
};

class InertiaRelief final : public LibraryBlock {
 public:
  InertiaRelief()
      : LibraryBlock(
            "inertiaRelief",
            {{stationPort("normalLoad", "N", "applied load on each station along body z"),
              kStations},
             {stationPort("sideLoad", "N", "applied load on each station along body y"), kStations},
             scalar("engineNormalForce", "N", "engine force along body z, at the aft station"),
             scalar("engineSideForce", "N", "engine force along body y, at the aft station")},
            {{stationPort("normalInertialLoad", "N",
                          "station mass times its acceleration along body z"),
              kStations},
             {stationPort("sideInertialLoad", "N",
                          "station mass times its acceleration along body y"),
              kStations},
             {stationPort("normalRelief", "N",
                          "inertial load less the engine's force at the aft station, along z"),
              kStations},
             {stationPort("sideRelief", "N",
                          "inertial load less the engine's force at the aft station, along y"),
              kStations},
             scalar("mass", "kg", "mass of the active configuration"),
             scalar("centreOfMass", "m", "centre of mass, metres from the nose"),
             scalar("lateralInertia", "kg m2",
                    "pitch (and yaw) moment of inertia of the station masses about the centre "
                    "of mass"),
             scalar("normalAcceleration", "m/s2",
                    "acceleration of the centre of mass along body z from the applied loads"),
             scalar("sideAcceleration", "m/s2",
                    "acceleration of the centre of mass along body y from the applied loads"),
             scalar("pitchPlaneAngularAcceleration", "rad/s2",
                    "angular acceleration in the x-z plane: the z acceleration grows by it per "
                    "metre aft of the centre of mass"),
             scalar("yawPlaneAngularAcceleration", "rad/s2",
                    "angular acceleration in the x-y plane: the y acceleration grows by it per "
                    "metre aft of the centre of mass"),
             {stationPort("stationMass", "kg", "mass of each station, propellant included"),
              kStations}}) {
    for (double t : vehicle::configurationChanges()) {
      addEventTime(t, "configuration change", vehicle::configurationAt(t).stations);
    }
  }

  void outputs(double t, bool) override {
    const vehicle::Configuration& c = vehicle::configurationAt(t);
    const int n = c.stations;
    const auto masses = vehicle::stationMasses(t);
    const std::span<const double> x = vehicle::stationCoordinates();

    double mass = 0.0;
    double first = 0.0;
    for (int j = 0; j < n; ++j) {
      mass += masses[j];
      first += masses[j] * x[j];
    }
    const double centre = first / mass;
    double inertia = 0.0;
    for (int j = 0; j < n; ++j) inertia += masses[j] * (x[j] - centre) * (x[j] - centre);

    const Body body{n, masses, mass, centre, inertia};
    const Plane normal =
        plane(body, kNormalLoad, in(kEngineNormal), out(kNormalInertial), out(kNormalRelief));
    const Plane side =
        plane(body, kSideLoad, in(kEngineSide), out(kSideInertial), out(kSideRelief));
    std::copy(masses.begin(), masses.end(), out(kStationMass).begin());
    out(kMass)[0] = mass;
    out(kCentreOfMass)[0] = centre;
    out(kInertia)[0] = inertia;
    out(kNormalAcceleration)[0] = normal.acceleration;
    out(kSideAcceleration)[0] = side.acceleration;
    out(kPitchAngular)[0] = normal.angular;
    out(kYawAngular)[0] = side.angular;
  }

 private:
  /// The station masses of the active configuration and what follows from them.
  struct Body {
    int stations;
    const std::array<double, kStations>& masses;
    double mass;
    double centre;   // m from the nose
    double inertia;  // kg m2 about the centre
  };
  struct Plane {
    double acceleration;
    double angular;
  };

  /// One lateral plane: the rigid-body acceleration the loads of input `loads` and the engine
  /// force give, and each station's inertial load and relief.
  Plane plane(const Body& body, int loads, double engine, std::span<double> inertial,
              std::span<double> relief) {
    const std::span<const double> x = vehicle::stationCoordinates();
    const int n = body.stations;
    const double centre = body.centre;
    const double aft = x[n - 1] - centre;
    double force = engine;
    double moment = engine * aft;
    for (int j = 0; j < n; ++j) {
      force += in(loads, j);
      moment += in(loads, j) * (x[j] - centre);
    }
    const Plane p{force / body.mass, moment / body.inertia};
    for (int j = 0; j < kStations; ++j) {
      inertial[j] = j < n ? body.masses[j] * (p.acceleration + p.angular * (x[j] - centre)) : 0.0;
      relief[j] = inertial[j];
    }
    relief[n - 1] -= engine;
    return p;
  }
};

}  // namespace

std::unique_ptr<LibraryBlock> makeInertiaRelief(const LibraryParameters&) {
  return std::make_unique<InertiaRelief>();
}

}  // namespace aeroloads
