#include "hit_times.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace aeroloads {

HitTimes::HitTimes(std::vector<double> hitTimes, const std::vector<double>& blockEvents,
                   double tolerance)
    : times_(std::move(hitTimes)) {
  std::sort(times_.begin(), times_.end());
  times_.erase(std::unique(times_.begin(), times_.end()), times_.end());
  events_ = times_;
  for (double event : blockEvents) {
    // The step that takes the event along is the one onto the first hit time at or after it.
    const auto hit = std::lower_bound(times_.begin(), times_.end(), event);
    if (hit == times_.end() || !(*hit - event < tolerance)) continue;
    double& earliest = events_[static_cast<size_t>(hit - times_.begin())];
    earliest = std::min(earliest, event);
  }
}

double HitTimes::after(double t) {
  while (next_ < times_.size() && times_[next_] <= t) ++next_;
  return next_ < times_.size() ? times_[next_] : std::numeric_limits<double>::infinity();
}

}  // namespace aeroloads
