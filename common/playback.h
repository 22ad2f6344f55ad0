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

namespace playback_detail {
/// Walks the remembered interval i to the one holding t, downward while t < T[i], otherwise
/// upward while T[i+1] <= t. Reached only with T[0] <= t < T[517], so the walk stays in 0..516.
inline int32_t walkToInterval(const double* T, int32_t i, double t) {
  if (t < T[i]) {
    while (t < T[i]) --i;
  } else {
    while (T[i + 1] <= t) ++i;
  }
  return i;
}
}  // namespace playback_detail

/// The value of the current interval: 0.0 before the first time, the last value from the last
/// time on; in between the remembered interval is walked to the one holding t.
inline double holdPlayback(const TimeTable* table, int32_t& previousIndex, double t) {
  const double* T = table->timePoints;
  const double* V = table->valuePoints;
  constexpr int32_t last = kTimeTablePoints - 1;
  if (t < T[0]) return 0.0;
  if (t >= T[last]) return V[last];
  const int32_t i = playback_detail::walkToInterval(T, previousIndex, t);
  previousIndex = i;
  return V[i];
}

/// What holdPlayback of an instance bound to the same time and value vectors as `leader` does,
/// when `leader` has just been played back at the same time t and now remembers `leaderIndex`:
/// between the first and the last time the walk ends at the one interval that holds t, wherever it
/// starts, so the instance is left remembering the leader's interval, and it gives the leader's
/// value; outside that span it remembers nothing new. Returns whether that is so; an instance bound
/// to other vectors, and a NaN time (whose walk stays where it starts), are left untouched and must
/// be played back on their own (false).
inline bool followsLeader(const TimeTable* table, int32_t& previousIndex, double t,
                          const TimeTable* leader, int32_t leaderIndex) {
  if (table->timePoints != leader->timePoints || table->valuePoints != leader->valuePoints ||
      t != t) {
    return false;
  }
  const double* T = table->timePoints;
  if (t >= T[0] && t < T[kTimeTablePoints - 1]) previousIndex = leaderIndex;
  return true;
}

/// holdPlayback of an instance beside `leader` (see followsLeader): the leader's value without a
/// walk of its own where the two share their data, its own playback otherwise.
inline double holdPlaybackBeside(const TimeTable* table, int32_t& previousIndex, double t,
                                 const TimeTable* leader, int32_t leaderIndex) {
  if (!followsLeader(table, previousIndex, t, leader, leaderIndex)) {
    return holdPlayback(table, previousIndex, t);
  }
  const double* T = table->timePoints;
  const double* V = table->valuePoints;
  constexpr int32_t last = kTimeTablePoints - 1;
  if (t < T[0]) return 0.0;
  if (t >= T[last]) return V[last];
  return V[leaderIndex];
}

/// Linear interpolation between the two bracketing points; before the first time the first
/// segment is extended, from the last time on the last value is held.
inline double linearPlayback(const TimeTable* table, int32_t& previousIndex, double t) {
  const double* T = table->timePoints;
  const double* V = table->valuePoints;
  constexpr int32_t last = kTimeTablePoints - 1;
  if (t >= T[last]) return V[last];
  const int32_t i = t <= T[0] ? 0 : playback_detail::walkToInterval(T, previousIndex, t);
  previousIndex = i;
  const double t1 = T[i];
  const double t2 = T[i + 1];
  if (t2 == t1) return t < t1 ? V[i] : V[i + 1];
  const double w = (t2 - t) / (t2 - t1);
  const double left = V[i];
  const double right = V[i + 1];
  if (right == left) return left;
  const double leftPart = w * left;
  const double rightPart = (1.0 - w) * right;
  return leftPart + rightPart;
}
