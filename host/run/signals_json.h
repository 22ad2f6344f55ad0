// signals.json: the description of a run and of every logged signal (column, owner, plug-in,
// port, name, unit, per-element units where the elements differ in unit, meaning, width, element
// names, stations) and the blocks' own event times, so
// that tools take names, units and times from the results rather than knowing them.
#pragma once

#include <string>
#include <vector>

#include "diagram.h"
#include "scenario.h"

namespace aeroloads {

/// The text of signals.json.
std::string signalsJson(const Scenario& scenario, const std::vector<LoggedSignal>& logged,
                        const std::vector<Diagram::EventTime>& events);

}  // namespace aeroloads
