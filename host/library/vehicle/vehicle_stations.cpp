/*
 * Answers what the vehicle looks like at a time t: its configuration, station widths, burn times
 * and station masses. The time-dependent functions start from configurationAt, which plays back
 * the schedule table; burnOf adds the limits of the burn from the change times, and propellantLeft
 * turns these into the fraction that stationMasses applies. massDistribution sums those masses.
 * The one thing kept between calls is the pair of change times, found on first use.
 */
#include "vehicle_stations.h"

#include <algorithm>

#include "schedule_tables.h"
#include "station_coordinates.h"
#include "station_mass_tables.h"

namespace aeroloads::vehicle {

namespace {

constexpr Configuration kConfigurations[] = {
    {1, 79, 1.46, 16.97},
    {2, 35, 1.46, 7.2531},
    {3, 13, 0.858, 2.8012},
};

constexpr int kSchedulePoints = sizeof(configurationByTime) / sizeof(configurationByTime[0]);

/// The schedule's times at which its value changes: configuration 2, then 3.
struct Changes {
  double times[2];
  Changes() {
    int found = 0;
    for (int i = 1; i < kSchedulePoints && found < 2; ++i) {
      // Records the time of the new value, not of the old one, which matches the lookup in
      // configurationAt. The limit on found keeps the writes within the two elements.
      if (configurationByTime[i] != configurationByTime[i - 1]) {
        times[found++] = configurationByTime_time[i];
      }
    }
  }
};

const Changes& changes() {
  // Built on the first call and kept until the program ends, so the span that configurationChanges
  // returns stays valid.
  static const Changes c;
  return c;
}

/// The stage whose structure holds station j: 3 for the final stage's stations, 2 for the second
/// stage's, 1 for the booster's.
int stageOf(int j) {
  // Smaller configurations keep the leading stations, so the tests go from the shortest to the
  // longest: j = 12 gives 3, 13 and 34 give 2, and 35 gives 1.
  if (j < kConfigurations[2].stations) return 3;
  if (j < kConfigurations[1].stations) return 2;
  return 1;
}

}  // namespace

const Configuration& configuration(int number) {
  return kConfigurations[std::clamp(number, 1, 3) - 1];
}

const Configuration& configurationAt(double t) {
  // Hold playback: 0.0 before the first time (configuration 3), the last value from the last
  // time on, else the value of the last time at or before t.
  double value = 0.0;
  // This guard ensures that upper_bound finds at least one time at or before t, so the step back
  // by one stays inside the table. A t equal to a schedule time takes that time's value.
  if (t >= configurationByTime_time[0]) {
    const double* end = configurationByTime_time + kSchedulePoints;
    const double* at = std::upper_bound(configurationByTime_time, end, t) - 1;
    value = configurationByTime[at - configurationByTime_time];
  }
  const int number = static_cast<int>(value);  // truncation, as the blocks convert it
  return configuration(number == 1 || number == 2 ? number : 3);
}

std::span<const double> configurationChanges() { return changes().times; }

std::span<const double> stationCoordinates() { return ::stationCoordinates; }

std::array<double, kStations> stationWidths(const Configuration& c) {
  std::array<double, kStations> widths{};
  double start = 0.0;
  for (int j = 0; j < c.stations; ++j) {
    const double end = j + 1 < c.stations
                           ? 0.5 * (::stationCoordinates[j] + ::stationCoordinates[j + 1])
                           : c.referenceLength;
    // Each width starts where the one before ended, so the ends cancel in the sum and leave the
    // reference length.
    widths[j] = end - start;
    start = end;
  }
  return widths;
}

Burn burnOf(const Configuration& c) {
  const double* times = changes().times;
  // Configuration 2 burns from times[0] to times[1]; configuration 3 starts at times[1] and has no
  // later change, so it ends at the last schedule time.
  return {c.number == 1 ? 0.0 : times[c.number - 2],
          c.number < 3 ? times[c.number - 1] : configurationByTime_time[kSchedulePoints - 1]};
}

double propellantLeft(double t) {
  const Burn burn = burnOf(configurationAt(t));
  // The clamp matters before the first schedule time, where configuration 3 applies although its
  // ignition is still ahead: the ratio exceeds 1 and is held at 1.
  return std::clamp((burn.burnout - t) / (burn.burnout - burn.ignition), 0.0, 1.0);
}

std::array<double, kStations> stationMassRates(double t) {
  const Configuration& c = configurationAt(t);
  const Burn burn = burnOf(c);
  std::array<double, kStations> rates{};
  if (!(t >= burn.ignition && t < burn.burnout)) return rates;
  for (int j = 0; j < c.stations; ++j) {
    if (stageOf(j) == c.number) {
      rates[j] = -stationPropellantMass[j] / (burn.burnout - burn.ignition);
    }
  }
  return rates;
}

std::array<double, kStations> stationMasses(double t) {
  const Configuration& c = configurationAt(t);
  const double left = propellantLeft(t);
  std::array<double, kStations> masses{};
  for (int j = 0; j < c.stations; ++j) {
    const int stage = stageOf(j);
    // Stages above the burning one still carry all their propellant.
    const double propellant =
        stage == c.number ? left * stationPropellantMass[j] : stationPropellantMass[j];
    masses[j] = stationDryMass[j] + propellant;
  }
  return masses;
}

MassDistribution massDistribution(double t, double scale) {
  MassDistribution d{&configurationAt(t), stationMasses(t), 0.0, 0.0, 0.0};
  const int n = d.configuration->stations;
  double first = 0.0;
  for (int j = 0; j < n; ++j) {
    d.mass += d.masses[j];
    first += d.masses[j] * ::stationCoordinates[j];
  }
  // The centre has to be complete before the second loop, which measures every arm from it.
  d.centre = first / d.mass;
  for (int j = 0; j < n; ++j) {
    const double arm = ::stationCoordinates[j] - d.centre;
    d.lateralInertia += d.masses[j] * arm * arm;
  }
  for (double& m : d.masses) m *= scale;
  d.mass *= scale;
  d.lateralInertia *= scale;
  return d;
}

}  // namespace aeroloads::vehicle
