// The hit times of a run, walked in step with the solver: sorted and deduplicated once, so that
// the next one is found by moving an index forward (a scenario may list a million), and each
// with the block's event it stands for, which the row before it must precede.
#pragma once

#include <cstddef>
#include <vector>

namespace aeroloads {

class HitTimes {
 public:
  /// `hitTimes` in any order, with repeats; `blockEvents` the blocks' own event times. A hit time
  /// stands for a block's event that lies before it by less than `tolerance`: the solver steps
  /// onto the hit time, and the event falls in the same step.
  HitTimes(std::vector<double> hitTimes, const std::vector<double>& blockEvents, double tolerance);

  /// The first hit time after t (infinity when none is left). Calls come with t not decreasing.
  double after(double t);
  /// Whether t is the hit time the last call of `after` returned.
  bool isNext(double t) const { return next_ < times_.size() && times_[next_] == t; }
  /// The earliest time the next hit time stands for: the earliest block event it stands for, or
  /// the hit time itself.
  double eventOfNext() const { return events_[next_]; }

 private:
  std::vector<double> times_;
  std::vector<double> events_;  // per hit time, the earliest time it stands for
  size_t next_ = 0;
};

}  // namespace aeroloads
