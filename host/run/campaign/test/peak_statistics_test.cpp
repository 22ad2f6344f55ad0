// The order-statistic bound: the rank from the binomial distribution, the cases it needs, and
// the value it picks for a maximum and for a minimum.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "peak_statistics.h"

namespace aeroloads {
namespace {

struct RankCase {
  int64_t n;
  int64_t rank;  // from the low end, 0: no bound; checked against exact rational sums
};
const RankCase kRanks[] = {{851, 0}, {852, 852}, {1000, 1000}, {2000, 1998}, {5000, 4992}};

TEST(PeakStatistics, RankIsTheSmallestWithTheConfidence) {
  const BoundSettings settings;
  EXPECT_EQ(casesForBound(settings), 852);
  for (const RankCase& c : kRanks) {
    EXPECT_EQ(boundRank(c.n, settings), c.rank) << c.n << " cases";
  }
  // 95 per cent of flights with 95 per cent confidence: the classic 59 cases.
  EXPECT_EQ(casesForBound({0.95, 0.95}), 59);
  EXPECT_EQ(boundRank(59, {0.95, 0.95}), 59);
}

TEST(PeakStatistics, MeanSpreadAndBoundOfRankedCases) {
  std::vector<double> values(2000);
  std::iota(values.begin(), values.end(), 1.0);  // 1 to 2000
  values.push_back(std::nan(""));                // a failed case: left out
  const PeakStatistics max = peakStatistics(values, true, {});
  EXPECT_EQ(max.count, 2000);
  EXPECT_EQ(max.mean, 1000.5);
  EXPECT_NEAR(max.standardDeviation, std::sqrt(2000.0 * 2001.0 / 12.0), 1e-9);
  ASSERT_TRUE(max.haveBound);
  EXPECT_EQ(max.bound, 1998.0);  // the third largest
  EXPECT_EQ(max.boundRank, 3);
  const PeakStatistics min = peakStatistics(values, false, {});
  EXPECT_EQ(min.bound, 3.0);  // the third smallest
  EXPECT_EQ(min.boundRank, 3);
}

TEST(PeakStatistics, TooFewCasesGiveNoBound) {
  const PeakStatistics st = peakStatistics({1.0, 2.0, 3.0}, true, {});
  EXPECT_FALSE(st.haveBound);
  EXPECT_TRUE(std::isnan(st.bound));
  EXPECT_EQ(st.casesNeeded, 852);
  EXPECT_TRUE(std::isnan(peakStatistics({5.0}, true, {}).standardDeviation));
  EXPECT_EQ(peakStatistics({}, true, {}).count, 0);
}

}  // namespace
}  // namespace aeroloads
