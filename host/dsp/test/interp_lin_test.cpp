// The interpolation run-time routine, called through the shared library as lumpload_sf calls
// it: sample positions 1 .. N, fractional positions, the extended end intervals, the count
// arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "exact_values.h"
#include "mwdsp.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Samples at positions 1..5 that are not on one line, so every interval has its own slope.
const std::vector<double> kSamples = {10.0, 12.0, 18.0, 17.0, 30.0};

// The expected values follow from left + f * (right - left), with f the distance from the 1-based
// left end of the interval. Position 3.25 lies between 18 and 17 and gives 18 + 0.25 * (17 - 18) =
// 17.75.
struct PositionCase {
  const char* name;
  double position;
  double expected;
};

class InterpLin : public ::testing::TestWithParam<PositionCase> {};

// The output starts at -1, which no case expects, so a call that writes nothing fails. NaN is
// tested by kind because its payload bits are not fixed; other results must match bit for bit.
TEST_P(InterpLin, OneChannel) {
  const PositionCase& c = GetParam();
  double out = -1.0;
  MWDSP_Interp_Lin_D(&out, kSamples.data(), &c.position, 5, 1, 1, 1);
  if (std::isnan(c.expected)) {
    EXPECT_TRUE(std::isnan(out));
  } else {
    EXPECT_BITS_EQ(c.expected, out);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, InterpLin,
                         ::testing::Values(PositionCase{"FirstSample", 1.0, 10.0},
                                           PositionCase{"InteriorSample", 3.0, 18.0},
                                           PositionCase{"LastSample", 5.0, 30.0},
                                           PositionCase{"InsideFirstInterval", 1.5, 11.0},
                                           PositionCase{"InsideFallingInterval", 3.25, 17.75},
                                           PositionCase{"InsideLastInterval", 4.5, 23.5},
                                           PositionCase{"HalfBelowFirstExtendsFirstInterval", 0.5,
                                                        9.0},
                                           PositionCase{"JustBelowHalf", 0.4999999999999999,
                                                        10.0 + (0.4999999999999999 - 1.0) * 2.0},
                                           PositionCase{"BelowZero", -1.0, 6.0},
                                           PositionCase{"AboveLastExtendsLastInterval", 5.5, 36.5},
                                           PositionCase{"NaNGivesNaN", kNaN, kNaN}),
                         [](const auto& info) { return std::string(info.param.name); });

// Position N gives the last sample itself. Here the last interval's formula would not: with its
// samples 1 and 1e-17, 1 + 1 * (1e-17 - 1) rounds to 0. Just below N, and above it, the formula is
// used (the values worked out by hand in the same order of operations).
TEST(InterpLin, PositionNGivesTheLastSampleItselfNotTheIntervalsFormula) {
  const double samples[] = {5.0, 1.0, 1e-17};
  const struct {
    double position, expected;
  } kCases[] = {
      {3.0, 1e-17},
      {2.0, 1.0},
      {3.5, 1.0 + 1.5 * (1e-17 - 1.0)},
      {std::nextafter(3.0, 0.0), 1.0 + (std::nextafter(3.0, 0.0) - 2.0) * (1e-17 - 1.0)},
  };
  for (const auto& c : kCases) {
    double out = -1.0;
    MWDSP_Interp_Lin_D(&out, samples, &c.position, 3, 1, 1, 1);
    EXPECT_BITS_EQ(c.expected, out) << "position " << c.position;
  }
  // The same with two samples, and with several positions in one call.
  const double two[] = {1.0, 1e-17};
  const double positions[] = {2.0, 1.0, 2.0};
  double out[3];
  MWDSP_Interp_Lin_D(out, two, positions, 2, 1, 3, 1);
  EXPECT_BITS_EQ(1e-17, out[0]);
  EXPECT_BITS_EQ(1.0, out[1]);
  EXPECT_BITS_EQ(1e-17, out[2]);
}

// One sample has no interval and no slope, so positions below, at and beyond it give the sample
// itself.
TEST(InterpLin, SingleSampleGivesItEverywhere) {
  const double sample = 4.5;
  const double positions[] = {-3.0, 1.0, 2.5};
  double out[3];
  MWDSP_Interp_Lin_D(out, &sample, positions, 1, 1, 3, 1);
  for (double v : out) EXPECT_BITS_EQ(4.5, v);
}

// Samples and results are stored channel after channel. A shared position list is read again for
// each channel: position 1.5 gives 5 in the first and 150 in the second.
TEST(InterpLin, ChannelsShareOrHaveTheirOwnPositions) {
  const double input[] = {0.0, 10.0, 20.0, 100.0, 200.0, 300.0};  // two channels of 3
  const double shared[] = {1.5, 3.0};
  double out[4];
  MWDSP_Interp_Lin_D(out, input, shared, 3, 2, 2, 1);
  EXPECT_EQ((std::vector<double>{5.0, 20.0, 150.0, 300.0}), std::vector<double>(out, out + 4));

  // Now each channel has its own two positions. The second channel reads 2.0 and 2.5, which give
  // 200 and 250.
  const double own[] = {1.5, 3.0, 2.0, 2.5};
  MWDSP_Interp_Lin_D(out, input, own, 3, 2, 2, 2);
  EXPECT_EQ((std::vector<double>{5.0, 20.0, 200.0, 250.0}), std::vector<double>(out, out + 4));
}

struct CountCase {
  const char* name;
  int32_t samples, channels, points, positionChannels;
};

class InterpLinCounts : public ::testing::TestWithParam<CountCase> {};

// The routine reports no error for bad counts; it returns before writing. The -7 in every element
// would reveal even a single write.
TEST_P(InterpLinCounts, OutOfRangeLeavesOutputUntouched) {
  const CountCase& c = GetParam();
  const double input[] = {1.0, 2.0, 3.0};
  const double positions[] = {1.5, 2.5, 1.0};
  double out[3] = {-7.0, -7.0, -7.0};
  MWDSP_Interp_Lin_D(out, input, positions, c.samples, c.channels, c.points, c.positionChannels);
  for (double v : out) EXPECT_BITS_EQ(-7.0, v);
}

// In the last case three channels come with two position channels, which is neither one shared
// list nor one list per channel.
INSTANTIATE_TEST_SUITE_P(
    Cases, InterpLinCounts,
    ::testing::Values(CountCase{"NoSamples", 0, 1, 3, 1}, CountCase{"NegativeSamples", -3, 1, 3, 1},
                      CountCase{"NoChannels", 3, 0, 3, 1}, CountCase{"NoPoints", 3, 1, 0, 1},
                      CountCase{"PositionChannelsNeitherOneNorAll", 1, 3, 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
