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
