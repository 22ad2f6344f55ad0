// The solver for a diagram with continuous states: SUNDIALS integrates the library blocks'
// states, the host makes the major and minor steps around it.
//
// Every step the integrator accepts is a major step: the blocks' major-step hooks on the
// accepted state (a quaternion renormalised), outputs, zero-crossing signals, mdlUpdate and a
// logged row. The integrator's stage evaluations, its Jacobian and its root search are minor
// steps, in which the blocks hold their modes. The plug-ins' zero-crossing signals are its root
// functions: a root located to the zero-crossing tolerance ends the step there, the major step
// flips the modes and the integrator restarts from it; so it does where a block changed its
// state, and at every hit time and block event time, which are its stop times. The rows of an
// output interval and the row just before an event come from the integrator's dense output.
#pragma once

#include <vector>

#include "diagram.h"
#include "scenario.h"
#include "solver.h"

namespace aeroloads {

/// Whether this build can integrate continuous states (the Windows build has no SUNDIALS).
bool canIntegrateStates();

/// simulate() for a diagram with states (Diagram::numStates() > 0); `minorRows` asks for the rows
/// before events and at the output interval. Throws HostError where the integrator fails (its
/// message and the time) or a signal chatters.
RunStatistics simulateWithStates(Diagram& diagram, const SolverSettings& settings, double start,
                                 double stop, bool minorRows, double outputInterval,
                                 const RowObserver& onRow, std::vector<ZeroCrossingEvent>& events);

}  // namespace aeroloads
