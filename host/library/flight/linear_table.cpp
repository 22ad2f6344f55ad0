/*
 * Turns checked parameters into a piecewise linear lookup. The two readers reject bad input with
 * an error naming the key, so the table itself checks nothing and a lookup only has to place its
 * argument. A lookup settles NaN, the single-point table and the held ends first, then
 * interpolates in one interval.
 */
#include "linear_table.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "host_error.h"
#include "number_text.h"

namespace aeroloads::flight {

// Needs at least one breakpoint, strictly increasing, and a value for each.
LinearTable::LinearTable(std::vector<double> breakpoints, std::vector<double> values,
                         bool extrapolate)
    : breakpoints_(std::move(breakpoints)), values_(std::move(values)), extrapolate_(extrapolate) {}

double LinearTable::operator()(double u) const {
  if (std::isnan(u)) return std::numeric_limits<double>::quiet_NaN();
  const size_t n = breakpoints_.size();
  // No interval exists here, and the clamp below would get a lower bound of 1 above an upper bound
  // of 0.
  if (n == 1) return values_[0];
  const bool below = u < breakpoints_[0];
  const bool above = u >= breakpoints_[n - 1];
  // The last breakpoint returns its value directly, since interpolating with fraction 1 could
  // round differently.
  if (above && (!extrapolate_ || u == breakpoints_[n - 1])) return values_[n - 1];
  if (below && !extrapolate_) return values_[0];
  // The interval whose start is the last breakpoint at or below u; the end ones beyond.
  size_t k = std::upper_bound(breakpoints_.begin(), breakpoints_.end(), u) - breakpoints_.begin();
  // With breakpoints 0, 10, 20: u = 10 finds 2 and gives k = 1; when extrapolating, u = -5 finds 0
  // and gives k = 0, u = 25 finds 3 and gives k = 1.
  k = std::clamp<size_t>(k, 1, n - 1) - 1;
  const double fraction = (u - breakpoints_[k]) / (breakpoints_[k + 1] - breakpoints_[k]);
  return values_[k] + fraction * (values_[k + 1] - values_[k]);
}

std::vector<double> breakpointsOf(const LibraryParameters& p, const std::string& key,
                                  size_t fewest) {
  const nlohmann::json& v = p.value(key);
  const std::string expected = "expected an array of at least " + std::to_string(fewest) +
                               " numbers, each greater than the one before";
  if (!v.is_array()) p.fail(key, expected + ", got " + std::string(v.type_name()));
  if (v.size() < fewest) p.fail(key, expected + ", got " + std::to_string(v.size()));
  std::vector<double> values;
  for (size_t i = 0; i < v.size(); ++i) {
    const std::string at = p.pathOf(key) + "[" + std::to_string(i) + "]: ";
    if (!v[i].is_number()) throw InputError(at + "expected a number");
    const double x = v[i].get<double>();
    if (!std::isfinite(x)) throw InputError(at + "expected a finite number");
    // Equal neighbours are refused too, as they would make an interval of zero width to divide by.
    if (i > 0 && !(x > values.back())) {
      throw InputError(at + "expected a number greater than the one before (" +
                       formatDecimal(values.back()) + "), got " + formatDecimal(x));
    }
    values.push_back(x);
  }
  return values;
}

std::vector<double> finiteNumbersOf(const LibraryParameters& p, const std::string& key, int n) {
  std::vector<double> values = p.numbers(key, n);
  for (size_t i = 0; i < values.size(); ++i) {
    // The entry reported counts from 0.
    if (!std::isfinite(values[i])) {
      p.fail(key, "expected finite numbers, got " + formatDecimal(values[i]) + " at entry " +
                      std::to_string(i));
    }
  }
  return values;
}

}  // namespace aeroloads::flight
