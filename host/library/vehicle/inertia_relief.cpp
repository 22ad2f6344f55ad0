/*
 * Turns applied lateral loads into the inertial loads of a rigid body, one lateral plane at a
 * time. Each call of outputs forms the mass distribution at time t once and passes it to plane for
 * the normal and then the side direction, so both planes share the same mass, centre and inertia.
 * plane writes the station vectors straight into the output ports and returns the two
 * accelerations, which outputs copies to the scalar ports. Between calls the block itself holds
 * just the mass scale.
 */
#include "inertia_relief.h"

#include <algorithm>

#include "mass_scale.h"
#include "vehicle_ports.h"

namespace aeroloads {

namespace {

using vehicle::kStations;

using vehicle::scalarPort;
using vehicle::stationPort;

// The enumerators of both enums are port numbers, so their order must follow the order of the port
// lists in the constructor; a port inserted in one place needs its enumerator in the other.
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
  explicit InertiaRelief(double massScale)
      : LibraryBlock(
            "inertiaRelief",
            {stationPort("normalLoad", "N", "applied load on each station along body z"),
             stationPort("sideLoad", "N", "applied load on each station along body y"),
             scalarPort("engineNormalForce", "N", "engine force along body z, at the aft station"),
             scalarPort("engineSideForce", "N", "engine force along body y, at the aft station")},
            {stationPort("normalInertialLoad", "N",
                         "station mass times its acceleration along body z"),
             stationPort("sideInertialLoad", "N",
                         "station mass times its acceleration along body y"),
             stationPort("normalRelief", "N",
                         "inertial load less the engine's force at the aft station, along z"),
             stationPort("sideRelief", "N",
                         "inertial load less the engine's force at the aft station, along y"),
             scalarPort("mass", "kg", "mass of the active configuration"),
             scalarPort("centreOfMass", "m", "centre of mass, metres from the nose"),
             scalarPort("lateralInertia", "kg m2",
                        "pitch (and yaw) moment of inertia of the station masses about the centre "
                        "of mass"),
             scalarPort("normalAcceleration", "m/s2",
                        "acceleration of the centre of mass along body z from the applied loads"),
             scalarPort("sideAcceleration", "m/s2",
                        "acceleration of the centre of mass along body y from the applied loads"),
             scalarPort("pitchPlaneAngularAcceleration", "rad/s2",
                        "angular acceleration in the x-z plane: the z acceleration grows by it per "
                        "metre aft of the centre of mass"),
             scalarPort("yawPlaneAngularAcceleration", "rad/s2",
                        "angular acceleration in the x-y plane: the y acceleration grows by it per "
                        "metre aft of the centre of mass"),
             stationPort("stationMass", "kg", "mass of each station, propellant included")}),
        massScale_(massScale) {
    for (double t : vehicle::configurationChanges()) {
      addEventTime(t, "configuration change", vehicle::configurationAt(t).stations);
    }
  }

  void outputs(double t, bool) override {
    const vehicle::MassDistribution body = vehicle::massDistribution(t, massScale_);
    const Plane normal =
        plane(body, kNormalLoad, in(kEngineNormal), out(kNormalInertial), out(kNormalRelief));
    const Plane side =
        plane(body, kSideLoad, in(kEngineSide), out(kSideInertial), out(kSideRelief));
    std::copy(body.masses.begin(), body.masses.end(), out(kStationMass).begin());
    out(kMass)[0] = body.mass;
    out(kCentreOfMass)[0] = body.centre;
    out(kInertia)[0] = body.lateralInertia;
    out(kNormalAcceleration)[0] = normal.acceleration;
    out(kSideAcceleration)[0] = side.acceleration;
    out(kPitchAngular)[0] = normal.angular;
    out(kYawAngular)[0] = side.angular;
  }

 private:
  double massScale_;

  struct Plane {
    double acceleration;
    double angular;
  };

  /// One lateral plane: the rigid-body acceleration the loads of input `loads` and the engine
  /// force give, and each station's inertial load and relief.
  Plane plane(const vehicle::MassDistribution& body, int loads, double engine,
              std::span<double> inertial, std::span<double> relief) {
    const std::span<const double> x = vehicle::stationCoordinates();
    const int n = body.configuration->stations;
    const double centre = body.centre;
    // The aft station is the last active one, so the engine's point of action moves forward with
    // each configuration: index 78, then 34, then 12.
    const double aft = x[n - 1] - centre;
    // Both sums start from the engine's share, so the accelerations include it even though it is
    // in no station's load.
    double force = engine;
    double moment = engine * aft;
    for (int j = 0; j < n; ++j) {
      force += in(loads, j);
      moment += in(loads, j) * (x[j] - centre);
    }
    // Two stations of 1 kg at 0 m and 2 m have their centre at 1 m and an inertia of 2 kg m2. A
    // load of 4 N on the first gives force 4 and moment -4, so acceleration 2 and angular -2; the
    // inertial loads are then 4 N and 0 N, which balance the applied ones.
    const Plane p{force / body.mass, moment / body.lateralInertia};
    // Covers inactive stations too, so that both output vectors hold 0.0 there after a
    // configuration change.
    for (int j = 0; j < kStations; ++j) {
      inertial[j] = j < n ? body.masses[j] * (p.acceleration + p.angular * (x[j] - centre)) : 0.0;
      relief[j] = inertial[j];
    }
    // Must follow the loop, which sets relief to the inertial load. Subtracting the engine here
    // makes aerodynamic load minus relief equal to aerodynamic plus engine minus inertial, so the
    // engine force enters the net load once.
    relief[n - 1] -= engine;
    return p;
  }
};

}  // namespace

std::unique_ptr<LibraryBlock> makeInertiaRelief(const LibraryParameters& p) {
  return std::make_unique<InertiaRelief>(vehicle::massScaleOf(p));
}

}  // namespace aeroloads
