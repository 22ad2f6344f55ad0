// Statistics of one peak over the cases of a campaign: mean, standard deviation, and the
// distribution-free order-statistic bound.
//
// The bound is the value not exceeded by a fraction `coverage` of all flights (99.73 per cent:
// the three-sigma fraction of a normal distribution), with confidence `confidence` (90 per cent),
// whatever the distribution of the peak. Of n cases ranked from the smallest, the r-th value
// bounds that quantile from above with probability P(B <= r - 1), B binomial with n trials and
// probability `coverage`: the r-th value lies above the quantile unless r or more of the n cases
// fall below it. The bound is the value of the smallest rank r for which that probability reaches
// the confidence. It needs at least ceil(ln(1 - confidence) / ln(coverage)) cases (852 for 99.73
// and 90 per cent): with fewer, even the largest value is not enough and there is no bound. For
// a peak that is a minimum the ranks count from the largest value down.
#pragma once

#include <cstdint>
#include <vector>

namespace aeroloads {

struct BoundSettings {
  double coverage = 0.9973;
  double confidence = 0.90;
};

struct PeakStatistics {
  int64_t count = 0;  // the cases with a value (failed cases and NaN peaks left out)
  double mean = 0.0;
  double standardDeviation = 0.0;  // with n - 1; NaN for fewer than two values
  bool haveBound = false;
  double bound = 0.0;  // NaN without one
  // The bound's rank from the extreme end: 1 = the largest of a maximum, the smallest of a minimum.
  int64_t boundRank = 0;
  int64_t casesNeeded = 0;
};

/// The fewest cases that give a bound.
int64_t casesForBound(const BoundSettings& settings);

/// The smallest rank r (1 to n, from the low end) whose value bounds the quantile with the
/// confidence; 0 when n cases are not enough.
int64_t boundRank(int64_t n, const BoundSettings& settings);

/// Statistics of `values` (in case order; NaN values are left out). `maximum`: a peak whose
/// large values matter.
PeakStatistics peakStatistics(const std::vector<double>& values, bool maximum,
                              const BoundSettings& settings);

}  // namespace aeroloads
