// gimbal_sf: the engine's force and moment in body axes from the thrust T, five base terms, the
// lever arm l of the lateral thrust forces and two deflection pairs, (p0, p1) in the x-y plane and
// (q0, q1) in the x-z plane. In each plane T times the second element is a lateral force that
// also acts through the lever arm; T times the first element adds to the moment alone. The moment
// terms of the x-y pair enter with the gain -1.0.
#include "block.h"

namespace {

// A product, not a negation: the build keeps it a multiplication (cmake/Flags.cmake).
constexpr double kGain = -1.0;

enum Input : int {
  kThrust = 0,
  kBaseMomentY = 1,
  kBaseForceZ = 2,
  kBaseMomentZ = 3,
  kBaseForceY = 4,
  kMomentX = 5,
  kLeverArm = 6,
  kPairXY = 7,  // (p0, p1)
  kPairXZ = 8,  // (q0, q1)
};

constexpr const char* kPairXYElements[] = {"p0", "p1"};
constexpr const char* kPairXZElements[] = {"q0", "q1"};
// The two elements of a pair are not alike: thrust times the first adds to a moment, so the first
// is a length (the thrust line's offset); thrust times the second is a lateral force, so the
// second is the deflection angle (small-angle).
constexpr const char* kPairUnits[] = {"m", "rad"};

constexpr PortSpec kOutputs[] = {
    vectorPort(1, {"forceX", "N", "engine force along body x, T"}),
    vectorPort(1, {"forceY", "N", "engine force along body y, base force y + T * p1"}),
    vectorPort(1, {"forceZ", "N", "engine force along body z, base force z + T * q1"}),
    vectorPort(1, {"momentX", "N m", "engine moment about body x, passed through"}),
    vectorPort(1, {"momentY", "N m", "engine moment about body y, base + T * q0 + l * (T * q1)"}),
    vectorPort(1, {"momentZ", "N m",
                   "engine moment about body z, -1.0 * (T * p0) + base + -1.0 * (l * (T * p1))"}),
};

constexpr PortSpec kInputs[] = {
    vectorPort(1, {"thrust", "N", "thrust T"}),
    vectorPort(1, {"baseMomentY", "N m", "base moment about y"}),
    vectorPort(1, {"baseForceZ", "N", "base force along z"}),
    vectorPort(1, {"baseMomentZ", "N m", "base moment about z"}),
    vectorPort(1, {"baseForceY", "N", "base force along y"}),
    vectorPort(1, {"momentX", "N m", "moment about x"}),
    vectorPort(1, {"leverArm", "m", "lever arm l of the lateral thrust forces"}),
    withElementUnits(withElements(vectorPort(2, {"deflectionXY", "m, rad",
                                                 "x-y plane pair: p0 the offset by which T * p0 "
                                                 "adds to the moment, p1 the deflection by "
                                                 "which T * p1 is the lateral force"}),
                                  kPairXYElements),
                     kPairUnits),
    withElementUnits(withElements(vectorPort(2, {"deflectionXZ", "m, rad",
                                                 "x-z plane pair: q0 the offset by which T * q0 "
                                                 "adds to the moment, q1 the deflection by "
                                                 "which T * q1 is the lateral force"}),
                                  kPairXZElements),
                     kPairUnits),
};

void outputs(SimStruct* S, int_T) {
  const double thrust = inputValue(S, kThrust);
  outputValue(S, 0) = thrust;

  const double a = thrust * inputValue(S, kPairXY, 0);
  const double b = thrust * inputValue(S, kPairXY, 1);
  outputValue(S, 1) = inputValue(S, kBaseForceY) + b;

  const double c = thrust * inputValue(S, kPairXZ, 0);
  const double d = thrust * inputValue(S, kPairXZ, 1);
  outputValue(S, 2) = inputValue(S, kBaseForceZ) + d;

  outputValue(S, 3) = inputValue(S, kMomentX);

  const double leverArm = inputValue(S, kLeverArm);
  outputValue(S, 4) = (inputValue(S, kBaseMomentY) + c) + (leverArm * d);
  outputValue(S, 5) = ((kGain * a) + inputValue(S, kBaseMomentZ)) + (kGain * (leverArm * b));
}

}  // namespace

extern const BlockDeclaration blockDeclaration = {
    .name = AEROLOADS_SFUNCTION_NAME,
    .outputPorts = kOutputs,
    .inputPorts = kInputs,
    .checksums = {0x2B7C4E91U, 0x96D0135AU, 0x4F8A27C3U, 0xD13E6B08U},
    .mdlOutputs = outputs,
};
