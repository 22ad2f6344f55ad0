#include "peak_statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace aeroloads {

int64_t casesForBound(const BoundSettings& s) {
  return static_cast<int64_t>(std::ceil(std::log(1.0 - s.confidence) / std::log(s.coverage)));
}

int64_t boundRank(int64_t n, const BoundSettings& s) {
  // P(B <= r - 1), summed term by term from B = 0; the terms in logarithms, where the small
  // ones underflow to zero harmlessly.
  const double logP = std::log(s.coverage);
  const double logQ = std::log1p(-s.coverage);
  const double logNFactorial = std::lgamma(static_cast<double>(n) + 1.0);
  double cumulative = 0.0;
  for (int64_t r = 1; r <= n; ++r) {
    const auto k = static_cast<double>(r - 1);
    cumulative += std::exp(logNFactorial - std::lgamma(k + 1.0) -
                           std::lgamma(static_cast<double>(n) - k + 1.0) + k * logP +
                           (static_cast<double>(n) - k) * logQ);
    if (cumulative >= s.confidence) return r;
  }
  return 0;
}

PeakStatistics peakStatistics(const std::vector<double>& values, bool maximum,
                              const BoundSettings& settings) {
  PeakStatistics st;
  std::vector<double> v;
  for (double x : values) {
    if (!std::isnan(x)) v.push_back(x);
  }
  st.count = static_cast<int64_t>(v.size());
  st.casesNeeded = casesForBound(settings);
  st.bound = std::numeric_limits<double>::quiet_NaN();
  if (v.empty()) {
    st.mean = st.standardDeviation = st.bound;
    return st;
  }
  double sum = 0.0;
  for (double x : v) sum += x;
  st.mean = sum / static_cast<double>(v.size());
  double squares = 0.0;
  for (double x : v) squares += (x - st.mean) * (x - st.mean);
  st.standardDeviation = v.size() < 2 ? std::numeric_limits<double>::quiet_NaN()
                                      : std::sqrt(squares / static_cast<double>(v.size() - 1));
  const int64_t r = boundRank(st.count, settings);
  if (r > 0) {
    std::sort(v.begin(), v.end());
    st.haveBound = true;
    st.bound = maximum ? v[static_cast<size_t>(r - 1)] : v[v.size() - static_cast<size_t>(r)];
    st.boundRank = st.count - r + 1;
  }
  return st;
}

}  // namespace aeroloads
