// What the loads block and the lumped block share about the vehicle's aerodynamics besides the
// breakpoints: the reference sizes of each configuration and the total angle of attack.
//
// Arrays chosen by configuration are indexed by configurationSlot: 1 and 2 are their own, every
// other value (3, and the 0.0 played back before the first schedule time) is configuration 3.
#pragma once

#include <cmath>

/// Reference diameter (metres) of each configuration, by slot.
inline constexpr double referenceDiameter[3] = {1.46, 1.46, 0.858};

/// Reference area (square metres) of each configuration, by slot: pi * (d * d) / 4 of the
/// diameter, to the bit.
inline constexpr double referenceArea[3] = {1.6741547250980005, 1.6741547250980005,
                                            0.5781818535593191};

/// Bounds of the cosine product before its arccosine.
inline constexpr double cosineUpperBound = 1.0;
inline constexpr double cosineLowerBound = -1.0;

/// The total angle of attack in radians, 0 to pi: the arccosine of cos(theta1) * cos(theta2).
/// Rounding can put the product just outside [-1, 1]; the clamp gives 0 or pi there, not NaN. A
/// NaN angle passes both tests and gives NaN.
inline double totalAngleOfAttack(double theta1, double theta2) {
  const double cosineProduct = std::cos(theta1) * std::cos(theta2);
  if (cosineProduct > cosineUpperBound) return std::acos(cosineUpperBound);
  if (cosineProduct < cosineLowerBound) return std::acos(cosineLowerBound);
  return std::acos(cosineProduct);
}
