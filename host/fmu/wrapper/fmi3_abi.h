// The FMI 3.0 C interface the wrapper exports, declared from the standard's text: its types, and
// the functions of model exchange and co-simulation with the common ones. The names, argument
// order and types are the ABI an importer calls through; nothing else here is the standard's.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

using fmi3Instance = void*;
using fmi3InstanceEnvironment = void*;
using fmi3FMUState = void*;
using fmi3ValueReference = uint32_t;
using fmi3Float32 = float;
using fmi3Float64 = double;
using fmi3Int8 = int8_t;
using fmi3UInt8 = uint8_t;
using fmi3Int16 = int16_t;
using fmi3UInt16 = uint16_t;
using fmi3Int32 = int32_t;
using fmi3UInt32 = uint32_t;
using fmi3Int64 = int64_t;
using fmi3UInt64 = uint64_t;
using fmi3Boolean = bool;
using fmi3Char = char;
using fmi3String = const fmi3Char*;
using fmi3Byte = uint8_t;
using fmi3Binary = const fmi3Byte*;
using fmi3Clock = bool;

enum fmi3Status : int { fmi3OK, fmi3Warning, fmi3Discard, fmi3Error, fmi3Fatal };
enum fmi3DependencyKind : int {
  fmi3Independent,
  fmi3Constant,
  fmi3Fixed,
  fmi3Tunable,
  fmi3Discrete,
  fmi3Dependent
};
enum fmi3IntervalQualifier : int {
  fmi3IntervalNotYetKnown,
  fmi3IntervalUnchanged,
  fmi3IntervalChanged
};

using fmi3LogMessageCallback = void (*)(fmi3InstanceEnvironment instanceEnvironment,
                                        fmi3Status status, fmi3String category, fmi3String message);
using fmi3IntermediateUpdateCallback = void (*)(
    fmi3InstanceEnvironment instanceEnvironment, fmi3Float64 intermediateUpdateTime,
    fmi3Boolean intermediateVariableSetRequested, fmi3Boolean intermediateVariableGetAllowed,
    fmi3Boolean intermediateStepFinished, fmi3Boolean canReturnEarly,
    fmi3Boolean* earlyReturnRequested, fmi3Float64* earlyReturnTime);
using fmi3ClockUpdateCallback = void (*)(fmi3InstanceEnvironment instanceEnvironment);
using fmi3LockPreemptionCallback = void (*)();
using fmi3UnlockPreemptionCallback = void (*)();

}  // extern "C"
