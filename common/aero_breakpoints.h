// The breakpoints that index every coefficient table of the loads and the lumped blocks, and the
// conversion of table angles. Each table data file carries its own axes; the tests check that
// they are these, to the bit.
#pragma once

#include <cstdint>
#include <iterator>

/// Mach number breakpoints, 24 points.
inline constexpr double machBreakpoints[24] = {0.2,  0.3,  0.4,  0.5,  0.6,  0.7,  0.8,  0.9,
                                               0.95, 1.0,  1.05, 1.1,  1.2,  1.53, 1.79, 2.01,
                                               2.51, 3.01, 3.54, 3.55, 4.01, 4.96, 5.95, 7.96};

/// Signed angle breakpoints in degrees, 14 points; 0 is not a breakpoint, so -2 to 2 degrees is
/// one interval and an odd table passes through 0.0 at 0 degrees.
inline constexpr double signedAngleBreakpoints[14] = {-20.0, -14.0, -10.0, -8.0, -6.0, -4.0, -2.0,
                                                      2.0,   4.0,   6.0,   8.0,  10.0, 14.0, 20.0};

/// Angle magnitude breakpoints in degrees, 8 points.
inline constexpr double angleMagnitudeBreakpoints[8] = {0.0, 2.0, 4.0, 6.0, 8.0, 10.0, 14.0, 20.0};

/// The index of each vector's last breakpoint, the `maxIndex` its searches take: 23, 13 and 7.
inline constexpr uint32_t machLastIndex = std::size(machBreakpoints) - 1;
inline constexpr uint32_t signedAngleLastIndex = std::size(signedAngleBreakpoints) - 1;
inline constexpr uint32_t angleMagnitudeLastIndex = std::size(angleMagnitudeBreakpoints) - 1;

/// 180 / pi: every angle that indexes a table is converted with it.
inline constexpr double radiansToDegrees = 57.29577951308232;
