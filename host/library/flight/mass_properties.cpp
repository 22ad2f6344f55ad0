// massProperties: the rigid vehicle's mass properties in the active configuration, from the
// station masses m_j at the station centres x_j (m from the nose, along body x aft):
//     m = sum m_j,   x_cg = (sum m_j x_j) / m,
//     I_pitch = sum m_j (x_j - x_cg)²             (the station masses as points on the axis;
//                                                  the yaw inertia is the same by symmetry)
//     I_roll = sum m_j r_j²                       (each station's mass as a thin ring at the
//                                                  skin of its stage: r_j half the reference
//                                                  diameter of the configuration its stage
//                                                  leads, 0.73 m for the booster's and the
//                                                  second stage's stations, 0.429 m for the
//                                                  final stage's)
// The pitch inertia is the one inertiaRelief uses, summed in the same order. The thin ring puts
// the propellant at the skin too, so the roll inertia is an upper bound; the loads depend on it
// only through the roll rate.
//
// Rates. Within a burn each station's mass is linear in time (its propellant depletes linearly
// from ignition to burnout), so its rate m_j' is minus its propellant load over the burn time
// (vehicle::stationMassRates); after the final burnout (and before lift-off) nothing burns and
// every rate is 0. From the m_j':
//     m' = sum m_j',   x_cg' = (sum m_j' x_j - x_cg m') / m,
//     I_pitch' = sum m_j' (x_j - x_cg)²           (the x_cg' term drops: sum m_j (x_j - x_cg) = 0)
//     I_roll' = sum m_j' r_j²
//
// The values step at the configuration changes (69.22 s and 133.78 s: stages drop away) and the
// rates at the final burnout (187.49 s); the block declares all three as event times.
#include "mass_properties.h"

#include <array>
#include <cmath>

#include "mass_scale.h"
#include "vehicle_ports.h"

namespace aeroloads::flight {

double finalBurnout() { return vehicle::burnOf(vehicle::configuration(3)).burnout; }

}  // namespace aeroloads::flight

namespace aeroloads {

namespace {

using vehicle::kStations;

using vehicle::scalarPort;

/// r_j: half the reference diameter of the configuration led by station j's stage.
std::array<double, kStations> stationRadii() {
  std::array<double, kStations> radii{};
  for (int j = 0; j < kStations; ++j) {
    int number = 1;
    if (j < vehicle::configuration(3).stations) {
      number = 3;
    } else if (j < vehicle::configuration(2).stations) {
      number = 2;
    }
    radii[j] = vehicle::configuration(number).referenceDiameter / 2.0;
  }
  return radii;
}

enum Output {
  kMass,
  kCentreOfMass,
  kPitchInertia,
  kRollInertia,
  kMassRate,
  kCentreOfMassRate,
  kPitchInertiaRate,
  kRollInertiaRate,
};

class MassProperties final : public LibraryBlock {
 public:
  explicit MassProperties(double massScale)
      : LibraryBlock(
            "massProperties", {},
            {scalarPort("mass", "kg", "mass of the active configuration"),
             scalarPort("centreOfMass", "m", "centre of mass, metres from the nose"),
             scalarPort("pitchInertia", "kg m2",
                        "pitch (and yaw) moment of inertia about the centre of mass"),
             scalarPort("rollInertia", "kg m2", "roll moment of inertia about the vehicle's axis"),
             scalarPort("massRate", "kg/s", "rate of change of the mass (negative while burning)"),
             scalarPort("centreOfMassRate", "m/s", "rate at which the centre of mass moves aft"),
             scalarPort("pitchInertiaRate", "kg m2/s", "rate of change of the pitch inertia"),
             scalarPort("rollInertiaRate", "kg m2/s", "rate of change of the roll inertia")}),
        radii_(stationRadii()),
        massScale_(massScale) {
    for (double t : vehicle::configurationChanges()) {
      addEventTime(t, "configuration change", vehicle::configurationAt(t).stations);
    }
    addEventTime(flight::finalBurnout(), "final stage burnout", 0);
  }

  void outputs(double t, bool) override {
    const vehicle::MassDistribution body = vehicle::massDistribution(t);
    const int n = body.configuration->stations;
    const auto rates = vehicle::stationMassRates(t);
    const std::span<const double> x = vehicle::stationCoordinates();

    double massRate = 0.0, firstRate = 0.0, roll = 0.0, pitchRate = 0.0, rollRate = 0.0;
    for (int j = 0; j < n; ++j) {
      const double arm = x[j] - body.centre;
      massRate += rates[j];
      firstRate += rates[j] * x[j];
      roll += body.masses[j] * radii_[j] * radii_[j];
      pitchRate += rates[j] * arm * arm;
      rollRate += rates[j] * radii_[j] * radii_[j];
    }
    const double mass = body.mass, centre = body.centre, pitch = body.lateralInertia;
    // The sums of the unscaled masses, then the scale: the mass and the pitch inertia are the
    // doubles inertiaRelief has (vehicle::massDistribution), the centre's rate is unchanged.
    const double s = massScale_;
    out(kMass)[0] = s * mass;
    out(kCentreOfMass)[0] = centre;
    out(kPitchInertia)[0] = s * pitch;
    out(kRollInertia)[0] = s * roll;
    out(kMassRate)[0] = s * massRate;
    out(kCentreOfMassRate)[0] = (firstRate - centre * massRate) / mass;
    out(kPitchInertiaRate)[0] = s * pitchRate;
    out(kRollInertiaRate)[0] = s * rollRate;
  }

 private:
  std::array<double, kStations> radii_;
  double massScale_;
};

}  // namespace

std::unique_ptr<LibraryBlock> makeMassProperties(const LibraryParameters& p) {
  return std::make_unique<MassProperties>(vehicle::massScaleOf(p));
}

}  // namespace aeroloads
