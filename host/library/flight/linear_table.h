// A table of values over strictly increasing breakpoints, read by linear interpolation: what the
// wind profile and table1D share. Between breakpoints b_k <= u < b_k+1
//     y = v_k + ((u - b_k) / (b_k+1 - b_k)) (v_k+1 - v_k),
// so that every breakpoint gives its own value exactly. Outside the breakpoints the end value is
// held or the end interval extended, as the table is made; a NaN gives NaN.
#pragma once

#include <string>
#include <vector>

#include "library_parameters.h"

namespace aeroloads::flight {

class LinearTable {
 public:
  LinearTable(std::vector<double> breakpoints, std::vector<double> values, bool extrapolate);

  double operator()(double u) const;

 private:
  std::vector<double> breakpoints_;
  std::vector<double> values_;
  bool extrapolate_;
};

/// The parameter `key` as breakpoints: an array of at least `fewest` finite numbers, each greater
/// than the one before. Throws InputError naming the key (and the entry) otherwise.
std::vector<double> breakpointsOf(const LibraryParameters& p, const std::string& key,
                                  size_t fewest);

/// The parameter `key` as `n` finite values: one number for all, or an array of `n`.
std::vector<double> finiteNumbersOf(const LibraryParameters& p, const std::string& key, int n);

}  // namespace aeroloads::flight
