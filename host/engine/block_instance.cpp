/*
 * Runs one plug-in block through its life: bind() lets the block fill record_ with its sizes and
 * method pointers, attachStorage then points the record at vectors this object owns, and the
 * method calls work on that record. The order is bind, sample times, start, any number of steps,
 * terminate; calls made before binding throw. Failures arrive in two ways: an error raised inside
 * mexFunction becomes a HostError, while a method that sets errorStatus in the record leaves it
 * for the caller to check. The block reaches back into the host through three static callbacks
 * that recover the object from a void pointer.
 */
#include "block_instance.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <utility>

#include "host_error.h"

namespace aeroloads {

namespace {

/// A matrix the host owns for the length of one call.
struct Matrix {
  // If creation fails the constructor throws, so the destructor does not run and has no null array
  // to destroy.
  explicit Matrix(size_t m, size_t n) : array(mxCreateDoubleMatrix(m, n, mxREAL)) {
    if (array == nullptr) throw HostError("out of memory for a call argument");
  }
  ~Matrix() { mxDestroyArray(array); }
  Matrix(const Matrix&) = delete;
  Matrix& operator=(const Matrix&) = delete;
  mxArray* array;
};

/// Calls mexFunction with the arguments and returns the outcome; plhs[0] is destroyed unless the
/// caller takes it.
MexCallResult callPlugin(const Plugin& plugin, int nlhs, mxArray* plhs[], int nrhs,
                         const mxArray* prhs[]) {
  MexCallResult result;
  mexCallFunction(plugin.mexFunction(), nlhs, plhs, nrhs, prhs, &result);
  return result;
}

}  // namespace

// A type left at DYNAMICALLY_TYPED also gives 0, which attachStorage turns into an error instead
// of allocating for an unknown element size.
size_t dataTypeSize(int32_t type) {
  switch (type) {
    case SS_DOUBLE: return sizeof(double);
    case SS_BOOLEAN: return 1;
    case SS_INTEGER: return 4;
    case SS_POINTER: return sizeof(void*);
    default: return 0;
  }
}

std::string dataTypeName(int32_t type) {
  switch (type) {
    case SS_DOUBLE: return "double";
    case SS_BOOLEAN: return "boolean";
    case SS_INTEGER: return "integer";
    case SS_POINTER: return "pointer";
    case DYNAMICALLY_TYPED: return "not set";
    default: return std::to_string(type);
  }
}

// plugin_ is declared before name_, so it is already set when name_ reads it; the parameter itself
// has been moved from by then.
BlockInstance::BlockInstance(std::shared_ptr<const Plugin> plugin, InstanceOptions options)
    : plugin_(std::move(plugin)), options_(options), name_(plugin_->name()) {
  ssInitializeRecord(&record_);
  record_.sfunctionName = name_.c_str();
  record_.variableStepSolver = options_.variableStepSolver;
  // The record keeps this object's address, and sfunctionName points into name_, so the object
  // must stay where it was built. The deleted copy operations ensure that.
  record_.operations = {this, refuseSetter, allocate, reportOutOfRange};
  ssSetModelFlags(&record_, options_.modelFlags);
  ssSetSimMode(&record_, options_.simMode);
  ssSetSizeEntry(&record_, SIZE_PARAMS_GIVEN, options_.dialogParamsGiven);
}

BlockInstance::~BlockInstance() {
  if (started_ && !terminated_) terminate();
}

void BlockInstance::bind() {
  Matrix empty(0, 0);
  Matrix recordArg(2, 1);
  // The record's address travels as a double, which holds integers exactly up to 2^53, so the
  // plug-in can turn it back into the same pointer.
  mxGetPr(recordArg.array)[0] = static_cast<double>(reinterpret_cast<uintptr_t>(&record_));
  mxGetPr(recordArg.array)[1] = SIMSTRUCT_VERSION_LEVEL2;
  Matrix flag(1, 1);
  const mxArray* prhs[4] = {empty.array, recordArg.array, empty.array, flag.array};
  mxArray* plhs[1] = {nullptr};
  const MexCallResult result = callPlugin(*plugin_, 0, plhs, 4, prhs);
  // Destroyed before either error check, so a throw below cannot leak a result.
  mxDestroyArray(plhs[0]);
  if (result.failed) throw HostError(result.message);
  if (record_.errorStatus != nullptr) {
    std::string message = record_.errorStatus;
    if (options_.faults.failingSetter != nullptr) {
      message += std::string(" (") + options_.faults.failingSetter + ")";
    }
    throw HostError(message);
  }
  // Every later call goes through the pointers the binding call stored: a plug-in that left
  // one unset would have the host jump to address 0.
  const SimStructMethods& m = record_.methods;
  const std::pair<const char*, bool> methods[] = {
      {"mdlInitializeSampleTimes", m.mdlInitializeSampleTimes != nullptr},
      {"mdlStart", m.mdlStart != nullptr},
      {"mdlGetTimeOfNextVarHit", m.mdlGetTimeOfNextVarHit != nullptr},
      {"mdlOutputs", m.mdlOutputs != nullptr},
      {"mdlUpdate", m.mdlUpdate != nullptr},
      {"mdlZeroCrossings", m.mdlZeroCrossings != nullptr},
      {"mdlTerminate", m.mdlTerminate != nullptr}};
  // All gaps are gathered before throwing, so one message names them together, for example
  // "mdlStart, mdlUpdate".
  std::string missing;
  for (const auto& [method, registered] : methods) {
    if (!registered) missing += (missing.empty() ? "" : ", ") + std::string(method);
  }
  if (!missing.empty()) {
    throw HostError("plug-in " + plugin_->file().string() +
                    " is no block this host can call: its binding call registered no " + missing);
  }
  // Compared only now because the block states its expected count during the binding call; the
  // given count was set in the constructor.
  const int expected = ssGetNumSFcnParams(&record_);
  const int given = ssGetSFcnParamsCount(&record_);
  if (expected != given) {
    throw HostError(name_ + " expects " + std::to_string(expected) + " dialog parameters, " +
                    std::to_string(given) + " given");
  }
  attachStorage();
  // Set last: a throw anywhere above leaves the block unbound, and call and callWithTask then
  // refuse it.
  bound_ = true;
}

// Needs the widths and counts from registration. Each outer vector gets its final size before
// addresses into it are stored, since a later resize could leave the record with dangling
// pointers.
void BlockInstance::attachStorage() {
  outputs_.assign(numOutputs(), {});
  for (int p = 0; p < numOutputs(); ++p) {
    outputs_[p].assign(record_.outputs[p].width, 0.0);
    record_.outputs[p].signal = outputs_[p].data();
  }
  inputs_.assign(numInputs(), {});
  inputPtrs_.assign(numInputs(), {});
  for (int p = 0; p < numInputs(); ++p) {
    inputs_[p].assign(record_.inputs[p].width, 0.0);
    inputPtrs_[p].resize(inputs_[p].size());
    // Each element has its own pointer, so connectInput can redirect one element without touching
    // the record or the rest of the port.
    for (size_t e = 0; e < inputs_[p].size(); ++e) inputPtrs_[p][e] = &inputs_[p][e];
    record_.inputs[p].signalPtrs = inputPtrs_[p].data();
  }
  dwork_.assign(ssGetNumDWork(&record_), {});
  for (int i = 0; i < ssGetNumDWork(&record_); ++i) {
    const DWorkRecord& d = record_.dwork[i];
    const size_t size = dataTypeSize(d.dataType);
    if (size == 0) {
      throw HostError(name_ + ": work vector " + std::to_string(i) +
                      " has no data type the host knows");
    }
    // Zero-filled storage, rounded up to whole 8-byte words so that any type is aligned.
    dwork_[i].assign((size * static_cast<size_t>(d.width) + 7) / 8 + 1, 0);
    // Three 4-byte integers take (12 + 7) / 8 + 1 = 3 words, one more than they fill. The extra
    // word means that a width of 0 still gets one word and a non-null pointer.
    record_.dwork[i].data = dwork_[i].data();
  }
  zcs_.assign(ssGetNumNonsampledZCs(&record_), 0.0);
  record_.nonsampledZCs = zcs_.data();
  outOfRange_.assign(record_.numTableAxes, {});
}

// A null return means no objection; otherwise the text is the reason for refusal. The missing
// ssSetNumDWork is tested first, so its message wins if both faults name that setter.
const char* BlockInstance::refuseSetter(void* host, const char* setter) {
  const HostFaults& faults = static_cast<BlockInstance*>(host)->options_.faults;
  if (faults.noDWorkCountOperation && std::strcmp(setter, "ssSetNumDWork") == 0) {
    return "This host provides no ssSetNumDWork";
  }
  if (faults.failingSetter != nullptr && std::strcmp(faults.failingSetter, setter) == 0) {
    return "The host refused a registration setter";
  }
  return nullptr;
}

void* BlockInstance::allocate(void* host, size_t bytes) {
  auto* self = static_cast<BlockInstance*>(host);
  // The count rises before the comparison, so failAllocationAt = 2 fails the second request only,
  // and the default 0 never matches. Failed requests are counted too.
  if (++self->allocationsMade_ == self->options_.faults.failAllocationAt) return nullptr;
  return std::malloc(bytes);
}

// Time and step type come from the record, so setTime must precede the method that reports. An
// axis outside the registered range is ignored.
void BlockInstance::reportOutOfRange(void* host, int32_t axis, double value) {
  auto* self = static_cast<BlockInstance*>(host);
  if (!self->record_.majorTimeStep || axis < 0 ||
      axis >= static_cast<int32_t>(self->outOfRange_.size())) {
    return;
  }
  OutOfRangeCount& count = self->outOfRange_[axis];
  const double t = self->record_.time;
  // The first report seeds both extremes; otherwise the initial 0.0 would stay as the lowest of
  // values 5, 2, 9, where 2 is right.
  if (count.evaluations++ == 0) {
    count.firstTime = t;
    count.lowest = value;
    count.highest = value;
  }
  count.lastTime = t;
  count.lowest = std::min(count.lowest, value);
  count.highest = std::max(count.highest, value);
}

void BlockInstance::callByCode(int code) {
  Matrix codeArg(1, 1);
  mxGetPr(codeArg.array)[0] = code;
  const mxArray* prhs[4] = {nullptr, nullptr, nullptr, codeArg.array};
  // The second output slot carries the record itself, cast to an array pointer. It is not a real
  // mxArray and must not be destroyed as one.
  mxArray* plhs[2] = {nullptr, reinterpret_cast<mxArray*>(&record_)};
  const MexCallResult result = callPlugin(*plugin_, -1, plhs, 4, prhs);
  if (result.failed) throw HostError(result.message);
}

// On the method-code path the pointer is unused and the code selects the method, so both arguments
// must name the same one.
void BlockInstance::call(void (*method)(SimStruct*), int code) {
  if (!bound_) throw HostError(name_ + " is not bound");
  if (options_.callPath == CallPath::MethodCode) {
    callByCode(code);
  } else {
    method(&record_);
  }
}

void BlockInstance::callWithTask(void (*method)(SimStruct*, int_T), int code) {
  if (!bound_) throw HostError(name_ + " is not bound");
  if (options_.callPath == CallPath::MethodCode) {
    callByCode(code);
  } else {
    // The task index is fixed at 0; the method-code path passes none.
    method(&record_, 0);
  }
}

void BlockInstance::initializeSampleTimes() {
  call(record_.methods.mdlInitializeSampleTimes, SS_CALL_MDL_INITIALIZE_SAMPLE_TIMES);
}

bool BlockInstance::start() {
  call(record_.methods.mdlStart, SS_CALL_MDL_START);
  // Set even when mdlStart reports an error, so the destructor still terminates a block that
  // refused to start.
  started_ = true;
  return record_.errorStatus == nullptr;
}

void BlockInstance::outputs() { callWithTask(record_.methods.mdlOutputs, SS_CALL_MDL_OUTPUTS); }
void BlockInstance::update() { callWithTask(record_.methods.mdlUpdate, SS_CALL_MDL_UPDATE); }
void BlockInstance::zeroCrossings() {
  call(record_.methods.mdlZeroCrossings, SS_CALL_MDL_ZERO_CROSSINGS);
}
bool BlockInstance::step(double t, bool majorTimeStep) {
  setTime(t, majorTimeStep);
  outputs();
  // Returning here keeps mdlUpdate from running after failed outputs. step does not clear an old
  // error status, so callers that continue after a failure use clearErrorStatus first.
  if (record_.errorStatus != nullptr) return false;
  if (ssGetNumNonsampledZCs(&record_) > 0) {
    zeroCrossings();
    if (record_.errorStatus != nullptr) return false;
  }
  if (majorTimeStep) update();
  return record_.errorStatus == nullptr;
}

void BlockInstance::getTimeOfNextVarHit() {
  call(record_.methods.mdlGetTimeOfNextVarHit, SS_CALL_MDL_GET_TIME_OF_NEXT_VAR_HIT);
}
void BlockInstance::terminate() {
  call(record_.methods.mdlTerminate, SS_CALL_MDL_TERMINATE);
  terminated_ = true;
}

std::unique_ptr<BlockInstance> startBlock(std::shared_ptr<const Plugin> plugin,
                                          InstanceOptions options) {
  auto block = std::make_unique<BlockInstance>(std::move(plugin), options);
  block->bind();
  block->initializeSampleTimes();
  // An error from the sample times skips mdlStart, and in both cases errorStatus is set when it is
  // thrown.
  if (block->errorStatus() != nullptr || !block->start()) throw HostError(block->errorStatus());
  return block;
}

std::vector<double> querySizes(const Plugin& plugin, const std::vector<double>& params) {
  Matrix empty(0, 0);
  Matrix flag(1, 1);
  // Owns the parameter matrices until the call is over, as prhs holds bare pointers. Two
  // parameters make six arguments: the four fixed ones, then one 1-by-1 matrix each.
  std::vector<std::unique_ptr<Matrix>> paramArgs;
  std::vector<const mxArray*> prhs = {empty.array, empty.array, empty.array, flag.array};
  for (double p : params) {
    paramArgs.push_back(std::make_unique<Matrix>(1, 1));
    mxGetPr(paramArgs.back()->array)[0] = p;
    prhs.push_back(paramArgs.back()->array);
  }
  mxArray* plhs[1] = {nullptr};
  const MexCallResult result =
      callPlugin(plugin, 1, plhs, static_cast<int>(prhs.size()), prhs.data());
  if (result.failed) {
    mxDestroyArray(plhs[0]);
    throw HostError(result.message);
  }
  // Only the element count is tested, so a row and a column are both accepted.
  if (plhs[0] == nullptr || mxGetM(plhs[0]) * mxGetN(plhs[0]) != SIMSTRUCT_NUM_SIZES) {
    mxDestroyArray(plhs[0]);
    throw HostError(plugin.name() + " returned no size entries");
  }
  // The entries are copied out before the array that holds them is destroyed.
  std::vector<double> sizes(mxGetPr(plhs[0]), mxGetPr(plhs[0]) + SIMSTRUCT_NUM_SIZES);
  mxDestroyArray(plhs[0]);
  return sizes;
}

// A failure is returned as text, not thrown, and any first output is discarded.
std::string callMexFunction(const Plugin& plugin, int nlhs, int nrhs, const mxArray* prhs[]) {
  mxArray* plhs[2] = {nullptr, nullptr};
  const MexCallResult result = callPlugin(plugin, nlhs, plhs, nrhs, prhs);
  mxDestroyArray(plhs[0]);
  return result.failed ? std::string(result.message) : std::string();
}

}  // namespace aeroloads
