// tiltvec_sf: a vector of magnitude M along the z axis of the reference frame, expressed in body
// axes. The attitude is three angles in radians applied as frame rotations: pitch p about y, then
// yaw y about the new z axis, then roll r about the new x axis. The outputs are M times the third
// column of that frame transformation; with zero yaw they are
// M * (-sin(p), sin(r) * cos(p), cos(r) * cos(p)).
#include <cmath>

#include "block.h"

namespace {

enum Input : int { kRoll = 0, kPitch = 1, kYaw = 2, kMagnitude = 3 };

constexpr PortSpec kOutputs[] = {
    vectorPort(1, {"bodyX", "N", "body x component, (-cos(y) * sin(p)) * M"}),
    vectorPort(
        1, {"bodyY", "N", "body y component, (sin(p) * cos(r) * sin(y) + cos(p) * sin(r)) * M"}),
    vectorPort(
        1, {"bodyZ", "N", "body z component, (-sin(r) * sin(y) * sin(p) + cos(p) * cos(r)) * M"}),
};

constexpr PortSpec kInputs[] = {
    vectorPort(1, {"roll", "rad", "roll angle r about x"}),
    vectorPort(1, {"pitch", "rad", "pitch angle p about y"}),
    vectorPort(1, {"yaw", "rad", "yaw angle y about z"}),
    vectorPort(
        1, {"magnitude", "N", "magnitude M of the vector along the reference z axis (the weight)"}),
};

// The library's sine and cosine straight on the input angle, with no reduction of our own.
double sinOf(const SimStruct* S, int angle) { return std::sin(inputValue(S, angle)); }
double cosOf(const SimStruct* S, int angle) { return std::cos(inputValue(S, angle)); }

void outputs(SimStruct* S, int_T) {
  const double magnitude = inputValue(S, kMagnitude);
  outputValue(S, 0) = ((-cosOf(S, kYaw)) * sinOf(S, kPitch)) * magnitude;
  outputValue(S, 1) = (((sinOf(S, kPitch) * cosOf(S, kRoll)) * sinOf(S, kYaw)) +
                       (cosOf(S, kPitch) * sinOf(S, kRoll))) *
                      magnitude;
  outputValue(S, 2) = ((((-sinOf(S, kRoll)) * sinOf(S, kYaw)) * sinOf(S, kPitch)) +
                       (cosOf(S, kPitch) * cosOf(S, kRoll))) *
                      magnitude;
}

}  // namespace

extern const BlockDeclaration blockDeclaration = {
    .name = AEROLOADS_SFUNCTION_NAME,
    .outputPorts = kOutputs,
    .inputPorts = kInputs,
    .checksums = {0x74D29C0BU, 0x0E6FB358U, 0xE95A7126U, 0x43B8D4AFU},
    .mdlOutputs = outputs,
};
