/*
 * Turns the digits a decimal is written with into a tolerance for a computed double.
 */
#include "exact_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace aeroloads::testing {

void expectStated(double actual, const std::string& stated) {
  const double value = std::stod(stated);
  std::string mantissa = stated.substr(0, stated.find('e'));
  mantissa.erase(
      std::remove_if(mantissa.begin(), mantissa.end(), [](char c) { return c == '-' || c == '.'; }),
      mantissa.end());
  mantissa.erase(0, mantissa.find_first_not_of('0'));
  const int digits = std::max<int>(static_cast<int>(mantissa.size()), 4);
  // "0.3502" has four digits after its leading zeros and log10 floors to -1, so the unit is 1e-4
  // and the tolerance 5e-5.
  const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(value))) - digits + 1);
  EXPECT_LE(std::fabs(actual - value), 0.5 * unit) << actual << " is not " << stated;
}

}  // namespace aeroloads::testing
