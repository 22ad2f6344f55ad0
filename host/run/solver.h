// The variable-step driver. The blocks have no continuous states, so a step is only a choice of
// the next time: major steps no longer than the maximum step; the end point of each step is
// first evaluated as a minor step, and where a nonsampled zero-crossing signal has changed sign
// the crossing is located by minor-step evaluations (bisection) to the time tolerance. The next
// major step is then made just past the crossing, where the blocks flip their modes.
//
// A signal's crossings are consecutive while every step between them ends at a located crossing
// (of any signal): a chattering signal never lets the solver take a step without one. More
// consecutive crossings of one signal than the limit stop the run.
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

/// Called after every major step with the time; the diagram's logged signals hold its values.
using MajorStepObserver = std::function<void(double t)>;

/// Runs the started diagram from `start` to `stop`. Throws HostError for a block's error status
/// and for a signal that crosses zero in more consecutive steps than the limit.
RunStatistics simulate(Diagram& diagram, const SolverSettings& settings, double start,
                       double stop, const MajorStepObserver& onMajorStep,
                       std::vector<ZeroCrossingEvent>& events);

}  // namespace aeroloads
