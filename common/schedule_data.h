// The schedule data set that every playback instance of this system uses: one time vector,
// `scheduleTimes` (518 points from 0.0 to 187.48999999999998), and two value vectors, the vehicle
// configuration (played back by holdPlayback) and the moment reference point in metres (played
// back by linearPlayback).
//
// Each is stored as one playback run, the 518 times immediately followed by the 518 values, as
// bindTimeTable expects. The data come from common/data/configurationByTime.csv and
// referencePointByTime.csv (made by tools/schedule/generate_schedule.py), embedded at build time
// into schedule_tables.h; the runs are joined here at compile time, so there is one source for
// every block and no copy by hand.
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <utility>

#include "block_description.h"
#include "playback.h"
#include "schedule_tables.h"

namespace schedule_detail {

template <const double* Times, const double* Values, class Indices>
struct PlaybackRun;

/// The times, then the values, as one array of 2 * 518 reals.
template <const double* Times, const double* Values, std::size_t... I>
struct PlaybackRun<Times, Values, std::index_sequence<I...>> {
  static constexpr double data[2 * sizeof...(I)] = {Times[I]..., Values[I]...};
};

template <const double* Times, const double* Values>
inline constexpr const double (&joinedRun)[2 * kTimeTablePoints] =
    PlaybackRun<Times, Values, std::make_index_sequence<kTimeTablePoints>>::data;

/// Both data files carry the schedule times; they must be the same to the bit.
constexpr bool sameScheduleTimes() {
  for (int i = 0; i < kTimeTablePoints; ++i) {
    if (configurationByTime_time[i] != referencePointByTime_time[i]) return false;
  }
  return true;
}

constexpr int countConfigurationChanges() {
  int n = 0;
  for (int i = 1; i < kTimeTablePoints; ++i)
    n += configurationByTime[i] != configurationByTime[i - 1];
  return n;
}

template <int N>
constexpr std::array<BlockEventTime, N> configurationChanges() {
  std::array<BlockEventTime, N> events{};
  int n = 0;
  for (int i = 1; i < kTimeTablePoints; ++i) {
    if (configurationByTime[i] != configurationByTime[i - 1]) {
      const double v = configurationByTime[i];
      events[n++] = {configurationByTime_time[i], "configuration change",
                     v == 1.0   ? 79
                     : v == 2.0 ? 35
                                : 13};
    }
  }
  return events;
}

}  // namespace schedule_detail

static_assert(std::size(configurationByTime) == kTimeTablePoints &&
                  std::size(referencePointByTime) == kTimeTablePoints,
              "every schedule has one value per schedule time");
static_assert(schedule_detail::sameScheduleTimes(), "both schedules are over the same times");

/// scheduleTimes then configurationSchedule.
inline constexpr const double (&configurationPlayback)[2 * kTimeTablePoints] =
    schedule_detail::joinedRun<configurationByTime_time, configurationByTime>;
/// scheduleTimes then referencePointSchedule.
inline constexpr const double (&referencePointPlayback)[2 * kTimeTablePoints] =
    schedule_detail::joinedRun<configurationByTime_time, referencePointByTime>;

inline constexpr const double* scheduleTimes = configurationPlayback;
inline constexpr const double* configurationSchedule = configurationPlayback + kTimeTablePoints;
inline constexpr const double* referencePointSchedule = referencePointPlayback + kTimeTablePoints;

/// The schedule times at which the configuration steps (69.22 s and 133.77999999999997 s as
/// stored), found in the data; a block that plays the configuration declares them as its events.
inline constexpr auto configurationChangeEvents =
    schedule_detail::configurationChanges<schedule_detail::countConfigurationChanges()>();
