// atmosphere: the 1976 standard atmosphere from -5 km to 86 km geometric altitude, the air a
// diagram's aerodynamic blocks need (density, pressure, temperature, speed of sound).
#pragma once

#include <memory>

#include "library_parameters.h"

namespace aeroloads::flight {

/// The standard's values at one altitude.
struct AirState {
  double density;       // kg/m3
  double pressure;      // Pa
  double temperature;   // K, molecular-scale (the kinetic temperature below 80 km)
  double speedOfSound;  // m/s
};

/// The lowest and highest geometric altitude the standard's seven layers cover (m).
constexpr double kLowestAltitude = -5000.0;
constexpr double kHighestAltitude = 86000.0;

/// The air at geometric altitude `altitude` (m above sea level). Throws HostError naming the
/// altitude for one outside [kLowestAltitude, kHighestAltitude] or not a number: the standard
/// says nothing there, and a made-up extrapolation would pass for its values.
/// Above 86 km: refuse the altitude (the default), or go on isothermally at 86 km's temperature.
enum class Above { refuse, isothermal };

AirState standardAtmosphere(double altitude, Above above = Above::refuse);

}  // namespace aeroloads::flight

namespace aeroloads {

/// Input: 0 `altitude` (1, m, geometric). Outputs: 0 `density` (kg/m3), 1 `pressure` (Pa),
/// 2 `temperature` (K), 3 `speedOfSound` (m/s). No parameters.
std::unique_ptr<LibraryBlock> makeAtmosphere(const LibraryParameters&);

}  // namespace aeroloads
