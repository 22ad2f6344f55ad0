// qbar_sf: dynamic pressure from air density and speed, half their product, and six inputs
// passed through to eight outputs (inputs 3 and 4 twice). Input 5 is read by nothing.
#include "block.h"

namespace {

constexpr double kHalf = 0.5;

constexpr PortSpec kOutputs[] = {
    vectorPort(1),  // 0: dynamic pressure, (0.5 * density * speed) * speed
    vectorPort(1),  // 1: speed (input 1)
    vectorPort(1),  // 2: input 3
    vectorPort(1),  // 3: input 6
    vectorPort(1),  // 4: input 4
    vectorPort(1),  // 5: input 7
    vectorPort(1),  // 6: input 2
    vectorPort(1),  // 7: input 3
    vectorPort(1),  // 8: input 4
    vectorPort(1),  // 9: 0.5 * density * speed, dynamic pressure over speed without a division
};

constexpr PortSpec kInputs[] = {
    vectorPort(1),                      // 0: air density
    vectorPort(1),                      // 1: speed
    vectorPort(1),                      // 2: passed to output 6
    vectorPort(1),                      // 3: passed to outputs 2 and 7
    vectorPort(1),                      // 4: passed to outputs 4 and 8
    withoutFeedthrough(vectorPort(1)),  // 5: read by nothing
    vectorPort(1),                      // 6: passed to output 3
    vectorPort(1),                      // 7: passed to output 5
};

double in(const SimStruct* S, int port) { return inputValue(S, port); }

void outputs(SimStruct* S, int_T) {
  const double h = kHalf * in(S, 0);
  outputValue(S, 0) = (h * in(S, 1)) * in(S, 1);
  outputValue(S, 1) = in(S, 1);
  outputValue(S, 2) = in(S, 3);
  outputValue(S, 3) = in(S, 6);
  outputValue(S, 4) = in(S, 4);
  outputValue(S, 5) = in(S, 7);
  outputValue(S, 6) = in(S, 2);
  outputValue(S, 7) = in(S, 3);
  outputValue(S, 8) = in(S, 4);
  outputValue(S, 9) = h * in(S, 1);
}

}  // namespace

extern const BlockDeclaration blockDeclaration = {
    .name = AEROLOADS_SFUNCTION_NAME,
    .outputPorts = kOutputs,
    .inputPorts = kInputs,
    .checksums = {0x51A2B0C1U, 0x7D3E9F04U, 0x0C8A6E25U, 0xE4F1B396U},
    .mdlOutputs = outputs,
};
