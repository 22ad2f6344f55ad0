// The block skeleton: registration from the declaration, start, allocation, terminate and stubs.
#include "skeleton.h"

#include <cstdio>
#include <cstdlib>

#include "block.h"
#include "nonfinite.h"
#include "playback.h"

namespace {

// Turns the single blockDeclaration into a host block: bindMethods fills the method table, and the
// methods read ports, work vectors, table axes and parameters from the declaration.
// mdlInitializeSizes registers the layout, and mdlStart later allocates the instance record and
// binds each schedule to its work vectors, so sizes must come first. The instance record travels
// in the host's user data pointer to mdlTerminate, which frees it. Problems reach the host through
// the error status or an early return.
const BlockDeclaration& block() { return blockDeclaration; }

bool registerPortDimensions(SimStruct* S, bool output, int index, const PortSpec& port) {
  if (port.shape == PortShape::Matrix) {
    return output ? ssSetOutputPortMatrixDimensions(S, index, port.rows, port.cols)
                  : ssSetInputPortMatrixDimensions(S, index, port.rows, port.cols);
  }
  // For a shape other than Matrix, rows alone is the width and cols is ignored.
  return output ? ssSetOutputPortVectorDimension(S, index, port.rows)
                : ssSetInputPortVectorDimension(S, index, port.rows);
}

void mdlInitializeSampleTimes(SimStruct* S) {
  // Period 0.0 with offset 0.0 is the S-function convention for continuous sample time.
  ssSetSampleTime(S, 0, 0.0);
  ssSetOffsetTime(S, 0, 0.0);
}

// Allocates InstanceData and, where the block has one, BlockSignals; hands over the parameter
// record and the checksum words. The process heap owns both records (mdlTerminate frees them).
bool allocateInstance(SimStruct* S) {
  auto* instance = static_cast<InstanceData*>(ssAllocateInstanceMemory(S, sizeof(InstanceData)));
  if (instance == nullptr) {
    ssSetErrorStatus(S, kAllocationMessage);
    return false;
  }
  // Null marks "no signals" for mdlTerminate, both for blocks that declare none and when the
  // second allocation fails.
  instance->blockSignals = nullptr;
  instance->unused1 = nullptr;
  instance->unused2 = nullptr;
  // Stored before the signals are allocated, so that mdlTerminate can still find and free the
  // record if that allocation fails.
  ssSetUserData(S, instance);

  const int32_t reals = block().blockSignalsReals;
  if (reals > 0) {
    auto* signals = static_cast<double*>(
        ssAllocateInstanceMemory(S, sizeof(double) * static_cast<size_t>(reals)));
    if (signals == nullptr) {
      ssSetErrorStatus(S, kAllocationMessage);
      return false;
    }
    instance->blockSignals = signals;
    for (int32_t i = 0; i < reals; ++i) signals[i] = 0.0;
  }
  if (block().parameterRecord != nullptr) ssSetParameterRecord(S, block().parameterRecord);
  for (int i = 0; i < 4; ++i) ssSetChecksumVal(S, i, block().checksums[i]);
  return true;
}

void mdlStart(SimStruct* S) {
  initNonFinite(sizeof(double));
  // Rejected before anything is allocated; mdlTerminate accepts a null user data pointer.
  if (!ssIsVariableStepSolver(S)) {
    ssSetErrorStatus(S, kFixedStepMessage);
    return;
  }
  allocateInstance(S);
  // The status covers both allocations, so the boolean result is not needed; binding goes ahead
  // only when no error is set.
  if (ssGetErrorStatus(S) != nullptr) return;
  // Binding also resets the remembered interval to 0, so a restarted simulation does not search
  // from where the last run ended.
  for (const ScheduleBinding& schedule : block().schedules) {
    bindTimeTable(dwork<TimeTable>(S, schedule.tableWork), *dwork<int32_t>(S, schedule.indexWork),
                  schedule.timeVector);
  }
}

void mdlUpdate(SimStruct*, int_T) {}

void mdlTerminate(SimStruct* S) {
  auto* instance = static_cast<InstanceData*>(ssGetUserData(S));
  if (instance != nullptr && instance->blockSignals != nullptr) {
    // The signals go first because their only pointer lives inside the instance record.
    std::free(instance->blockSignals);
    instance->blockSignals = nullptr;
  }
  if (instance != nullptr) {
    std::free(instance);
    // Clearing the pointer makes a second terminate do nothing instead of freeing twice.
    ssSetUserData(S, nullptr);
  }
}

void zeroCrossingsStub(SimStruct* S) { ssSetErrorStatus(S, kZeroCrossingStubMessage); }
void nextVarHitStub(SimStruct* S) { ssSetErrorStatus(S, kNextVarHitStubMessage); }

}  // namespace

void mdlInitializeSizes(SimStruct* S) {
  const BlockDeclaration& b = block();
  const bool sizesOnly = ssGetSimMode(S) == SS_SIMMODE_SIZES_CALL_ONLY;

  ssSetNumSampleTimes(S, 1);
  ssSetNumContStates(S, 0);
  ssSetNumNonsampledZCs(S, b.numZeroCrossings);
  // Clears the two lowest flag bits and keeps the rest: 0x7 becomes 0x4.
  ssSetModelFlags(S, ssGetModelFlags(S) & ~uint32_t{0x3});

  if (!ssSetNumOutputPorts(S, static_cast<int>(b.outputPorts.size()))) return;
  for (int i = 0; i < static_cast<int>(b.outputPorts.size()); ++i) {
    if (!registerPortDimensions(S, true, i, b.outputPorts[i])) return;
    // The host receives an address inside blockDeclaration, so the declaration must outlive the
    // block.
    ssSetOutputPortDescription(S, i, &b.outputPorts[i].about);
    // A sizes-only call leaves the data types unset; the dimensions are registered in either mode.
    if (!sizesOnly) ssSetOutputPortDataType(S, i, SS_DOUBLE);
    ssSetOutputPortSampleTime(S, i, 0.0);
    ssSetOutputPortOffsetTime(S, i, 0.0);
    ssSetOutputPortOptimOpts(S, i, 1);
  }

  if (!ssSetNumInputPorts(S, static_cast<int>(b.inputPorts.size()))) return;
  for (int i = 0; i < static_cast<int>(b.inputPorts.size()); ++i) {
    if (!registerPortDimensions(S, false, i, b.inputPorts[i])) return;
    ssSetInputPortDescription(S, i, &b.inputPorts[i].about);
    if (!sizesOnly) ssSetInputPortDataType(S, i, SS_DOUBLE);
    if (b.inputPorts[i].feedthrough) ssSetInputPortDirectFeedThrough(S, i, 1);
    ssSetInputPortSampleTime(S, i, 0.0);
    ssSetInputPortOffsetTime(S, i, 0.0);
    ssSetInputPortOverWritable(S, i, 0);
    ssSetInputPortOptimOpts(S, i, 0);
  }

  ssSetSizeEntry(S, SIZE_PORT_BASED, 1);
  ssSetTableAxes(S, b.tableAxes.data(), static_cast<int>(b.tableAxes.size()));
  ssSetEventTimes(S, b.eventTimes.data(), static_cast<int>(b.eventTimes.size()));

  if (!b.dwork.empty()) {
    if (!ssSetNumDWork(S, static_cast<int>(b.dwork.size()))) return;
    for (int i = 0; i < static_cast<int>(b.dwork.size()); ++i) {
      char name[SS_DWORK_NAME_LENGTH];
      // Work vector 3 is named "DWORK3"; snprintf cuts a longer name to the buffer and still
      // terminates it.
      std::snprintf(name, sizeof name, "DWORK%d", i);
      ssSetDWorkName(S, i, name);
      ssSetDWorkWidth(S, i, b.dwork[i].width);
      ssSetDWorkDataType(S, i, b.dwork[i].type);
    }
  }

  ssSetNumSFcnParams(S, 0);
  if (ssGetSFcnParamsCount(S) != 0) return;  // the host reports the mismatch
  // Options are registered only when no earlier step has set an error.
  if (ssGetErrorStatus(S) != nullptr) return;
  ssSetOptions(S, kBlockOptions);
}

void bindMethods(SimStruct* S) {
  S->methods.mdlInitializeSizes = mdlInitializeSizes;
  S->methods.mdlInitializeSampleTimes = mdlInitializeSampleTimes;
  S->methods.mdlStart = mdlStart;
  S->methods.mdlGetTimeOfNextVarHit = nextVarHitStub;
  S->methods.mdlOutputs = block().mdlOutputs;
  S->methods.mdlUpdate = mdlUpdate;
  // A block without its own routine gets the stub, so a call from the host ends in an error
  // message rather than a null call.
  S->methods.mdlZeroCrossings =
      block().mdlZeroCrossings != nullptr ? block().mdlZeroCrossings : zeroCrossingsStub;
  S->methods.mdlTerminate = mdlTerminate;
}
