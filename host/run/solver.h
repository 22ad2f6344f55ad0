// The variable-step driver. A diagram with continuous states goes to the integrator's loop
// (state_solver.h); what follows is the open-loop stepper for a diagram without them, whose step
// is only a choice of the next time: major steps no longer than the maximum step; the end point of
// each step is first evaluated as a minor step, and where a nonsampled zero-crossing signal has
// changed sign the crossing is located by minor-step evaluations (bisection) to the time tolerance.
// The next major step is then made just past the crossing, where the blocks flip their modes.
//
// Rows for the results come from the major steps and from minor-step evaluations that change
// nothing the blocks decide (they keep their modes in minor steps and hold no continuous state):
// the value just before each event, and the rows of an output interval.
//
// A signal chatters when its crossings pile up in a vanishing time span: more crossings than the
// limit in a row, each within a few tolerances of the one before. A busy oscillation whose
// crossings are all located is no chattering, however many steps in a row hold one.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "diagram.h"
#include "scenario.h"

namespace aeroloads {

/// A located zero crossing: the signal changed sign in (time - tolerance, time]; `time` is the
/// major step made just past it.
struct ZeroCrossingEvent {
  double time;
  std::string instance;
  std::string plugin;
  int signal;
  int direction;  // +1 rising (to zero or positive), -1 falling (to negative)
};

struct RunStatistics {
  long majorSteps = 0;  // including the one at the start time
  long minorEvaluations = 0;
};

/// What a row of the results is; the number is the one written in the results' `row` column.
enum class RowKind : int {
  /// A major step: the blocks decided their modes here.
  Major = 0,
  /// The value just before an event (a located crossing or a hit time): a minor step at the
  /// last representable time before it, with the modes of the step before.
  Before = 1,
  /// A multiple of the output interval between two major steps: a minor step there.
  Interval = 2,
};

/// Called for every row, in time order; the diagram's logged signals hold its values.
using RowObserver = std::function<void(double t, RowKind kind)>;
/// Called after every major step with the time; the diagram's logged signals hold its values.
using MajorStepObserver = std::function<void(double t)>;

/// The settings with the blocks' own event times among the hit times. A scenario hit time within
/// the zero-crossing tolerance of a block's event stands for it (a step shorter than the
/// tolerance locates nothing): the scenario's time is kept and the event's dropped.
SolverSettings withEventTimes(SolverSettings settings, const std::vector<double>& eventTimes);

/// Runs the started diagram from `start` to `stop`, with a row before every event and, for a
/// positive `outputInterval`, a row at each of its multiples that falls between two major steps.
/// Throws HostError for a block's error status and for a chattering signal; `events` holds the
/// crossings located until then. The major steps and their values do not depend on the rows.
RunStatistics simulate(Diagram& diagram, const SolverSettings& settings, double start, double stop,
                       double outputInterval, const RowObserver& onRow,
                       std::vector<ZeroCrossingEvent>& events);

/// The same, observing only the major steps (no extra evaluations are made).
RunStatistics simulate(Diagram& diagram, const SolverSettings& settings, double start, double stop,
                       const MajorStepObserver& onMajorStep,
                       std::vector<ZeroCrossingEvent>& events);

}  // namespace aeroloads
