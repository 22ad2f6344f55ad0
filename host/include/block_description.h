// What a block tells the host about itself beyond its sizes: the name, unit and meaning of every
// port, the axes of its tables and the times at which its own schedules step.
//
// A block hands these over at registration (ssSetOutputPortDescription and the others in
// simstruct.h); the descriptions live in the block's constant data for as long as the plug-in is
// loaded. They add nothing to the 38 size entries and change no registration the host counts.
#pragma once

#include <cstdint>

/// The name, unit and meaning of one port.
struct PortDescription {
  const char* name;  ///< lowerCamelCase, unique among the block's outputs (or inputs)
  /// SI symbol ("N", "N m", "Pa", "rad", "m/s"); "1" for a coefficient. For a port whose elements
  /// differ in unit (elementUnits), theirs in element order, separated by ", " ("m, rad").
  const char* unit;
  const char* meaning;  ///< one line for a person
  /// Null, or one name per element for a port whose elements mean different things.
  const char* const* elementNames;
  /// Null, or the station set whose stations the elements follow (station 0 first).
  const char* stationSet;
  /// Null, or one station coordinate per element, metres from the nose.
  const double* stationCoordinates;
  /// Null where every element is in `unit`, else one unit per element (the elements of an
  /// engine deflection pair: a length, then an angle).
  const char* const* elementUnits;
};

/// One axis of a block's tables: the range its data cover. A value outside [low, high] is
/// extrapolated (or, for a schedule's time, held) by the block, never clipped.
struct TableAxisDescription {
  const char* name;     ///< lowerCamelCase, e.g. "mach", "totalAngleOfAttack", "scheduleTime"
  const char* unit;     ///< unit of the value the block reports, e.g. "1", "deg", "s"
  const char* meaning;  ///< what the axis indexes
  double low;
  double high;
};

/// A time at which a value the block plays back from its own schedules steps; the host's solver
/// makes a major step exactly there.
struct BlockEventTime {
  double time;       ///< seconds of simulation time
  const char* what;  ///< e.g. "configuration change"
  /// From this time on, how many leading body stations the vehicle has (0: not a change of them).
  int32_t activeStations;
};

/// The host operation through which a block reports a table evaluation outside the data of an
/// axis: axis index into the block's table axes and the value looked up.
using OutOfRangeReport = void (*)(void* host, int32_t axis, double value);
