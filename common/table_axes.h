// The table axes the blocks declare (name, unit, range of the data), taken from the breakpoints
// and the schedule times themselves so that a range can never disagree with its table.
#pragma once

#include "aero_breakpoints.h"
#include "block_description.h"
#include "schedule_data.h"

/// Mach number, the first axis of every coefficient table.
inline constexpr TableAxisDescription machAxis = {
    "mach", "1", "Mach number of the coefficient tables", machBreakpoints[0], machBreakpoints[23]};

/// A signed flow angle in degrees over signedAngleBreakpoints (its magnitude, over
/// angleMagnitudeBreakpoints, is then inside that table's data too).
constexpr TableAxisDescription signedAngleAxis(const char* name, const char* meaning) {
  return {name, "deg", meaning, signedAngleBreakpoints[0], signedAngleBreakpoints[13]};
}

/// The total angle of attack in degrees over angleMagnitudeBreakpoints.
inline constexpr TableAxisDescription totalAngleAxis = {
    "totalAngleOfAttack", "deg", "total angle of attack of the axial-force and roll-damping tables",
    angleMagnitudeBreakpoints[0], angleMagnitudeBreakpoints[7]};

/// Simulation time against the schedule times: before the first the configuration plays back as
/// 0.0 (configuration 3) and the reference point is extrapolated; after the last both are held.
inline constexpr TableAxisDescription scheduleTimeAxis = {
    "scheduleTime", "s", "simulation time of the configuration and reference-point schedules",
    scheduleTimes[0], scheduleTimes[kTimeTablePoints - 1]};
