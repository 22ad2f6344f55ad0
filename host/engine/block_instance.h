// One block in the host: its record, the storage of its ports, work vectors and zero-crossing
// signals, and calls of its methods.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "plugin.h"
#include "simstruct.h"

namespace aeroloads {

/// Faults a test asks the host to inject, so that every failure path of a block runs for real.
/// The host's own operations (HostOperations in the record) carry them out; the plug-ins hold no
/// code of their own for them.
struct HostFaults {
  const char* failingSetter =
      nullptr;  // a registration setter the host refuses, e.g. "ssSetNumInputPorts"
  bool noDWorkCountOperation = false;  // the host provides no ssSetNumDWork
  int32_t failAllocationAt = 0;        // the n-th instance allocation of the block fails (1-based)
};

/// Table evaluations of one block outside the data of one of its axes, counted in major time
/// steps: minor steps revisit the span of the step (the bisection of a zero crossing many times
/// over), so counting them would count the solver's work, not the flight's.
struct OutOfRangeCount {
  long evaluations = 0;
  double firstTime = 0.0;
  double lastTime = 0.0;
  double lowest = 0.0;   // the lowest value reported
  double highest = 0.0;  // the highest value reported
};

/// How the host calls a block's methods once bound: through the pointers the block stored in its
/// record, or through mexFunction with a method code.
enum class CallPath { Pointer, MethodCode };

struct InstanceOptions {
  bool variableStepSolver = true;
  CallPath callPath = CallPath::Pointer;
  /// SS_SIMMODE_SIZES_CALL_ONLY binds the block for its registration alone, as the command-line
  /// size query does; such a block is not run.
  SimulationMode simMode = SS_SIMMODE_NORMAL;
  /// Dialog parameters the host says it gives (every block expects 0).
  int dialogParamsGiven = 0;
  /// Bits of the model flag word the host sets before registration; blocks clear bits 0 and 1.
  uint32_t modelFlags = 0x3;
  HostFaults faults{};
};

/// Element size in bytes of a host data type, 0 for an unknown one.
size_t dataTypeSize(int32_t type);
/// "double", "boolean", "integer", "pointer", or the number.
std::string dataTypeName(int32_t type);

class BlockInstance {
 public:
  explicit BlockInstance(std::shared_ptr<const Plugin> plugin, InstanceOptions options = {});
  /// Terminates a started block that was not terminated.
  ~BlockInstance();
  BlockInstance(const BlockInstance&) = delete;
  BlockInstance& operator=(const BlockInstance&) = delete;

  /// The binding call: the block registers its sizes in the record, then the host attaches port,
  /// work and zero-crossing storage. Throws HostError with the block's or the host's message.
  void bind();
  void initializeSampleTimes();
  /// mdlStart; false (with errorStatus() set) if the block refused to start.
  bool start();
  void outputs();
  void zeroCrossings();
  void update();
  void terminate();
  /// Instance allocations the block has asked for so far.
  int allocationsMade() const { return allocationsMade_; }

  /// Descriptions the block registered: of a port (null where it gave none), of its table axes
  /// and of its own event times.
  const PortDescription* outputDescription(int port) const {
    return record_.outputs[port].description;
  }
  const PortDescription* inputDescription(int port) const {
    return record_.inputs[port].description;
  }
  std::span<const TableAxisDescription> tableAxes() const {
    return {record_.tableAxes, static_cast<size_t>(record_.numTableAxes)};
  }
  std::span<const BlockEventTime> eventTimes() const {
    return {record_.eventTimes, static_cast<size_t>(record_.numEventTimes)};
  }
  /// Per table axis, what the block reported outside its data in major time steps.
  const std::vector<OutOfRangeCount>& outOfRange() const { return outOfRange_; }

  /// Calls mdlGetTimeOfNextVarHit (every block binds a stub that sets an error).
  void getTimeOfNextVarHit();
  /// A method call by code through mexFunction, whatever the call path.
  void callByCode(int code);

  void setTime(double t, bool majorTimeStep) {
    record_.time = t;
    record_.majorTimeStep = majorTimeStep;
  }

  /// The host's call sequence at one time, the one every driver uses: set the time and step
  /// type, mdlOutputs, mdlZeroCrossings if the block registers zero-crossing signals, then
  /// mdlUpdate in a major step. Stops at the first method that sets the error status and returns
  /// false (errorStatus() holds the block's message); true when every method succeeded.
  bool step(double t, bool majorTimeStep);

  const Plugin& plugin() const { return *plugin_; }
  SimStruct& record() { return record_; }
  const SimStruct& record() const { return record_; }
  const char* errorStatus() const { return record_.errorStatus; }
  void clearErrorStatus() { record_.errorStatus = nullptr; }
  bool started() const { return started_; }

  int numInputs() const { return ssGetNumInputPorts(&record_); }
  int numOutputs() const { return ssGetNumOutputPorts(&record_); }
  /// Host-owned storage of an input port, which its signal pointers address unless connected.
  std::span<double> input(int port) { return inputs_[port]; }
  /// Points one input element at another storage element (an output of another block).
  void connectInput(int port, int element, const double* source) {
    inputPtrs_[port][element] = source;
  }
  std::span<const double> output(int port) const { return outputs_[port]; }
  std::span<const double> zeroCrossingSignals() const { return zcs_; }

 private:
  void attachStorage();
  void call(void (*method)(SimStruct*), int code);
  void callWithTask(void (*method)(SimStruct*, int_T), int code);
  static const char* refuseSetter(void* host, const char* setter);
  static void* allocate(void* host, size_t bytes);
  static void reportOutOfRange(void* host, int32_t axis, double value);

  std::shared_ptr<const Plugin> plugin_;
  InstanceOptions options_;
  SimStruct record_{};
  std::string name_;  // storage of record_.sfunctionName
  std::vector<std::vector<double>> outputs_;
  std::vector<std::vector<double>> inputs_;
  std::vector<std::vector<const double*>> inputPtrs_;
  std::vector<std::vector<uint64_t>> dwork_;
  std::vector<double> zcs_;
  std::vector<OutOfRangeCount> outOfRange_;
  int allocationsMade_ = 0;
  bool bound_ = false;
  bool started_ = false;
  bool terminated_ = false;
};

/// A block ready for its first call, started as sfhost trace starts one: bound, its sample times
/// set, mdlStart called. Throws HostError with the block's message where it refuses.
std::unique_ptr<BlockInstance> startBlock(std::shared_ptr<const Plugin> plugin,
                                          InstanceOptions options = {});

/// The command-line size query: mexFunction with three empty arguments, flag 0 and `params` as
/// further arguments. Returns the 38 size entries; throws HostError with a mexErrMsgTxt text.
std::vector<double> querySizes(const Plugin& plugin, const std::vector<double>& params);

/// A raw mexFunction call with the given arguments (for tests of the command-line checks).
/// Returns the mexErrMsgTxt text, or an empty string if the call returned normally.
std::string callMexFunction(const Plugin& plugin, int nlhs, int nrhs, const mxArray* prhs[]);

}  // namespace aeroloads
