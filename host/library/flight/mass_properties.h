// massProperties: mass, centre of mass and moments of inertia of the active configuration over
// the flight, and their rates, from the vehicle's station masses.
#pragma once

#include <memory>

#include "library_parameters.h"

namespace aeroloads::flight {

/// The final stage's burnout: the first time at which its propellant is gone (s), after which
/// the mass holds and every rate is zero.
double finalBurnout();

}  // namespace aeroloads::flight

namespace aeroloads {

/// No inputs. Parameter `massScale` (default 1): the factor on every station's mass, as
/// inertiaRelief takes it; mass, inertias and their rates scale, the centre of mass and its rate
/// do not. Outputs: 0 `mass` (kg), 1 `centreOfMass` (m from the nose),
/// 2 `pitchInertia` (kg m2, about the centre of mass; the yaw inertia alike), 3 `rollInertia`
/// (kg m2), 4 `massRate` (kg/s), 5 `centreOfMassRate` (m/s), 6 `pitchInertiaRate` (kg m2/s),
/// 7 `rollInertiaRate` (kg m2/s).
std::unique_ptr<LibraryBlock> makeMassProperties(const LibraryParameters&);

}  // namespace aeroloads
