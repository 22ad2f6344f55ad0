#include "solver.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "host_error.h"
#include "number_text.h"

namespace aeroloads {

namespace {

/// The blocks decide their modes by 0.0 <= x, so a signal crosses where it passes between
/// negative and zero-or-positive. A NaN on either side is no crossing: nothing can be located.
int crossing(double before, double after) {
  if (std::isnan(before) || std::isnan(after)) return 0;
  const bool wasNonNegative = 0.0 <= before;
  const bool isNonNegative = 0.0 <= after;
  if (wasNonNegative == isNonNegative) return 0;
  return isNonNegative ? 1 : -1;
}

bool anyCrossing(const std::vector<double>& before, const std::vector<double>& after) {
  for (size_t k = 0; k < before.size(); ++k) {
    if (crossing(before[k], after[k]) != 0) return true;
  }
  return false;
}

/// The end of the next step: the maximum step on, but not past the stop time or a hit time.
double nextStepEnd(double t, double stop, const SolverSettings& settings) {
  double end = std::min(t + settings.maxStep, stop);
  for (double hit : settings.hitTimes) {
    if (hit > t && hit < end) end = hit;
  }
  // A step that would leave a sliver shorter than the tolerance before the stop takes it along.
  if (stop - end < settings.zeroCrossingTolerance) end = stop;
  return end;
}

bool isHitTime(double t, const SolverSettings& settings) {
  return std::find(settings.hitTimes.begin(), settings.hitTimes.end(), t) !=
         settings.hitTimes.end();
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

[[noreturn]] void chattering(const Diagram& diagram, const ZeroCrossingSource& z,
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

/// The solver loop; `minorRows` asks for the rows before events and at the output interval.
RunStatistics run(Diagram& diagram, const SolverSettings& settings, double start, double stop,
                  bool minorRows, double outputInterval, const RowObserver& onRow,
                  std::vector<ZeroCrossingEvent>& events) {
  RunStatistics stats;
  const auto& sources = diagram.zeroCrossingSources();
  std::vector<double> atMajor;  // the signals at the last major step
  std::vector<double> atEnd;    // at the end of the bracket being narrowed
  std::vector<double> atMiddle;
  ChatterWatch watch(sources.size(), settings);
  IntervalTimes rows(minorRows ? outputInterval : 0.0, start);

  /// A row from a minor step at time r: the blocks keep their modes, so nothing they decide
  /// changes, and the major step that follows evaluates everything afresh.
  const auto minorRow = [&](double r, RowKind kind) {
    diagram.evaluate(r, false);
    ++stats.minorEvaluations;
    onRow(r, kind);
  };

  double t = start;
  diagram.evaluate(t, true);
  ++stats.majorSteps;
  diagram.zeroCrossingValues(atMajor);
  onRow(t, RowKind::Major);
  if (rows.enabled() && rows.next() == t) rows.advance();

  while (t < stop) {
    double hi = nextStepEnd(t, stop, settings);
    diagram.evaluate(hi, false);
    ++stats.minorEvaluations;
    diagram.zeroCrossingValues(atEnd);

    const bool crossed = anyCrossing(atMajor, atEnd);
    if (crossed) {
      // Bisect: keep the earliest crossing of any signal in (lo, hi].
      double lo = t;
      while (hi - lo > settings.zeroCrossingTolerance) {
        const double mid = lo + (hi - lo) / 2.0;
        if (!(mid > lo && mid < hi)) break;  // no representable time between
        diagram.evaluate(mid, false);
        ++stats.minorEvaluations;
        diagram.zeroCrossingValues(atMiddle);
        if (anyCrossing(atMajor, atMiddle)) {
          hi = mid;
          atEnd.swap(atMiddle);
        } else {
          lo = mid;
        }
      }
    }

    if (minorRows) {
      for (; rows.enabled() && rows.next() < hi; rows.advance()) {
        if (rows.next() > t) minorRow(rows.next(), RowKind::Interval);
      }
      if (rows.enabled() && rows.next() == hi) rows.advance();  // the major step's own row
      // The value just before the event, so that a plot or an interpolation of the rows keeps
      // the step sharp; none where the step before is itself that close.
      if (crossed || isHitTime(hi, settings)) {
        const double before = std::nextafter(hi, t);
        if (before > t) minorRow(before, RowKind::Before);
      }
    }

    // The major step: the modes are decided afresh here, just past any located crossing.
    diagram.evaluate(hi, true);
    ++stats.majorSteps;
    for (size_t k = 0; crossed && k < sources.size(); ++k) {
      const int direction = crossing(atMajor[k], atEnd[k]);
      if (direction == 0) continue;
      const ZeroCrossingSource& z = sources[k];
      events.push_back({hi, diagram.instanceName(z.instance), diagram.pluginName(z.instance),
                        z.signal, direction});
      if (watch.chatters(k, hi)) chattering(diagram, z, watch, k, hi, settings);
    }
    diagram.zeroCrossingValues(atMajor);
    t = hi;
    onRow(t, RowKind::Major);
  }
  return stats;
}

}  // namespace

SolverSettings withEventTimes(SolverSettings settings, const std::vector<double>& eventTimes) {
  const std::vector<double> scenarioTimes = settings.hitTimes;
  for (double t : eventTimes) {
    const bool covered = std::any_of(scenarioTimes.begin(), scenarioTimes.end(), [&](double hit) {
      return std::fabs(hit - t) < settings.zeroCrossingTolerance;
    });
    if (!covered) settings.hitTimes.push_back(t);
  }
  std::sort(settings.hitTimes.begin(), settings.hitTimes.end());
  settings.hitTimes.erase(std::unique(settings.hitTimes.begin(), settings.hitTimes.end()),
                          settings.hitTimes.end());
  return settings;
}

RunStatistics simulate(Diagram& diagram, const SolverSettings& settings, double start, double stop,
                       double outputInterval, const RowObserver& onRow,
                       std::vector<ZeroCrossingEvent>& events) {
  return run(diagram, settings, start, stop, true, outputInterval, onRow, events);
}

RunStatistics simulate(Diagram& diagram, const SolverSettings& settings, double start, double stop,
                       const MajorStepObserver& onMajorStep,
                       std::vector<ZeroCrossingEvent>& events) {
  return run(
      diagram, settings, start, stop, false, 0.0, [&](double t, RowKind) { onMajorStep(t); },
      events);
}

}  // namespace aeroloads
