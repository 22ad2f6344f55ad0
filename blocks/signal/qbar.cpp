// qbar_sf: dynamic pressure from air density and speed, half their product, and six inputs
// passed through to eight outputs (inputs 3 and 4 twice). Input 5 is read by nothing.
#include "block.h"

namespace {

constexpr double kHalf = 0.5;

// The pass-throughs carry, in a vehicle diagram, the flight condition that the lumped and the
// loads blocks read after this one; their names and units are that role's.
constexpr PortSpec kOutputs[] = {
    vectorPort(1, {"dynamicPressure", "Pa", "(0.5 * density * speed) * speed"}),
    vectorPort(1, {"speed", "m/s", "input 1, the speed, passed through"}),
    vectorPort(1, {"angleOfAttack", "rad", "input 3 passed through"}),
    vectorPort(1, {"pitchRate", "rad/s", "input 6 passed through"}),
    vectorPort(1, {"sideslipAngle", "rad", "input 4 passed through"}),
    vectorPort(1, {"yawRate", "rad/s", "input 7 passed through"}),
    vectorPort(1, {"mach", "1", "input 2 passed through"}),
    vectorPort(1, {"angleOfAttackCopy", "rad", "input 3 passed through a second time"}),
    vectorPort(1, {"sideslipAngleCopy", "rad", "input 4 passed through a second time"}),
    vectorPort(1,
               {"halfDensitySpeed", "kg/(m2 s)",
                "0.5 * density * speed: the dynamic pressure over the speed, without a division"}),
};

constexpr PortSpec kInputs[] = {
    vectorPort(1, {"density", "kg/m3", "air density"}),
    vectorPort(1, {"speed", "m/s", "airspeed; passed to output 1"}),
    vectorPort(1, {"mach", "1", "Mach number; passed to output 6"}),
    vectorPort(1, {"angleOfAttack", "rad", "angle of attack; passed to outputs 2 and 7"}),
    vectorPort(1, {"sideslipAngle", "rad", "sideslip angle; passed to outputs 4 and 8"}),
    withoutFeedthrough(vectorPort(1, {"unused", "1", "read by nothing"})),
    vectorPort(1, {"pitchRate", "rad/s", "pitch rate; passed to output 3"}),
    vectorPort(1, {"yawRate", "rad/s", "yaw rate; passed to output 5"}),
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
