// Vehicle configuration numbers: 1 (79 body stations), 2 (the first 35), 3 (the first 13).
//
// A played-back configuration value becomes a number by truncation toward zero; 1 and 2 are
// tested explicitly and every other value, including the 0.0 played back before the first
// schedule time, means configuration 3.
#pragma once

#include <cstdint>

/// The played-back value truncated toward zero. The schedule data holds only 0.0 to 3.0; a value
/// outside the 32-bit range (or a NaN), whose conversion would be undefined, is taken as 0.
inline int32_t configurationNumber(double playedBack) {
  return (playedBack > -2147483648.0 && playedBack < 2147483648.0)
             ? static_cast<int32_t>(playedBack)
             : 0;
}

/// Index 0, 1 or 2 of the data kept per configuration: 1 and 2 their own, anything else 3.
constexpr int configurationSlot(int32_t configuration) {
  return configuration == 1 ? 0 : configuration == 2 ? 1 : 2;
}
