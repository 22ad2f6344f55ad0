// wind: the wind over the launch site (a profile over altitude and a 1-cosine discrete gust) and
// the vehicle's velocity relative to the air in body axes.
#pragma once

#include <memory>

#include "library_parameters.h"

namespace aeroloads {

/// The profile flown: parameters altitudes, north and east, or the entry of "profiles" (an object
/// of named profiles, each with those three) that "profile" names. Inputs: 0 `groundVelocity` (3,
/// m/s, body axes), 1 `attitude` (3, rad: roll, pitch, yaw; or 4: the quaternion, with "attitude":
/// "quaternion"), 2 `altitude` (1, m). Outputs: 0 `wind` (3, m/s, launch-site north-east-down), 1
/// `airVelocity` (3, m/s, body axes).
std::unique_ptr<LibraryBlock> makeWind(const LibraryParameters&);

}  // namespace aeroloads
