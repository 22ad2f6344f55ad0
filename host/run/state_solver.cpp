#include "state_solver.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "host_error.h"
#include "solver_parts.h"

#if AEROLOADS_HAVE_SUNDIALS
#include "integrator.h"
#endif

namespace aeroloads {

#if AEROLOADS_HAVE_SUNDIALS

namespace {

using namespace solver_parts;

/// The diagram as the integrator sees it: every call a minor-step evaluation at (t, x).
class DiagramSystem final : public ContinuousSystem {
 public:
  DiagramSystem(Diagram& diagram, long& evaluations)
      : diagram_(diagram), evaluations_(evaluations) {}

  void derivatives(double t, std::span<const double> x, std::span<double> xdot) override {
    diagram_.derivatives(t, x, xdot);
    ++evaluations_;
  }

  void roots(double t, std::span<const double> x, std::span<double> g) override {
    diagram_.setState(x);
    diagram_.evaluate(t, false);
    ++evaluations_;
    diagram_.zeroCrossingValues(values_);
    std::copy(values_.begin(), values_.end(), g.begin());
  }

 private:
  Diagram& diagram_;
  long& evaluations_;
  std::vector<double> values_;
};

IntegratorSettings integratorSettings(const SolverSettings& s) {
  IntegratorSettings out;
  out.method = s.method == "bdf" ? IntegrationMethod::Bdf : IntegrationMethod::DormandPrince;
  out.relativeTolerance = s.relativeTolerance;
  out.absoluteTolerance = s.absoluteTolerance;
  out.maxStep = s.maxStep;
  out.initialStep = s.initialStep;
  out.rootTolerance = s.zeroCrossingTolerance;
  return out;
}

/// Whether `later` is so close after t that no integrator can step there (a few rounding units:
/// a block's event time of 133.77999999999997 s beside the scenario's hit time 133.78 s, or a
/// burnout at 187.48999999999998 s before the stop at 187.49 s). The state is the same there.
bool withinRounding(double t, double later) {
  return later - t <= 16.0 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::abs(t));
}

/// The first hit time after t that an integrator can step to, or the stop time.
double nextStopTime(HitTimes& hits, double t, double stop) {
  double hit = hits.after(t);
  while (hit < stop && withinRounding(t, hit)) hit = hits.after(hit);
  return hit < stop ? hit : stop;
}

}  // namespace

bool canIntegrateStates() { return true; }

RunStatistics simulateWithStates(Diagram& diagram, const SolverSettings& settings, double start,
                                 double stop, bool minorRows, double outputInterval,
                                 const RowObserver& onRow, std::vector<ZeroCrossingEvent>& events) {
  RunStatistics stats;
  const auto& sources = diagram.zeroCrossingSources();
  ChatterWatch watch(sources.size(), settings);
  IntervalTimes rows(minorRows ? outputInterval : 0.0, start);
  HitTimes hits = hitTimesOf(diagram, settings);
  DiagramSystem system(diagram, stats.minorEvaluations);
  Integrator integrator(system, diagram.numStates(), static_cast<int>(sources.size()),
                        integratorSettings(settings));
  std::vector<double> x = diagram.initialState();
  std::vector<double> xr(x.size());

  /// A row from the dense output at time r: a minor step, the blocks keep their modes.
  const auto minorRow = [&](double r, RowKind kind) {
    integrator.stateAt(r, xr);
    diagram.setState(xr);
    diagram.evaluate(r, false);
    ++stats.minorEvaluations;
    onRow(r, kind);
  };
  /// The major step at t on the accepted state x; true when a block changed the state.
  const auto majorStep = [&](double t) {
    const bool changed = diagram.majorStepStates(t, x);
    diagram.setState(x);
    diagram.evaluate(t, true);
    ++stats.majorSteps;
    return changed;
  };

  double t = start;
  majorStep(t);
  integrator.start(t, x);
  onRow(t, RowKind::Major);
  if (rows.enabled() && rows.next() == t) rows.advance();

  while (t < stop) {
    if (withinRounding(t, stop)) {  // the end within rounding of the last step: its state
      majorStep(stop);
      t = stop;
      onRow(t, RowKind::Major);
      break;
    }
    const IntegratorStep& step = integrator.step(nextStopTime(hits, t, stop));
    const double hi = step.time;
    const bool crossed = step.rootFound;
    const std::vector<int> directions = step.rootDirections;
    x = step.state;

    if (minorRows) rowsOfStep(rows, hits, t, hi, crossed, minorRow);

    const bool changed = majorStep(hi);
    for (size_t k = 0; crossed && k < sources.size(); ++k) {
      if (directions[k] == 0) continue;
      const ZeroCrossingSource& z = sources[k];
      events.push_back({hi, diagram.instanceName(z.instance), diagram.pluginName(z.instance),
                        z.signal, directions[k]});
      if (watch.chatters(k, hi)) chattering(diagram, z, watch, k, hi, settings);
    }
    // The derivatives may jump where a mode flips, a block's schedule steps or the state was
    // changed: the integrator's history ends there.
    if (hi < stop && (crossed || changed || hits.isNext(hi))) {
      integrator.reinitialise(hi, x);
    }
    t = hi;
    onRow(t, RowKind::Major);
  }
  return stats;
}

#else

bool canIntegrateStates() { return false; }

RunStatistics simulateWithStates(Diagram&, const SolverSettings&, double, double, bool, double,
                                 const RowObserver&, std::vector<ZeroCrossingEvent>&) {
  throw HostError("this build has no integrator for continuous states (no SUNDIALS)");
}

#endif

}  // namespace aeroloads
