// inertiaRelief: the loads that the vehicle's own inertia takes off the applied loads at each body
// station. A loads engineer sizes the structure by the net load, the applied load less the
// station's mass times its acceleration; this block gives that acceleration and those inertial
// loads for a rigid vehicle in each lateral plane.
//
// The acceleration is the one the applied lateral loads give the rigid vehicle: the station loads
// and the engine's lateral force (at the aft station of the active configuration) over the mass,
// and their moment about the centre of mass over the pitch (yaw) inertia of the station masses:
//     a_cg = (sum_j F_j + F_engine) / m
//     angular = (sum_j F_j (x_j - x_cg) + F_engine (x_aft - x_cg)) / I,  I = sum_j m_j (x_j -
//     x_cg)^2 inertial_j = m_j (a_cg + angular (x_j - x_cg))
// so the net loads (applied less inertial) add up to zero force and zero moment: the shear and the
// bending close at the tail, as for a vehicle in free flight. Gravity acts on every station mass
// alike and takes nothing off; rate terms (centripetal) are left out (the body rates of an ascent
// are small).
#pragma once

#include <memory>

#include "library_parameters.h"

namespace aeroloads {

/// Parameter `massScale` (default 1): the factor on every station's mass, as massProperties takes
/// it. Inputs: 0 `normalLoad`, 1 `sideLoad` (79, N: applied station loads along body z and y);
/// 2 `engineNormalForce`, 3 `engineSideForce` (1, N). Outputs: 0 `normalInertialLoad`,
/// 1 `sideInertialLoad` (79, N: m_j times the station's acceleration); 2 `normalRelief`,
/// 3 `sideRelief` (79, N: the inertial load less the engine's force at the aft station: what the
/// net load subtracts from the aerodynamic one); 4 `mass` (kg); 5 `centreOfMass` (m from the
/// nose); 6 `lateralInertia` (kg m2, about the centre of mass); 7 `normalAcceleration`,
/// 8 `sideAcceleration` (m/s2, at the centre of mass); 9 `pitchPlaneAngularAcceleration`,
/// 10 `yawPlaneAngularAcceleration` (rad/s2: the lateral acceleration grows by it per metre aft of
/// the centre of mass);
/// 11 `stationMass` (79, kg).
std::unique_ptr<LibraryBlock> makeInertiaRelief(const LibraryParameters&);

}  // namespace aeroloads
