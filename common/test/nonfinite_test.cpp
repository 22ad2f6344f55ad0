// Non-finite constants and the safe arctangent.
#include "nonfinite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// Checks the non-finite constants, the predicates on them and the safe arctangents. Constants and
// angles are compared as bit patterns, because == cannot match a NaN or tell 0.0 from -0.0. The
// fixture fills the shared constants before each test, since the tests read them directly.
uint64_t bits(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}
uint32_t bits(float x) {
  uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

constexpr double kPi = 3.141592653589793;
constexpr double kInf = std::numeric_limits<double>::infinity();

class NonFinite : public ::testing::Test {
 protected:
  void SetUp() override { initNonFinite(8); }
};

TEST_F(NonFinite, ConstantsHoldTheIeeePatternsAndASecondFillKeepsThem) {
  // The refill at the end of round one is what round two checks.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(bits(PosInf), 0x7FF0000000000000U);
    EXPECT_EQ(bits(NegInf), 0xFFF0000000000000U);
    EXPECT_EQ(bits(QuietNaN), 0x7FFFFFFFFFFFFFFFU);
    EXPECT_EQ(bits(PosInfF), 0x7F800000U);
    EXPECT_EQ(bits(NegInfF), 0xFF800000U);
    EXPECT_EQ(bits(QuietNaNF), 0x7FFFFFFFU);
    initNonFinite(8);
  }
}

TEST_F(NonFinite, TestsFollowIeeeComparison) {
  EXPECT_TRUE(isInf(kInf));
  EXPECT_TRUE(isInf(-kInf));
  EXPECT_FALSE(isInf(QuietNaN));
  EXPECT_FALSE(isInf(1e308));
  EXPECT_TRUE(isNaN(QuietNaN));
  // Negation changes only the sign bit, so this NaN differs in bits from QuietNaN and must still
  // be recognised.
  EXPECT_TRUE(isNaN(-std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(isNaN(kInf));
  EXPECT_TRUE(isInfF(PosInfF));
  EXPECT_FALSE(isInfF(QuietNaNF));
  EXPECT_TRUE(isNaNF(QuietNaNF));
  EXPECT_FALSE(isNaNF(NegInfF));
}

struct Atan2Case {
  const char* what;
  double y;
  double x;
  uint64_t expectedBits;
};

TEST_F(NonFinite, SafeArctangentRules) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Two infinities count as their signs, so (inf, -inf) gives atan2(1, -1). Zero over any zero
  // gives +0.0, where std::atan2(0.0, -0.0) would give pi. A NaN argument of either sign gives the
  // one QuietNaN pattern.
  const Atan2Case cases[] = {
      {"both infinite, first quadrant", kInf, kInf, bits(kPi / 4)},
      {"both infinite, fourth quadrant", -kInf, kInf, bits(-kPi / 4)},
      {"both infinite, second quadrant", kInf, -kInf, bits(std::atan2(1.0, -1.0))},
      {"both infinite, third quadrant", -kInf, -kInf, bits(std::atan2(-1.0, -1.0))},
      {"zero over zero", 0.0, 0.0, bits(0.0)},
      {"negative zeros", -0.0, -0.0, bits(0.0)},
      {"zero over negative zero", 0.0, -0.0, bits(0.0)},
      {"positive over zero", 1.0, 0.0, 0x3FF921FB54442D18U},
      {"infinity over negative zero", kInf, -0.0, 0x3FF921FB54442D18U},
      {"negative over zero", -2.0, 0.0, 0xBFF921FB54442D18U},
      {"NaN y", nan, 0.0, 0x7FFFFFFFFFFFFFFFU},
      {"NaN x", 0.0, nan, 0x7FFFFFFFFFFFFFFFU},
      {"negative NaN", 1.0, -nan, 0x7FFFFFFFFFFFFFFFU},
      {"finite over infinity", 5.0, kInf, bits(0.0)},
      {"ordinary", 1.0, -2.0, bits(std::atan2(1.0, -2.0))},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bits(atan2Safe(c.y, c.x)), c.expectedBits) << c.what;
  }
  // The float result must equal the double angle rounded once to float.
  EXPECT_EQ(bits(atan2SafeF(std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::infinity())),
            bits(static_cast<float>(std::atan2(1.0, 1.0))));
  // With x zero only the sign of y picks the quarter turn; the sign of the zero has no effect.
  EXPECT_EQ(bits(atan2SafeF(3.0F, -0.0F)), 0x3FC90FDBU);
  EXPECT_EQ(bits(atan2SafeF(-3.0F, 0.0F)), 0xBFC90FDBU);
  EXPECT_EQ(bits(atan2SafeF(-0.0F, 0.0F)), bits(0.0F));
  EXPECT_EQ(bits(atan2SafeF(std::numeric_limits<float>::quiet_NaN(), 1.0F)), 0x7FFFFFFFU);
}

}  // namespace
