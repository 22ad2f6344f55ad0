// The host methods every block shares, built from its blockDeclaration.
#pragma once

#include "simstruct.h"

/// The messages the skeleton hands to the host's error status.
inline constexpr const char* kFixedStepMessage =
    "This generated S-function cannot be used in a simulation with a solver "
    "type of fixed-step because this S-function was created from a model with solver type of "
    "variable-step solver and it has continuous time blocks. See the Solver page of the "
    "simulation parameters dialog.";
inline constexpr const char* kAllocationMessage = "memory allocation error in generated S-Function";
inline constexpr const char* kZeroCrossingStubMessage =
    "To have nonsampled zero crossings, you must define MDL_ZERO_CROSSINGS and have a "
    "mdlZeroCrossings routine";
inline constexpr const char* kNextVarHitStubMessage =
    "To have a variable sample time, you must define MDL_GET_TIME_OF_NEXT_VAR_HIT and add a "
    "mdlGetTimeOfNextVarHit routine";

/// The option bits every block registers (the host's 0x800 and 0x100).
inline constexpr uint32_t kBlockOptions = 0x900;

/// Stores the block's eight methods in the record.
void bindMethods(SimStruct* S);

void mdlInitializeSizes(SimStruct* S);
