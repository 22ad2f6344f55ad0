// What both solvers share (the open-loop stepper and the integrator's loop for diagrams with
// continuous states): the sign convention of a crossing, the hit times and the rows before them,
// the rows of an output interval, and the watch on chattering signals.
#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "diagram.h"
#include "hit_times.h"
#include "host_error.h"
#include "number_text.h"
#include "scenario.h"
#include "solver.h"

namespace aeroloads::solver_parts {

/// The blocks decide their modes by 0.0 <= x, so a signal crosses where it passes between
/// negative and zero-or-positive. A NaN on either side is no crossing: nothing can be located.
inline int crossing(double before, double after) {
  if (std::isnan(before) || std::isnan(after)) return 0;
  const bool wasNonNegative = 0.0 <= before;
  const bool isNonNegative = 0.0 <= after;
  if (wasNonNegative == isNonNegative) return 0;
  return isNonNegative ? 1 : -1;
}

inline bool anyCrossing(const std::vector<double>& before, const std::vector<double>& after) {
  for (size_t k = 0; k < before.size(); ++k) {
    if (crossing(before[k], after[k]) != 0) return true;
  }
  return false;
}

/// The run's hit times, each paired with the blocks' events it stands for.
inline HitTimes hitTimesOf(const Diagram& diagram, const SolverSettings& settings) {
  std::vector<double> blockEvents;
  for (const Diagram::EventTime& e : diagram.eventTimes()) blockEvents.push_back(e.time);
  return HitTimes(settings.hitTimes, blockEvents, settings.zeroCrossingTolerance);
}

/// The multiples of the output interval, each the double nearest to k times the interval as
/// written: an interval of 0.01 gives 60.0 at k = 6000, not the 60.00000000000001 that repeated
/// addition or k * 0.01 can give. The interval's shortest decimal p * 10^-d makes the multiple
/// one correctly rounded division (k * p) / 10^d, exact while k * p stays below 2^53.
class IntervalTimes {
 public:
  IntervalTimes(double interval, double start) : interval_(interval) {
    if (!(interval > 0.0)) return;
    const std::string text = formatDecimal(interval);
    const size_t e = text.find('e');
    std::string digits = text.substr(0, e);
    int exponent = e == std::string::npos ? 0 : std::stoi(text.substr(e + 1));
    if (const size_t dot = digits.find('.'); dot != std::string::npos) {
      exponent -= static_cast<int>(digits.size() - dot - 1);
      digits.erase(dot, 1);
    }
    uint64_t p = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), p);
    for (; exponent > 0; --exponent) p *= 10;
    if (exponent >= -22 && p > 0 && p < (uint64_t{1} << 53)) {
      numerator_ = static_cast<double>(p);
      denominator_ = std::pow(10.0, -exponent);  // exact up to 10^22
    }
    k_ = static_cast<int64_t>(std::ceil(start / interval)) - 1;
    while (at(k_) < start) ++k_;
    while (k_ > 0 && at(k_ - 1) >= start) --k_;
  }

  bool enabled() const { return interval_ > 0.0; }
  double next() const { return at(k_); }
  void advance() { ++k_; }

 private:
  double at(int64_t k) const {
    const double kd = static_cast<double>(k);
    if (denominator_ > 0.0 && std::fabs(kd) * numerator_ < 9007199254740992.0) {
      return (kd * numerator_) / denominator_;
    }
    return kd * interval_;
  }

  double interval_;
  double numerator_ = 0.0;
  double denominator_ = 0.0;
  int64_t k_ = 0;
};

/// The minor rows of the step from t to hi, in time order, through minorRow(r, kind): the
/// multiples of the output interval in (t, hi) and, where the step ends at an event (a located
/// crossing, `crossed`, or a hit time), the value just before it, so that a plot or an
/// interpolation of the rows keeps the step sharp; none where the step before is itself that
/// close. A hit time that stands for a block's event just before it has the row before that
/// event: at the double before the hit time the block would already show what its event brought.
/// `hits.after(t)` was the last call on `hits`.
template <class MinorRow>
void rowsOfStep(IntervalTimes& rows, const HitTimes& hits, double t, double hi, bool crossed,
                const MinorRow& minorRow) {
  const bool hit = hits.isNext(hi);
  const double eventTime = hit && hits.eventOfNext() > t ? hits.eventOfNext() : hi;
  const double before = std::nextafter(eventTime, t);
  for (; rows.enabled() && rows.next() <= before; rows.advance()) {
    if (rows.next() > t) minorRow(rows.next(), RowKind::Interval);
  }
  if ((crossed || hit) && before > t) minorRow(before, RowKind::Before);
  // Multiples between a block's event and the hit time that stands for it.
  for (; rows.enabled() && rows.next() < hi; rows.advance()) {
    if (rows.next() > t) minorRow(rows.next(), RowKind::Interval);
  }
  if (rows.enabled() && rows.next() == hi) rows.advance();  // the major step's own row
}

/// The crossings of one signal that came each within a few tolerances of the one before: a run
/// longer than the limit is chattering, the solver making no headway past the signal.
class ChatterWatch {
 public:
  ChatterWatch(size_t signals, const SolverSettings& settings)
      : runs_(signals),
        gap_(kGapInTolerances * settings.zeroCrossingTolerance),
        limit_(settings.maxConsecutiveZeroCrossings) {}

  /// Records a crossing of signal k at t; true when its run is now longer than the limit.
  bool chatters(size_t k, double t) {
    Run& run = runs_[k];
    if (run.count == 0 || t - run.last > gap_) {
      run.count = 0;
      run.first = t;
    }
    run.last = t;
    return ++run.count > limit_;
  }
  double first(size_t k) const { return runs_[k].first; }
  long count(size_t k) const { return runs_[k].count; }

  static constexpr double kGapInTolerances = 4.0;

 private:
  struct Run {
    long count = 0;
    double first = 0.0;
    double last = 0.0;
  };
  std::vector<Run> runs_;
  double gap_;
  long limit_;
};

[[noreturn]] inline void chattering(const Diagram& diagram, const ZeroCrossingSource& z,
                                    const ChatterWatch& watch, size_t k, double t,
                                    const SolverSettings& settings) {
  throw HostError(diagram.instanceName(z.instance) + " (" + diagram.pluginName(z.instance) +
                  ") zero-crossing signal " + std::to_string(z.signal) +
                  " chatters: " + std::to_string(watch.count(k)) + " zero crossings from t = " +
                  formatDecimal(watch.first(k)) + " to " + formatDecimal(t) + " s, each within " +
                  formatDecimal(ChatterWatch::kGapInTolerances * settings.zeroCrossingTolerance) +
                  " s of the one before (more than maxConsecutiveZeroCrossings = " +
                  std::to_string(settings.maxConsecutiveZeroCrossings) + ")");
}

}  // namespace aeroloads::solver_parts
