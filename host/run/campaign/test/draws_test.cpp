// The counter-based draws: SplitMix64's finaliser, uniforms strictly inside (0, 1), and each
// distribution's rule, from nothing but (seed, case, parameter).
#include <gtest/gtest.h>

#include <cmath>

#include "draws.h"
#include "exact_values.h"

namespace aeroloads {
namespace {

TEST(Draws, MixIsSplitMix64sFinaliser) {
  // SplitMix64 started at 0 gives these first two outputs: mix64 of its first two states.
  EXPECT_EQ(mix64(0x9E3779B97F4A7C15ULL), 0xE220A8397B1DCDAFULL);
  EXPECT_EQ(mix64(0x3C6EF372FE94F82AULL), 0x6E789E6AA1B965F4ULL);
}

// The key chain and word index as documented, computed apart from this code (a Python
// implementation of mix(mix(mix(seed) ^ case) ^ parameter) and mix(key + (k + 1) * golden)):
// the words and uniforms of the first cases of seed 20261218 and a few others.
TEST(Draws, WordsFollowTheDocumentedKeyChainAndWordIndex) {
  const struct {
    uint64_t seed;
    int64_t caseNumber;
    uint64_t parameter, k, word;
    double uniform;
  } kWords[] = {
      {0, 0, 0, 0, 0xE220A8397B1DCDAFULL, 0x1.c4415072f63bap-1},
      {20261218, 0, 0, 0, 0xDE5EFA75CF422653ULL, 0x1.bcbdf4eb9e844p-1},
      {20261218, 0, 0, 1, 0xF4F7DF10A75B5742ULL, 0x1.e9efbe214eb6ap-1},
      {20261218, 1, 0, 0, 0x36629F7CF529177AULL, 0x1.b314fbe7a948ap-3},
      {20261218, 0, 1, 0, 0x13172CD33DC5A1CDULL, 0x1.3172cd33dc5a4p-4},
      {7, 137, 2, 1, 0x9E47CD5C374E5EF7ULL, 0x1.3c8f9ab86e9ccp-1},
      {20261218, 1999, 3, 0, 0x32F27FE202A292AEULL, 0x1.9793ff101514ap-3},
  };
  for (const auto& w : kWords) {
    SCOPED_TRACE(::testing::Message() << "seed " << w.seed << " case " << w.caseNumber
                                      << " parameter " << w.parameter << " word " << w.k);
    EXPECT_EQ(w.word, drawWord(w.seed, w.caseNumber, w.parameter, w.k));
    EXPECT_BITS_EQ(w.uniform, unitInterval(w.word));
  }
  // Normal (10, 2) and uniform (-1, 3) values of parameter 0 in cases 0 to 2 of seed 20261218.
  Distribution normal;
  normal.mean = 10.0;
  normal.standardDeviation = 2.0;
  Distribution uniform;
  uniform.kind = Distribution::Kind::Uniform;
  uniform.low = -1.0;
  uniform.high = 3.0;
  const double kNormals[] = {0x1.60ba7adf3a3b8p+3, 0x1.a4dca5302a660p+3, 0x1.756feccc68e06p+2};
  const double kUniforms[] = {0x1.3cbdf4eb9e844p+1, -0x1.33ac10615add8p-3, -0x1.21905d22a46e2p-1};
  for (int64_t c = 0; c < 3; ++c) {
    EXPECT_BITS_EQ(kNormals[c], drawParameter(normal, 20261218, c, 0)) << "case " << c;
    EXPECT_BITS_EQ(kUniforms[c], drawParameter(uniform, 20261218, c, 0)) << "case " << c;
  }
}

TEST(Draws, UniformsLieStrictlyInsideTheUnitInterval) {
  EXPECT_BITS_EQ(0x1.0p-54, unitInterval(0));
  EXPECT_BITS_EQ(1.0 - 0x1.0p-54, unitInterval(~uint64_t{0}));
  EXPECT_BITS_EQ(0.5 + 0x1.0p-54, unitInterval(uint64_t{1} << 63));
}

TEST(Draws, AWordDependsOnSeedCaseParameterAndIndexAlone) {
  const uint64_t w = drawWord(7, 137, 2, 0);
  EXPECT_EQ(w, drawWord(7, 137, 2, 0));
  for (uint64_t other : {drawWord(8, 137, 2, 0), drawWord(7, 136, 2, 0), drawWord(7, 137, 3, 0),
                         drawWord(7, 137, 2, 1)}) {
    EXPECT_NE(w, other);
  }
}

TEST(Draws, EachDistributionFollowsItsRule) {
  Distribution normal;
  normal.mean = 10.0;
  normal.standardDeviation = 2.0;
  const double u0 = unitInterval(drawWord(3, 5, 1, 0));
  const double u1 = unitInterval(drawWord(3, 5, 1, 1));
  EXPECT_BITS_EQ(10.0 + 2.0 * (std::sqrt(-2.0 * std::log(u0)) * std::cos(6.283185307179586 * u1)),
                 drawParameter(normal, 3, 5, 1));

  Distribution uniform;
  uniform.kind = Distribution::Kind::Uniform;
  uniform.low = -1.0;
  uniform.high = 3.0;
  EXPECT_BITS_EQ(-1.0 + 4.0 * u0, drawParameter(uniform, 3, 5, 1));

  Distribution list;
  list.kind = Distribution::Kind::List;
  list.values = {4.0, 5.0, 6.0};
  for (int64_t c : {0, 1, 2, 3, 7}) {
    EXPECT_EQ(drawParameter(list, 3, c, 1), list.values[static_cast<size_t>(c) % 3]);
  }

  // A choice with weights 0, 1, 3: never the first, the last three times in four.
  Distribution choice;
  choice.kind = Distribution::Kind::Choice;
  choice.values = {1.0, 2.0, 3.0};
  choice.weights = {0.0, 1.0, 3.0};
  int counts[4] = {};
  for (int64_t c = 0; c < 4000; ++c) ++counts[static_cast<int>(drawParameter(choice, 9, c, 0))];
  EXPECT_EQ(counts[1], 0);
  EXPECT_NEAR(counts[3] / 4000.0, 0.75, 0.03);
}

TEST(Draws, NormalDrawsHaveTheirMeanAndSpread) {
  Distribution normal;
  normal.mean = 1.0;
  normal.standardDeviation = 0.5;
  double sum = 0.0, squares = 0.0;
  constexpr int kCases = 20000;
  for (int64_t c = 0; c < kCases; ++c) {
    const double x = drawParameter(normal, 20261218, c, 4);
    sum += x;
    squares += (x - 1.0) * (x - 1.0);
  }
  EXPECT_NEAR(sum / kCases, 1.0, 4 * 0.5 / std::sqrt(kCases));
  EXPECT_NEAR(std::sqrt(squares / kCases), 0.5, 0.01);
}

}  // namespace
}  // namespace aeroloads
