// Writing a block's outputs: every output port is contiguous host storage of 8-byte reals.
#pragma once

#include "simstruct.h"

/// Element `element` of output `port`, in the host's contiguous storage of that port; the
/// counterpart of inputValue for the outputs.
inline double& outputValue(const SimStruct* S, int port, int element = 0) {
  return ssGetOutputPortRealSignal(S, port)[element];
}
