/*
 * Builds the infinities and NaNs from their bit patterns at run time, then uses them in the
 * classification tests and the arctangents. initNonFinite has to run first: while the constants
 * are still 0, isInf(0.0) is true and a NaN argument makes atan2Safe return 0.0. The NaN tests
 * need no constants.
 */
#include "nonfinite.h"

#include <cmath>
#include <cstdint>
#include <cstring>

double PosInf = 0.0;
double NegInf = 0.0;
double QuietNaN = 0.0;
float PosInfF = 0.0F;
float NegInfF = 0.0F;
float QuietNaNF = 0.0F;

namespace {

constexpr uint64_t kSignBit = uint64_t{1} << 63;
constexpr uint64_t kExponentAllOnes = uint64_t{0x7FF} << 52;
constexpr uint64_t kFractionAllOnes = (uint64_t{1} << 52) - 1;
constexpr uint32_t kSignBitF = uint32_t{1} << 31;
constexpr uint32_t kExponentAllOnesF = uint32_t{0xFF} << 23;
constexpr uint32_t kFractionAllOnesF = (uint32_t{1} << 23) - 1;

// Copying the bytes keeps the exact bit pattern without breaking the aliasing rules, as a pointer
// cast would.
double fromBits(uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}
float fromBitsF(uint32_t bits) {
  float x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}
uint32_t bitsOfF(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// The constants of atan2Safe: +-pi/2 and -1.0 in both widths.
constexpr double kHalfPi = 1.5707963267948966;
constexpr float kHalfPiF = 1.5707964F;

}  // namespace

void initNonFinite(size_t realSize) {
  // Comes first because the other two 4-byte constants, and the widened ones below, are derived
  // from it.
  PosInfF = fromBitsF(kExponentAllOnesF);
  NegInfF = fromBitsF(bitsOfF(PosInfF) | kSignBitF);
  // 0x7F800000 | 0x007FFFFF = 0x7FFFFFFF; the top fraction bit is set, which makes the NaN quiet.
  QuietNaNF = fromBitsF(bitsOfF(PosInfF) | kFractionAllOnesF);
  if (realSize != 8) {
    // A build whose real type is narrower keeps the 4-byte patterns, widened, in the 8-byte
    // constants: the same infinities and a NaN with the 4-byte fraction bits.
    PosInf = static_cast<double>(PosInfF);
    NegInf = static_cast<double>(NegInfF);
    QuietNaN = static_cast<double>(QuietNaNF);
    return;
  }
  PosInf = fromBits(kExponentAllOnes);
  NegInf = fromBits(kExponentAllOnes | kSignBit);
  QuietNaN = fromBits(kExponentAllOnes | kFractionAllOnes);
}

bool isInf(double x) { return x == PosInf || x == NegInf; }
bool isInfF(float x) { return x == PosInfF || x == NegInfF; }
// Relies on NaN comparing unequal to itself, so compiler options that assume no NaNs would break
// it.
bool isNaN(double x) { return x != x; }
bool isNaNF(float x) { return x != x; }

double atan2Safe(double y, double x) {
  if (isNaN(y) || isNaN(x)) return QuietNaN;
  if (isInf(y) && isInf(x)) {
    // Only the signs matter here: y = +inf, x = -inf becomes atan2(1, -1) = 3pi/4.
    x = x > 0.0 ? 1.0 : -1.0;
    y = y > 0.0 ? 1.0 : -1.0;
    return std::atan2(y, x);
  }
  // Also true for -0.0, so (0.0, -0.0) gives 0.0 where the library gives pi.
  if (x == 0.0) {
    if (y > 0.0) return kHalfPi;
    if (y < 0.0) return -kHalfPi;
    return 0.0;
  }
  return std::atan2(y, x);
}

float atan2SafeF(float y, float x) {
  if (isNaNF(y) || isNaNF(x)) return static_cast<float>(QuietNaN);
  if (isInfF(y) && isInfF(x)) {
    x = x > 0.0F ? 1.0F : -1.0F;
    y = y > 0.0F ? 1.0F : -1.0F;
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
  }
  if (x == 0.0F) {
    if (y > 0.0F) return kHalfPiF;
    if (y < 0.0F) return -kHalfPiF;
    return 0.0F;
  }
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}
