// Time-table playback: values that depend only on simulation time, played back from constant
// tables of 518 times and 518 values, each instance remembering the interval it found last.
#pragma once

#include <cstdint>

/// Number of points of every time table of this system.
inline constexpr int kTimeTablePoints = 518;

/// The pointer DWork of one playback instance (width 3, data type pointer).
struct TimeTable {
  const double* timePoints;
  const double* valuePoints;
  const void* spare;  // registered so that the work layout is as listed; never set or read
};
static_assert(sizeof(TimeTable) == 3 * sizeof(void*), "TimeTable fills a width-3 pointer DWork");

/// Binds one instance at start: the time vector and the value vector that follows it in the
/// block's constant data; the remembered interval starts at 0.
inline void bindTimeTable(TimeTable* table, int32_t& previousIndex, const double* timeVector) {
  table->timePoints = timeVector;
  table->valuePoints = timeVector + kTimeTablePoints;
  previousIndex = 0;
}

/// The value of the current interval: 0.0 before the first time, the last value from the last
/// time on; in between the remembered interval is walked to the one holding t.
double holdPlayback(const TimeTable* table, int32_t& previousIndex, double t);

/// Linear interpolation between the two bracketing points; before the first time the first
/// segment is extended, from the last time on the last value is held.
double linearPlayback(const TimeTable* table, int32_t& previousIndex, double t);
