// Host-side library blocks: blocks written in the host's own C++ that a scenario places beside the
// plug-ins ("library": "inertiaRelief", with "parameters"). They are not deliverables and never
// pass through mexFunction; they describe their ports exactly as the plug-ins do (name, unit,
// meaning, element names, station set) so that wiring by name, logging, the result files and
// `sfhost info` treat both alike.
//
// A library block is a pure function of time, its inputs and its continuous state in every
// evaluation, minor steps included; whatever it decides (a mode, a configuration) it decides
// from the time it is given, so the solver's bisections see the same block as its major steps.
//
// A block with continuous states declares them in its constructor (declareState: name, unit,
// initial value from the parameters). The diagram hands the block its current state (setState)
// before every outputs() call, so that the outputs read the state; derivatives() gives the
// states' rates as a pure function of time, state and inputs (const: the integrator calls it many
// times per step, at times and states it never accepts). An input that only derivatives() reads
// is no direct feedthrough, which breaks a loop such as force -> body -> kinematics -> force.
// majorStep() may change the state at a major step (a quaternion renormalised); the solver then
// restarts the integrator from the changed state.
#pragma once

#include <algorithm>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "block_description.h"

namespace aeroloads {

/// One port of a library block: its description (the same record a plug-in registers), its width,
/// for an input whether the outputs read it in the same evaluation, and for an output whether
/// inputOutputs() computes it.
struct LibraryPort {
  PortDescription description;
  int width = 1;
  bool directFeedthrough = true;
  /// Outputs only: computed by inputOutputs() from the direct-feedthrough inputs, after the
  /// blocks that feed them. A block with such outputs computes the others in outputs() from its
  /// state alone, so that its state outputs can feed what feeds its inputs (a rigid body's
  /// acceleration from the force that its own attitude and speed produce).
  bool readsInputs = false;
};

/// One parameter a library block takes, for `sfhost info` and for messages.
struct LibraryParameter {
  std::string name;
  std::string unit;  // "" for a choice or a count
  std::string meaning;
  std::string defaultValue;  // as JSON text; "" for a parameter that must be given
};

/// One continuous state of a library block, for messages and logging.
struct LibraryState {
  std::string name;  // "position.north"
  std::string unit;  // "m"
};

/// What `sfhost info NAME` shows of a library block before it is made.
struct LibraryBlockInfo {
  std::string name;
  std::string summary;  // one line
  std::vector<LibraryParameter> parameters;
};

class LibraryBlock {
 public:
  virtual ~LibraryBlock() = default;
  LibraryBlock(const LibraryBlock&) = delete;
  LibraryBlock& operator=(const LibraryBlock&) = delete;

  const std::string& name() const { return name_; }
  const std::vector<LibraryPort>& inputPorts() const { return inputs_; }
  const std::vector<LibraryPort>& outputPorts() const { return outputs_; }
  /// The times at which the block's own values step (the solver makes a major step there).
  const std::vector<BlockEventTime>& eventTimes() const { return eventTimes_; }

  /// Host-owned storage of an input port, which its elements read until connected elsewhere: the
  /// diagram writes a constant of the scenario or an external signal's latest value there. Every
  /// element starts at 0.0.
  std::span<double> input(int port) { return inputValues_[port]; }
  /// Points input element `element` of `port` at `source` (another block's output).
  void connectInput(int port, int element, const double* source) {
    inputPtrs_[port][element] = source;
  }
  std::span<const double> output(int port) const { return outputValues_[port]; }

  /// Computes every output at time t from the inputs' current values and the state last set.
  /// Throws HostError for a value the block cannot take (the diagram adds the instance's name).
  virtual void outputs(double t, bool majorTimeStep) = 0;

  /// The outputs marked readsInputs, at t, from the direct-feedthrough inputs' current values;
  /// called after outputs() and after every block that feeds those inputs.
  virtual void inputOutputs(double t, bool majorTimeStep);
  bool hasInputOutputs() const {
    return std::any_of(outputs_.begin(), outputs_.end(),
                       [](const LibraryPort& p) { return p.readsInputs; });
  }

  /// The block's continuous states (none for most blocks) and their values at the start.
  const std::vector<LibraryState>& states() const { return states_; }
  int numStates() const { return static_cast<int>(states_.size()); }
  std::span<const double> initialState() const { return initialState_; }
  /// The state the outputs read from now on (numStates() values).
  void setState(std::span<const double> x) { std::copy(x.begin(), x.end(), state_.begin()); }
  /// The states' rates at time t for state x, from the inputs' current values (the diagram has
  /// evaluated every block at t with x). No side effects. Throws HostError like outputs().
  virtual void derivatives(double t, std::span<const double> x, std::span<double> xdot) const;
  /// At a major step, on the state the integrator accepted and before the step's outputs: may
  /// change it in place; true when it did, and the integrator restarts from the changed state.
  virtual bool majorStep(double t, std::span<double> x);

 protected:
  /// `inputs` and `outputs` fix the ports; the storage follows their widths.
  LibraryBlock(std::string name, std::vector<LibraryPort> inputs, std::vector<LibraryPort> outputs);

  double in(int port, int element = 0) const { return *inputPtrs_[port][element]; }
  /// The current state, which outputs() reads.
  std::span<const double> state() const { return state_; }
  /// For the constructor: one more continuous state and its value at the start.
  void declareState(std::string name, std::string unit, double initial) {
    states_.push_back({std::move(name), std::move(unit)});
    initialState_.push_back(initial);
    state_.push_back(initial);
  }
  std::span<double> out(int port) { return outputValues_[port]; }
  void addEventTime(double time, const char* what, int activeStations) {
    eventTimes_.push_back({time, what, activeStations});
  }
  /// For the constructor: a port's description completed from the parameters (a unit or a name
  /// the scenario gives). The widths are fixed by then.
  PortDescription& describeInput(int port) { return inputs_[port].description; }
  PortDescription& describeOutput(int port) { return outputs_[port].description; }
  /// A copy of `text` that lives as long as the block, for a description to point at.
  const char* keep(std::string text) { return texts_.emplace_back(std::move(text)).c_str(); }

 private:
  std::string name_;
  std::vector<LibraryPort> inputs_;
  std::vector<LibraryPort> outputs_;
  std::vector<std::vector<double>> inputValues_;
  std::vector<std::vector<const double*>> inputPtrs_;
  std::vector<std::vector<double>> outputValues_;
  std::vector<BlockEventTime> eventTimes_;
  std::vector<LibraryState> states_;
  std::vector<double> initialState_;
  std::vector<double> state_;
  std::deque<std::string> texts_;  // a deque: kept texts stay where they are as more are added
};

/// Every library block, in the order `sfhost info` lists them.
const std::vector<LibraryBlockInfo>& libraryBlocks();

/// Whether `name` names a library block.
bool isLibraryBlock(const std::string& name);
/// The names of libraryBlocks(), for a list or a "did you mean".
std::vector<std::string> libraryBlockNames();

/// Makes the library block `name` with `parameters` (a JSON object; null for none). Throws
/// InputError "PATH.parameters.KEY: what was expected" for an unknown block (with the names it
/// might have meant), an unknown or mistyped parameter or a value out of its range; `path` is
/// the instance's key path in the scenario ("instances.relief").
std::unique_ptr<LibraryBlock> makeLibraryBlock(const std::string& name,
                                               const nlohmann::json& parameters,
                                               const std::string& path);

}  // namespace aeroloads
