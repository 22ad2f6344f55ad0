// fincmd_sf: four fin commands from three command signals; input 1 is added to and subtracted
// from each of inputs 0 and 2. Every output is written before the next is formed.
#include "block.h"

namespace {

enum Input : int { kFirstCommand = 0, kCombined = 1, kSecondCommand = 2 };

constexpr PortSpec kOutputs[] = {
    vectorPort(1, {"fin1Command", "rad", "input 0 + input 1"}),
    vectorPort(1, {"fin2Command", "rad", "input 2 + input 1"}),
    vectorPort(1, {"fin3Command", "rad", "input 0 - input 1"}),
    vectorPort(1, {"fin4Command", "rad", "input 2 - input 1"}),
};

constexpr PortSpec kInputs[] = {
    vectorPort(1,
               {"pitchCommand", "rad", "first command, combined with input 1 into fins 1 and 3"}),
    vectorPort(1, {"rollCommand", "rad", "command added to and subtracted from the other two"}),
    vectorPort(1, {"yawCommand", "rad", "second command, combined with input 1 into fins 2 and 4"}),
};

void outputs(SimStruct* S, int_T) {
  outputValue(S, 0) = inputValue(S, kFirstCommand) + inputValue(S, kCombined);
  outputValue(S, 1) = inputValue(S, kSecondCommand) + inputValue(S, kCombined);
  outputValue(S, 2) = inputValue(S, kFirstCommand) - inputValue(S, kCombined);
  outputValue(S, 3) = inputValue(S, kSecondCommand) - inputValue(S, kCombined);
}

}  // namespace

extern const BlockDeclaration blockDeclaration = {
    .name = AEROLOADS_SFUNCTION_NAME,
    .outputPorts = kOutputs,
    .inputPorts = kInputs,
    .checksums = {0xCA1F6E53U, 0x58B3027DU, 0x9D64A8E1U, 0x2607F3BCU},
    .mdlOutputs = outputs,
};
