// The illustrative vehicle as the host's library blocks see it: its three configurations (which
// body stations each keeps, reference diameter and length), the configuration at a time, each
// station's width, and the mass of each station as the stages burn.
//
// The configuration is played back from the same schedule data the plug-ins carry (hold: the
// value of the last schedule time at or before t; 0.0 before the first time, which means
// configuration 3, as in the blocks), so a library block changes configuration at exactly the
// double at which the plug-ins do.
#pragma once

#include <array>
#include <span>
#include <vector>

namespace aeroloads::vehicle {

constexpr int kStations = 79;

struct Configuration {
  int number;                // 1, 2, 3
  int stations;              // the leading body stations it keeps: 79, 35, 13
  double referenceDiameter;  // m
  double referenceLength;    // m: where its last station ends, measured from the nose
};

/// Configuration 1, 2 or 3.
const Configuration& configuration(int number);
/// The configuration at simulation time t (seconds).
const Configuration& configurationAt(double t);
/// The times at which the configuration changes, as the schedule stores them (69.22 s and
/// 133.77999999999997 s).
std::span<const double> configurationChanges();

/// Station centres, metres from the nose (the plug-ins' station coordinates).
std::span<const double> stationCoordinates();

/// Width of each station of `c`: station j spans from the midpoint with station j - 1 (the nose
/// for the first) to the midpoint with station j + 1 (the configuration's reference length for
/// its last); 0.0 beyond its stations. The widths add up to the reference length.
std::array<double, kStations> stationWidths(const Configuration& c);

/// The mass of each station at time t (kg; 0.0 beyond the active stations): its dry mass, plus
/// its propellant where its stage has not burnt it yet. The burning stage's propellant depletes
/// linearly from its ignition (the configuration change that exposes it; 0 s for the booster)
/// to its burnout (the next change; the schedule's last time for the final stage).
std::array<double, kStations> stationMasses(double t);

/// When the stage that configuration `c` burns ignites and burns out (s): from the configuration
/// change that exposes it (0 s for the booster) to the next (the schedule's last time for the
/// final stage).
struct Burn {
  double ignition;
  double burnout;
};
Burn burnOf(const Configuration& c);

/// The station masses at time t, each times `scale` (a campaign's dispersion of the vehicle's
/// mass), and their sums: mass, centre of mass (m from the nose) and the pitch (and yaw) moment
/// of inertia of the station masses, as points on the axis, about it. The sums are formed from
/// the unscaled masses and then scaled, so that the mass and the inertia are exactly `scale`
/// times those at scale 1 and the centre of mass is the same double.
struct MassDistribution {
  const Configuration* configuration;
  std::array<double, kStations> masses;
  double mass;
  double centre;
  double lateralInertia;
};
MassDistribution massDistribution(double t, double scale = 1.0);

/// The burning stage's propellant left at time t, as a fraction of its load: 1 at ignition,
/// 0 at burnout, held outside.
double propellantLeft(double t);

/// The rate of change of each station's mass at time t (kg/s): minus its propellant load over
/// its stage's burn time while that stage burns (ignition <= t < burnout), else 0.0.
std::array<double, kStations> stationMassRates(double t);

}  // namespace aeroloads::vehicle
