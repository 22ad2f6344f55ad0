// Breakpoint search with linear extrapolation, and linear interpolation in two and three
// dimensions. Tables are stored with dimension 0 varying fastest. Nothing here allocates, keeps
// state or clips: values outside the breakpoints extrapolate from the end intervals.
//
// These routines sit in the innermost loops of the loads block; they are defined inline here so
// that every caller gets them without a call, with exactly the comparisons and the order of
// operations written below.
#pragma once

#include <cstdint>

/// Element strides {1, N0, N0 * N1} of a 3-D table; entry 0 is never read.
using StrideTriple = uint32_t[3];

/// Interval k with bp[k] <= x < bp[k+1], called only with bp[0] <= x < bp[right].
uint32_t bisectInterval(double x, const double* bp, uint32_t start, uint32_t right);

/// Interval index of x in the strictly increasing breakpoints bp[0..maxIndex], and the fraction
/// of x within it (negative below the range, 1 at the last breakpoint, above 1 beyond it; NaN
/// gives the last interval and a NaN fraction).
uint32_t findInterval(double x, const double* bp, uint32_t maxIndex, double& fraction);

/// Linear interpolation in a 2-D table with N0 points in dimension 0.
double interpolate2D(const uint32_t k[2], const double f[2], const double* table, uint32_t n0);

/// Linear interpolation in a 3-D table: dimension 0 first, then 1, then 2.
double interpolate3D(const uint32_t k[3], const double f[3], const double* table,
                     const StrideTriple strides);

/// findInterval on x0, then on x1, then interpolate2D.
double lookup2D(double x0, double x1, const double* bp0, const double* bp1, const double* table,
                const uint32_t maxIndex[2], uint32_t n0);

/// A real-valued index limited to [0, upper] and truncated to an unsigned 32-bit index.
uint32_t clampIndex(double kReal, double upper);
