// finmix_sf: the four fin deflections (d1, d2, d3, d4), each scaled by a common factor k, combined
// in the pairs of opposite fins (1 and 3, 2 and 4) and in the differential (1 + 2) - (3 + 4).
// Each pair gives the sum of its scaled deflections and that sum times its lever arm; the
// differential is multiplied by a third arm. The sum of fins 1 and 3 leaves with the gain -1.0.
#include "block.h"

namespace {

// A product, not a negation: the build keeps it a multiplication (cmake/Flags.cmake).
constexpr double kGain = -1.0;

enum Input : int {
  kArmPair13 = 0,
  kDeflections = 1,  // d1, d2, d3, d4
  kArmPair24 = 2,
  kScale = 3,  // k
  kArmDifferential = 4,
};

// The common factor is the dynamic pressure in a vehicle diagram, so a scaled fin deflection is in
// pascal radians and its product with an arm in pascal radian metres: what the outputs carry is
// the deflections scaled, not yet a force or a moment (that takes the fins' force slope and area).
constexpr const char* kFins[] = {"fin1", "fin2", "fin3", "fin4"};

constexpr PortSpec kOutputs[] = {
    vectorPort(1, {"pair13ScaledDeflection", "Pa rad",
                   "fins 1 and 3: scaled deflections summed, negated, -1.0 * (d1 * k + d3 * k)"}),
    vectorPort(1, {"pair13ScaledDeflectionMoment", "Pa rad m",
                   "fins 1 and 3: scaled deflections summed, times their arm, "
                   "(d1 * k + d3 * k) * input 0"}),
    vectorPort(1, {"pair24ScaledDeflection", "Pa rad",
                   "fins 2 and 4: scaled deflections summed, d2 * k + d4 * k"}),
    vectorPort(1, {"pair24ScaledDeflectionMoment", "Pa rad m",
                   "fins 2 and 4: scaled deflections summed, times their arm, "
                   "(d2 * k + d4 * k) * input 2"}),
    vectorPort(1, {"differentialScaledDeflectionMoment", "Pa rad m",
                   "differential of the scaled deflections times its arm, "
                   "((d1 * k + d2 * k) - (d3 * k + d4 * k)) * input 4"}),
};

constexpr PortSpec kInputs[] = {
    vectorPort(1, {"armPair13", "m", "lever arm of the fin 1 and 3 pair"}),
    withElements(vectorPort(4, {"finDeflections", "rad", "fin deflections d1 to d4"}), kFins),
    vectorPort(1, {"armPair24", "m", "lever arm of the fin 2 and 4 pair"}),
    vectorPort(1, {"scale", "Pa", "common factor k of every fin (the dynamic pressure)"}),
    vectorPort(1, {"armDifferential", "m", "lever arm of the differential combination"}),
};

// Fin `fin` (1 to 4) times the common factor.
double scaledFin(const SimStruct* S, int fin) {
  return inputValue(S, kDeflections, fin - 1) * inputValue(S, kScale);
}

void outputs(SimStruct* S, int_T) {
  const double s1 = scaledFin(S, 1);
  const double s3 = scaledFin(S, 3);
  const double pair13 = s1 + s3;
  outputValue(S, 0) = kGain * pair13;
  outputValue(S, 1) = pair13 * inputValue(S, kArmPair13);

  const double s2 = scaledFin(S, 2);
  const double s4 = scaledFin(S, 4);
  const double pair24 = s2 + s4;
  outputValue(S, 2) = pair24;
  outputValue(S, 3) = pair24 * inputValue(S, kArmPair24);

  outputValue(S, 4) = ((s1 + s2) - (s3 + s4)) * inputValue(S, kArmDifferential);
}

}  // namespace

extern const BlockDeclaration blockDeclaration = {
    .name = AEROLOADS_SFUNCTION_NAME,
    .outputPorts = kOutputs,
    .inputPorts = kInputs,
    .checksums = {0x61E8A43DU, 0xC2574B9EU, 0x1FA06D72U, 0xB83C15E4U},
    .mdlOutputs = outputs,
};
