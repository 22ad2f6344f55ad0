#include "solver.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "host_error.h"
#include "number_text.h"
#include "solver_parts.h"
#include "state_solver.h"

namespace aeroloads {

namespace {

using namespace solver_parts;
/// The end of the next step: the maximum step on, but not past the stop time or a hit time.
double nextStepEnd(double t, double stop, double nextHit, const SolverSettings& settings) {
  double end = std::min(t + settings.maxStep, stop);
  if (nextHit < end) end = nextHit;
  // A step that would leave a sliver shorter than the tolerance before the stop takes it along.
  if (stop - end < settings.zeroCrossingTolerance) end = stop;
  return end;
}

/// The solver loop; `minorRows` asks for the rows before events and at the output interval.
RunStatistics run(Diagram& diagram, const SolverSettings& settings, double start, double stop,
                  bool minorRows, double outputInterval, const RowObserver& onRow,
                  std::vector<ZeroCrossingEvent>& events) {
  if (diagram.numStates() > 0) {
    return simulateWithStates(diagram, settings, start, stop, minorRows, outputInterval, onRow,
                              events);
  }
  RunStatistics stats;
  const auto& sources = diagram.zeroCrossingSources();
  std::vector<double> atMajor;  // the signals at the last major step
  std::vector<double> atEnd;    // at the end of the bracket being narrowed
  std::vector<double> atMiddle;
  ChatterWatch watch(sources.size(), settings);
  IntervalTimes rows(minorRows ? outputInterval : 0.0, start);
  HitTimes hits = hitTimesOf(diagram, settings);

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
    double hi = nextStepEnd(t, stop, hits.after(t), settings);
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

    if (minorRows) rowsOfStep(rows, hits, t, hi, crossed, minorRow);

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
