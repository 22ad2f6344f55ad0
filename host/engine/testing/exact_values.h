// Exact values for any test, with or without a loaded plug-in: the bits of a double, and a
// decimal stated in a description compared to the digits it is written with.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace aeroloads::testing {

/// Expects `actual` to round to the decimal `stated` ("0.3502", "-7.7126e-05"): within half a
/// unit of its last written digit, counting at least four significant digits.
void expectStated(double actual, const std::string& stated);

inline uint64_t bitsOf(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}
inline double fromBits(uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

}  // namespace aeroloads::testing

/// Bitwise equality of two doubles, with both values shown in hex on failure.
#define EXPECT_BITS_EQ(expected, actual)                                                  \
  EXPECT_EQ(::aeroloads::testing::bitsOf(expected), ::aeroloads::testing::bitsOf(actual)) \
      << "expected " << (expected) << ", got " << (actual)
