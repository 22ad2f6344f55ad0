// The per-block record of the stand-in host (`SimStruct`) and the operations blocks call on it.
//
// This is the only host header a block includes. The record is plain data owned by the host; the
// operations are inline so that a plug-in needs nothing from the host at link time beyond libmx
// and libmex. Registration setters return false where a host may refuse them (a count above the
// record's capacity, or a refusal by the host's own setter check); a block then returns from
// mdlInitializeSizes.
//
// The 38 size entries (`SimStruct::sizes`), as the command-line size query returns them:
//
//   0  continuous states                 19  simulation mode (0 normal, 1 sizes call only)
//   1  discrete states                   20  model flag word
//   2  output ports                      21  total width of the output ports
//   3  input ports                       22  total width of the input ports
//   4  sample times                      23  options word (unsigned)
//   5  dialog parameters expected        24  inputs with direct feedthrough
//   6  dialog parameters given           25  total width of the DWork vectors
//   7  real work width (always 0)        26  reserved, 0
//   8  integer work width (always 0)     27  reserved, 0
//   9  pointer work width (always 0)     28  reserved, 0
//  10  mode work width (always 0)        29  reserved, 0
//  11  nonsampled zero-crossing signals  30  port-based registration: every block sets it to 1
//  12  DWork vectors                     31  reserved, 0
//  13  reserved, 0                       32  reserved, 0
//  14  record version (5200229)          33  reserved, 0
//  15  checksum word 0 (unsigned)        34  reserved, 0
//  16  checksum word 1 (unsigned)        35  reserved, 0
//  17  checksum word 2 (unsigned)        36  reserved, 0
//  18  checksum word 3 (unsigned)        37  reserved, 0
//
// Entries 21, 22, 24 and 25 are kept up to date by the setters; they let a person compare two
// registrations at a glance.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "block_description.h"
#include "mex.h"

using real_T = double;
using int_T = int;
using boolean_T = unsigned char;
/// The input signal pointers of a port: one pointer per element, as the host hands them out.
using InputRealPtrsType = const real_T* const*;

constexpr int32_t SIMSTRUCT_VERSION_LEVEL2 = 5200229;
constexpr int SIMSTRUCT_NUM_SIZES = 38;

enum SimulationMode : int32_t { SS_SIMMODE_NORMAL = 0, SS_SIMMODE_SIZES_CALL_ONLY = 1 };

/// The host's data-type identifiers for ports and DWork vectors.
enum DataTypeId : int32_t {
  DYNAMICALLY_TYPED = -1,  // nothing registered yet
  SS_DOUBLE = 0,
  SS_BOOLEAN = 8,   // one byte
  SS_INTEGER = 10,  // the host's plain 4-byte integer
  SS_POINTER = 11,  // one pointer per element
};

/// Size-entry indices named where the code refers to them.
enum SizeEntry : int {
  SIZE_CONT_STATES = 0,
  SIZE_DISC_STATES = 1,
  SIZE_OUTPUT_PORTS = 2,
  SIZE_INPUT_PORTS = 3,
  SIZE_SAMPLE_TIMES = 4,
  SIZE_PARAMS_EXPECTED = 5,
  SIZE_PARAMS_GIVEN = 6,
  SIZE_NONSAMPLED_ZCS = 11,
  SIZE_DWORK = 12,
  SIZE_VERSION = 14,
  SIZE_CHECKSUM0 = 15,
  SIZE_SIM_MODE = 19,
  SIZE_MODEL_FLAGS = 20,
  SIZE_OUTPUT_WIDTH = 21,
  SIZE_INPUT_WIDTH = 22,
  SIZE_OPTIONS = 23,
  SIZE_FEEDTHROUGH_INPUTS = 24,
  SIZE_DWORK_WIDTH = 25,
  SIZE_PORT_BASED = 30,
};

/// The option bit the command-line size query adds to the options entry it returns.
constexpr uint32_t SS_OPTION_SIZES_QUERY = 0x2000;

/// Method codes of the mexFunction method call (nlhs below 0).
enum MethodCode : int32_t {
  SS_CALL_MDL_INITIALIZE_SAMPLE_TIMES = 101,
  SS_CALL_MDL_INITIALIZE_CONDITIONS = 102,  // optional method, no block has it
  SS_CALL_MDL_GET_TIME_OF_NEXT_VAR_HIT = 103,
  SS_CALL_MDL_OUTPUTS = 104,
  SS_CALL_MDL_UPDATE = 105,
  SS_CALL_MDL_DERIVATIVES = 106,  // optional method, no block has it
  SS_CALL_MDL_TERMINATE = 107,
  SS_CALL_MDL_ZERO_CROSSINGS = 108,
  SS_CALL_MDL_PROJECTION = 109,  // optional method, no block has it
  SS_CALL_MDL_START = 117,
};

/// Capacity of one record. A block asking for more is refused like any failing setter.
constexpr int SS_MAX_PORTS = 32;
constexpr int SS_MAX_DWORK = 128;
constexpr int SS_DWORK_NAME_LENGTH = 32;

struct SimStruct;

/// The eight methods a plug-in stores in the record at binding.
struct SimStructMethods {
  void (*mdlInitializeSizes)(SimStruct* S);
  void (*mdlInitializeSampleTimes)(SimStruct* S);
  void (*mdlStart)(SimStruct* S);
  void (*mdlGetTimeOfNextVarHit)(SimStruct* S);
  void (*mdlOutputs)(SimStruct* S, int_T tid);
  void (*mdlUpdate)(SimStruct* S, int_T tid);
  void (*mdlZeroCrossings)(SimStruct* S);
  void (*mdlTerminate)(SimStruct* S);
};

struct PortRecord {
  int32_t numDimensions;      // 1 for a vector, 2 for a matrix, 0 before registration
  int32_t dims[2];            // width (and 1) for a vector, rows and columns for a matrix
  int32_t width;              // number of elements
  int32_t dataType;           // DYNAMICALLY_TYPED until set
  int32_t directFeedthrough;  // inputs only; the host default is 0
  int32_t overwritable;       // inputs only
  int32_t optimOpts;          // reuse option
  real_T sampleTime;
  real_T offsetTime;
  // Storage, attached by the host after registration.
  const real_T** signalPtrs;           // inputs: one pointer per element
  real_T* signal;                      // outputs: contiguous elements
  const PortDescription* description;  // name, unit and meaning, if the block gives them
};

struct DWorkRecord {
  char name[SS_DWORK_NAME_LENGTH];
  int32_t width;
  int32_t dataType;
  void* data;  // attached by the host after registration
};

/// Operations the host offers a block through its record, each with the host's own context.
/// Every member may be null: a null operation accepts every setter, allocates from the process
/// heap and ignores reports.
struct HostOperations {
  void* host;  // handed back to every operation
  /// Null if the host accepts this registration setter, else the host's error message.
  const char* (*refuseSetter)(void* host, const char* setter);
  /// The block's instance records; memory that std::free gives back (the process heap's).
  void* (*allocate)(void* host, size_t bytes);
  /// A table evaluation outside the data of axis `axis` (index into the block's table axes).
  OutOfRangeReport reportOutOfRange;
};

struct SimStruct {
  int32_t sizes[SIMSTRUCT_NUM_SIZES];
  const char* sfunctionName;  // the host's name for the block: its file name without extension
  SimStructMethods methods;

  int32_t numSampleTimes;
  real_T sampleTimes[4];
  real_T offsetTimes[4];

  PortRecord outputs[SS_MAX_PORTS];
  PortRecord inputs[SS_MAX_PORTS];
  DWorkRecord dwork[SS_MAX_DWORK];

  const mxArray* const* dialogParams;  // the dialog parameters given by the host

  void* userData;
  const void* parameterRecord;
  const char* errorStatus;

  real_T time;
  bool majorTimeStep;
  bool variableStepSolver;
  real_T* nonsampledZCs;

  // What the block declares about itself at registration, beyond its sizes.
  const TableAxisDescription* tableAxes;
  int32_t numTableAxes;
  const BlockEventTime* eventTimes;
  int32_t numEventTimes;

  HostOperations operations;
};

/// Puts a record into the state a host hands to a block before registration: all counts zero,
/// port data types not set, port sample times inherited (-1.0).
inline void ssInitializeRecord(SimStruct* S) {
  std::memset(static_cast<void*>(S), 0, sizeof(SimStruct));
  for (int i = 0; i < SS_MAX_PORTS; ++i) {
    PortRecord* ports[2] = {&S->outputs[i], &S->inputs[i]};
    for (PortRecord* port : ports) {
      port->dataType = DYNAMICALLY_TYPED;
      port->sampleTime = -1.0;
      port->offsetTime = -1.0;
    }
  }
  for (int i = 0; i < SS_MAX_DWORK; ++i) S->dwork[i].dataType = DYNAMICALLY_TYPED;
}

// ---- Setter refusal ----------------------------------------------------------------------

/// Tells whether the host refuses this registration setter; a refusal puts the host's own error
/// in place.
inline bool ssSetterRefused(SimStruct* S, const char* setter) {
  if (S->operations.refuseSetter == nullptr) return false;
  const char* message = S->operations.refuseSetter(S->operations.host, setter);
  if (message == nullptr) return false;
  S->errorStatus = message;
  return true;
}

/// A count or index beyond what the record holds, refused with the host's own error.
inline bool ssRefuseBeyondCapacity(SimStruct* S) {
  S->errorStatus = "The host record cannot hold the registration asked for";
  return false;
}

// ---- Sizes and options -----------------------------------------------------------------------

inline int32_t ssGetSizeEntry(const SimStruct* S, int entry) { return S->sizes[entry]; }
inline void ssSetSizeEntry(SimStruct* S, int entry, int32_t value) { S->sizes[entry] = value; }
inline void ssSetVersion(SimStruct* S, int32_t version) { S->sizes[SIZE_VERSION] = version; }
inline int32_t ssGetVersion(const SimStruct* S) { return S->sizes[SIZE_VERSION]; }
inline SimulationMode ssGetSimMode(const SimStruct* S) {
  return static_cast<SimulationMode>(S->sizes[SIZE_SIM_MODE]);
}
inline void ssSetSimMode(SimStruct* S, SimulationMode mode) { S->sizes[SIZE_SIM_MODE] = mode; }
inline uint32_t ssGetModelFlags(const SimStruct* S) {
  return static_cast<uint32_t>(S->sizes[SIZE_MODEL_FLAGS]);
}
inline void ssSetModelFlags(SimStruct* S, uint32_t flags) {
  S->sizes[SIZE_MODEL_FLAGS] = static_cast<int32_t>(flags);
}
inline void ssSetNumContStates(SimStruct* S, int n) { S->sizes[SIZE_CONT_STATES] = n; }
inline void ssSetNumDiscStates(SimStruct* S, int n) { S->sizes[SIZE_DISC_STATES] = n; }
inline void ssSetNumSampleTimes(SimStruct* S, int n) {
  S->sizes[SIZE_SAMPLE_TIMES] = n;
  S->numSampleTimes = n;
}
inline void ssSetNumNonsampledZCs(SimStruct* S, int n) { S->sizes[SIZE_NONSAMPLED_ZCS] = n; }
inline int ssGetNumNonsampledZCs(const SimStruct* S) { return S->sizes[SIZE_NONSAMPLED_ZCS]; }
inline void ssSetNumSFcnParams(SimStruct* S, int n) { S->sizes[SIZE_PARAMS_EXPECTED] = n; }
inline int ssGetNumSFcnParams(const SimStruct* S) { return S->sizes[SIZE_PARAMS_EXPECTED]; }
inline int ssGetSFcnParamsCount(const SimStruct* S) { return S->sizes[SIZE_PARAMS_GIVEN]; }
inline void ssSetOptions(SimStruct* S, uint32_t options) {
  S->sizes[SIZE_OPTIONS] = static_cast<int32_t>(options);
}
inline uint32_t ssGetOptions(const SimStruct* S) {
  return static_cast<uint32_t>(S->sizes[SIZE_OPTIONS]);
}
inline void ssSetChecksumVal(SimStruct* S, int index, uint32_t value) {
  S->sizes[SIZE_CHECKSUM0 + index] = static_cast<int32_t>(value);
}
inline uint32_t ssGetChecksumVal(const SimStruct* S, int index) {
  return static_cast<uint32_t>(S->sizes[SIZE_CHECKSUM0 + index]);
}
inline const char* ssGetSFunctionName(const SimStruct* S) { return S->sfunctionName; }

// ---- Ports ------------------------------------------------------------------------------------

inline bool ssSetNumOutputPorts(SimStruct* S, int n) {
  if (ssSetterRefused(S, "ssSetNumOutputPorts")) return false;
  if (n < 0 || n > SS_MAX_PORTS) return ssRefuseBeyondCapacity(S);
  S->sizes[SIZE_OUTPUT_PORTS] = n;
  return true;
}
inline bool ssSetNumInputPorts(SimStruct* S, int n) {
  if (ssSetterRefused(S, "ssSetNumInputPorts")) return false;
  if (n < 0 || n > SS_MAX_PORTS) return ssRefuseBeyondCapacity(S);
  S->sizes[SIZE_INPUT_PORTS] = n;
  return true;
}
inline int ssGetNumOutputPorts(const SimStruct* S) { return S->sizes[SIZE_OUTPUT_PORTS]; }
inline int ssGetNumInputPorts(const SimStruct* S) { return S->sizes[SIZE_INPUT_PORTS]; }

namespace simstruct_detail {
inline void sumWidths(SimStruct* S) {
  int32_t out = 0;
  int32_t in = 0;
  int32_t feedthrough = 0;
  for (int i = 0; i < S->sizes[SIZE_OUTPUT_PORTS]; ++i) out += S->outputs[i].width;
  for (int i = 0; i < S->sizes[SIZE_INPUT_PORTS]; ++i) {
    in += S->inputs[i].width;
    feedthrough += S->inputs[i].directFeedthrough != 0;
  }
  S->sizes[SIZE_OUTPUT_WIDTH] = out;
  S->sizes[SIZE_INPUT_WIDTH] = in;
  S->sizes[SIZE_FEEDTHROUGH_INPUTS] = feedthrough;
}
inline bool setDimensions(SimStruct* S, PortRecord* ports, int count, int index, int numDims,
                          int rows, int cols, const char* setter) {
  if (ssSetterRefused(S, setter)) return false;
  if (index < 0 || index >= count || rows < 0 || cols < 0) return ssRefuseBeyondCapacity(S);
  PortRecord* port = &ports[index];
  port->numDimensions = numDims;
  port->dims[0] = rows;
  port->dims[1] = cols;
  port->width = rows * cols;
  sumWidths(S);
  return true;
}
}  // namespace simstruct_detail

inline bool ssSetOutputPortVectorDimension(SimStruct* S, int port, int width) {
  return simstruct_detail::setDimensions(S, S->outputs, ssGetNumOutputPorts(S), port, 1, width, 1,
                                         "ssSetOutputPortVectorDimension");
}
inline bool ssSetOutputPortMatrixDimensions(SimStruct* S, int port, int rows, int cols) {
  return simstruct_detail::setDimensions(S, S->outputs, ssGetNumOutputPorts(S), port, 2, rows, cols,
                                         "ssSetOutputPortMatrixDimensions");
}
inline bool ssSetInputPortVectorDimension(SimStruct* S, int port, int width) {
  return simstruct_detail::setDimensions(S, S->inputs, ssGetNumInputPorts(S), port, 1, width, 1,
                                         "ssSetInputPortVectorDimension");
}
inline bool ssSetInputPortMatrixDimensions(SimStruct* S, int port, int rows, int cols) {
  return simstruct_detail::setDimensions(S, S->inputs, ssGetNumInputPorts(S), port, 2, rows, cols,
                                         "ssSetInputPortMatrixDimensions");
}

inline void ssSetOutputPortDataType(SimStruct* S, int port, int32_t type) {
  S->outputs[port].dataType = type;
}
inline void ssSetInputPortDataType(SimStruct* S, int port, int32_t type) {
  S->inputs[port].dataType = type;
}
inline void ssSetOutputPortSampleTime(SimStruct* S, int port, real_T t) {
  S->outputs[port].sampleTime = t;
}
inline void ssSetOutputPortOffsetTime(SimStruct* S, int port, real_T t) {
  S->outputs[port].offsetTime = t;
}
inline void ssSetInputPortSampleTime(SimStruct* S, int port, real_T t) {
  S->inputs[port].sampleTime = t;
}
inline void ssSetInputPortOffsetTime(SimStruct* S, int port, real_T t) {
  S->inputs[port].offsetTime = t;
}
inline void ssSetInputPortDirectFeedThrough(SimStruct* S, int port, int flag) {
  S->inputs[port].directFeedthrough = flag;
  simstruct_detail::sumWidths(S);
}
inline void ssSetInputPortOverWritable(SimStruct* S, int port, int flag) {
  S->inputs[port].overwritable = flag;
}
inline void ssSetOutputPortOptimOpts(SimStruct* S, int port, int opts) {
  S->outputs[port].optimOpts = opts;
}
inline void ssSetInputPortOptimOpts(SimStruct* S, int port, int opts) {
  S->inputs[port].optimOpts = opts;
}
inline int ssGetOutputPortWidth(const SimStruct* S, int port) { return S->outputs[port].width; }
inline int ssGetInputPortWidth(const SimStruct* S, int port) { return S->inputs[port].width; }

/// One pointer per element of input `port`; the elements need not be contiguous.
inline InputRealPtrsType ssGetInputPortRealSignalPtrs(const SimStruct* S, int port) {
  return S->inputs[port].signalPtrs;
}
/// The contiguous elements of output `port`.
inline real_T* ssGetOutputPortRealSignal(const SimStruct* S, int port) {
  return S->outputs[port].signal;
}

// ---- Sample times ----------------------------------------------------------------------------

inline void ssSetSampleTime(SimStruct* S, int index, real_T period) {
  S->sampleTimes[index] = period;
}
inline void ssSetOffsetTime(SimStruct* S, int index, real_T offset) {
  S->offsetTimes[index] = offset;
}

// ---- DWork ----------------------------------------------------------------------------------

inline bool ssSetNumDWork(SimStruct* S, int n) {
  if (ssSetterRefused(S, "ssSetNumDWork")) return false;
  if (n < 0 || n > SS_MAX_DWORK) return ssRefuseBeyondCapacity(S);
  S->sizes[SIZE_DWORK] = n;
  return true;
}
inline int ssGetNumDWork(const SimStruct* S) { return S->sizes[SIZE_DWORK]; }
inline void ssSetDWorkName(SimStruct* S, int index, const char* name) {
  const size_t length = std::min(std::strlen(name), size_t{SS_DWORK_NAME_LENGTH - 1});
  std::memcpy(S->dwork[index].name, name, length);
  S->dwork[index].name[length] = '\0';
}
inline void ssSetDWorkWidth(SimStruct* S, int index, int width) {
  S->dwork[index].width = width;
  int32_t total = 0;
  for (int i = 0; i < S->sizes[SIZE_DWORK]; ++i) total += S->dwork[i].width;
  S->sizes[SIZE_DWORK_WIDTH] = total;
}
inline void ssSetDWorkDataType(SimStruct* S, int index, int32_t type) {
  S->dwork[index].dataType = type;
}
inline void* ssGetDWork(const SimStruct* S, int index) { return S->dwork[index].data; }

// ---- Run-time data --------------------------------------------------------------------------

inline real_T ssGetT(const SimStruct* S) { return S->time; }
inline bool ssIsMajorTimeStep(const SimStruct* S) { return S->majorTimeStep; }
inline bool ssIsVariableStepSolver(const SimStruct* S) { return S->variableStepSolver; }
inline real_T* ssGetNonsampledZCs(const SimStruct* S) { return S->nonsampledZCs; }
inline void ssSetUserData(SimStruct* S, void* data) { S->userData = data; }
inline void* ssGetUserData(const SimStruct* S) { return S->userData; }
/// The parameter-record slot: a block's constant parameter record, handed over in mdlStart.
inline void ssSetParameterRecord(SimStruct* S, const void* record) { S->parameterRecord = record; }
inline const void* ssGetParameterRecord(const SimStruct* S) { return S->parameterRecord; }
inline void ssSetErrorStatus(SimStruct* S, const char* message) { S->errorStatus = message; }
inline const char* ssGetErrorStatus(const SimStruct* S) { return S->errorStatus; }

/// Memory for one of the block's instance records, from the process heap unless the host
/// allocates for it; std::free gives it back. Null if there is none.
inline void* ssAllocateInstanceMemory(SimStruct* S, size_t bytes) {
  if (S->operations.allocate != nullptr) return S->operations.allocate(S->operations.host, bytes);
  return std::malloc(bytes);
}

// ---- Descriptions ---------------------------------------------------------------------------

inline void ssSetOutputPortDescription(SimStruct* S, int port, const PortDescription* d) {
  S->outputs[port].description = d;
}
inline void ssSetInputPortDescription(SimStruct* S, int port, const PortDescription* d) {
  S->inputs[port].description = d;
}
/// The axes of the block's tables; the block reports values outside them with ssReportOutOfRange.
inline void ssSetTableAxes(SimStruct* S, const TableAxisDescription* axes, int n) {
  S->tableAxes = axes;
  S->numTableAxes = n;
}
/// The times at which the block's own schedules step, in increasing order.
inline void ssSetEventTimes(SimStruct* S, const BlockEventTime* events, int n) {
  S->eventTimes = events;
  S->numEventTimes = n;
}
/// Tells the host that a table of the block was evaluated at `value`, outside the data of axis
/// `axis`. The block's outputs do not depend on what the host does with it.
inline void ssReportOutOfRange(SimStruct* S, int axis, double value) {
  if (S->operations.reportOutOfRange != nullptr) {
    S->operations.reportOutOfRange(S->operations.host, axis, value);
  }
}
