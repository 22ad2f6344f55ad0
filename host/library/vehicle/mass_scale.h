// The vehicle's mass scale: one factor on every station's mass (propellant included), which a
// campaign disperses. massProperties and inertiaRelief each take it as their parameter
// `massScale`; a scenario (or a campaign's parameter, naming both targets) gives both the same
// value, so that the rigid body flies the masses the inertia relief takes off the loads.
#pragma once

#include <cmath>

#include "library_parameters.h"

namespace aeroloads::vehicle {

inline LibraryParameter massScaleParameter() {
  return {"massScale", "1",
          "factor on every station's mass: mass and inertias scale, the centre of mass stays "
          "(give massProperties and inertiaRelief the same)",
          "1"};
}

/// The parameter `massScale`: a finite number greater than 0.
inline double massScaleOf(const LibraryParameters& p) {
  const double scale = p.number("massScale");
  if (!(std::isfinite(scale) && scale > 0.0)) {
    p.fail("massScale", "expected a finite factor greater than 0");
  }
  return scale;
}

}  // namespace aeroloads::vehicle
