#include "solver.h"

#include <algorithm>
#include <cmath>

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

}  // namespace

RunStatistics simulate(Diagram& diagram, const SolverSettings& settings, double start,
                       double stop, const MajorStepObserver& onMajorStep,
                       std::vector<ZeroCrossingEvent>& events) {
  RunStatistics stats;
  const auto& sources = diagram.zeroCrossingSources();
  std::vector<double> atMajor;   // the signals at the last major step
  std::vector<double> atEnd;     // at the end of the bracket being narrowed
  std::vector<double> atMiddle;
  std::vector<int> consecutive(sources.size(), 0);

  double t = start;
  diagram.evaluate(t, true);
  ++stats.majorSteps;
  diagram.zeroCrossingValues(atMajor);
  onMajorStep(t);

  while (t < stop) {
    double hi = nextStepEnd(t, stop, settings);
    diagram.evaluate(hi, false);
    ++stats.minorEvaluations;
    diagram.zeroCrossingValues(atEnd);

    if (anyCrossing(atMajor, atEnd)) {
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

    // The major step: the modes are decided afresh here, just past any located crossing.
    diagram.evaluate(hi, true);
    ++stats.majorSteps;
    // A step that ends without a crossing ends every signal's run of consecutive crossings.
    if (!anyCrossing(atMajor, atEnd)) std::fill(consecutive.begin(), consecutive.end(), 0);
    for (size_t k = 0; k < sources.size(); ++k) {
      const int direction = crossing(atMajor[k], atEnd[k]);
      if (direction == 0) continue;
      const ZeroCrossingSource& z = sources[k];
      events.push_back({hi, diagram.instanceName(z.instance), diagram.pluginName(z.instance),
                        z.signal, direction});
      if (++consecutive[k] > settings.maxConsecutiveZeroCrossings) {
        throw HostError(diagram.instanceName(z.instance) + " (" + diagram.pluginName(z.instance) +
                        ") zero-crossing signal " + std::to_string(z.signal) + ": more than " +
                        std::to_string(settings.maxConsecutiveZeroCrossings) +
                        " consecutive zero crossings, the last at t = " + formatDecimal(hi) +
                        " s");
      }
    }
    diagram.zeroCrossingValues(atMajor);
    t = hi;
    onMajorStep(t);
  }
  return stats;
}

}  // namespace aeroloads
