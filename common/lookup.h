// Breakpoint search with linear extrapolation, and linear interpolation in two and three
// dimensions. Tables are stored with dimension 0 varying fastest. Nothing here allocates, keeps
// state or clips: values outside the breakpoints extrapolate from the end intervals.
//
// These routines sit in the innermost loops of the loads block; they are defined inline here so
// that every caller gets them without a call, with exactly the comparisons and the order of
// operations written below.
#pragma once

#include <cstddef>
#include <cstdint>

/// Element strides {1, N0, N0 * N1} of a 3-D table; entry 0 is never read.
using StrideTriple = uint32_t[3];

/// Interval k with bp[k] <= x < bp[k+1], called only with bp[0] <= x < bp[right].
inline uint32_t bisectInterval(double x, const double* bp, uint32_t start, uint32_t right) {
  uint32_t left = 0;
  uint32_t mid = start;  // the first probe is (maxIndex + 1) >> 1, not (0 + maxIndex) >> 1
  while (right - left > 1U) {
    if (bp[mid] > x) {
      right = mid;
    } else {
      left = mid;
    }
    mid = (right + left) >> 1;
  }
  return left;
}

/// Interval index of x in the strictly increasing breakpoints bp[0..maxIndex], and the fraction
/// of x within it (negative below the range, 1 at the last breakpoint, above 1 beyond it; NaN
/// gives the last interval and a NaN fraction).
inline uint32_t findInterval(double x, const double* bp, uint32_t maxIndex, double& fraction) {
  uint32_t k;
  if (bp[0] > x) {
    k = 0;
    fraction = (x - bp[0]) / (bp[1] - bp[0]);
  } else if (bp[maxIndex] > x) {
    k = bisectInterval(x, bp, (maxIndex + 1U) >> 1, maxIndex);
    fraction = (x - bp[k]) / (bp[k + 1] - bp[k]);
  } else {
    // At or above the last breakpoint, and NaN (both comparisons above are false for it).
    k = maxIndex - 1U;
    fraction = (x - bp[maxIndex - 1U]) / (bp[maxIndex] - bp[maxIndex - 1U]);
  }
  return k;
}

/// An interval of a breakpoint vector and the fraction of a value within it, as findInterval
/// finds them.
///
/// A cell is copied member by member. It is written member by member just before it is handed
/// on, and a copy as one 16-byte block would be a load spanning two stores, which the processor
/// cannot serve from them: it waits until both have reached the cache.
struct Cell {
  uint32_t k;
  double f;

  Cell() = default;
  Cell(const Cell& other) : k(other.k), f(other.f) {}
  Cell& operator=(const Cell& other) {
    k = other.k;
    f = other.f;
    return *this;
  }
};

namespace lookup_detail {
/// How many of the interior breakpoints bp[1] to bp[N - 2] are at or below x, compared two at a
/// time and all at once instead of in a chain of dependent probes. For strictly increasing
/// breakpoints and bp[0] <= x < bp[N - 1] that is the interval bisectInterval finds: exactly
/// bp[1] to bp[k] are at or below x.
template <size_t N>
inline uint32_t interiorAtOrBelow(double x, const double (&bp)[N]) {
  typedef double Pair __attribute__((vector_size(16)));
  typedef long long Counts __attribute__((vector_size(16)));
  const Pair xx = {x, x};
  Counts counts = {0, 0};
  size_t i = 1;
#pragma GCC unroll 16
  for (; i + 2 <= N - 1; i += 2) {
    Pair pair;
    __builtin_memcpy(&pair, &bp[i], sizeof pair);
    counts -= reinterpret_cast<Counts>(pair <= xx);  // a true comparison is all ones: -1
  }
  uint32_t k = static_cast<uint32_t>(counts[0] + counts[1]);
  if (i < N - 1) k += bp[i] <= x ? 1U : 0U;
  return k;
}
}  // namespace lookup_detail

/// findInterval of x over the whole strictly increasing breakpoint vector bp: the same interval
/// and fraction, with the interval inside the range counted (lookup_detail::interiorAtOrBelow)
/// rather than bisected.
template <size_t N>
inline Cell findCell(double x, const double (&bp)[N]) {
  static_assert(N >= 2, "a breakpoint vector has at least two points");
  Cell cell;
  if (bp[0] > x) {
    cell.k = 0;
  } else if (bp[N - 1] > x) {
    cell.k = lookup_detail::interiorAtOrBelow(x, bp);
  } else {
    cell.k = static_cast<uint32_t>(N - 2);  // at or above the last breakpoint, and NaN
  }
  cell.f = (x - bp[cell.k]) / (bp[cell.k + 1] - bp[cell.k]);
  return cell;
}

/// Linear interpolation in a 2-D table with N0 points in dimension 0.
inline double interpolate2D(const uint32_t k[2], const double f[2], const double* table,
                            uint32_t n0) {
  const uint32_t base = k[1] * n0 + k[0];
  const double a = (table[base + 1] - table[base]) * f[0] + table[base];
  const uint32_t base2 = base + n0;
  const double b = (table[base2 + 1] - table[base2]) * f[0] + table[base2];
  return (b - a) * f[1] + a;
}

/// Linear interpolation in a 3-D table: dimension 0 first, then 1, then 2.
inline double interpolate3D(const uint32_t k[3], const double f[3], const double* table,
                            const StrideTriple strides) {
  const uint32_t base = k[2] * strides[2] + k[1] * strides[1] + k[0];
  const auto along0 = [&](uint32_t j) { return (table[j + 1] - table[j]) * f[0] + table[j]; };
  const double p00 = along0(base);
  const double p10 = along0(base + strides[1]);
  const double p01 = along0(base + strides[2]);
  const double p11 = along0(base + strides[2] + strides[1]);
  const double q0 = (p10 - p00) * f[1] + p00;
  const double q1 = (p11 - p01) * f[1] + p01;
  return (q1 - q0) * f[2] + q0;
}

/// interpolate2D at the cells of dimension 0 and dimension 1: what lookup2D gives for the values
/// that were searched into them.
inline double interpolate2D(Cell cell0, Cell cell1, const double* table, uint32_t n0) {
  const uint32_t k[2] = {cell0.k, cell1.k};
  const double f[2] = {cell0.f, cell1.f};
  return interpolate2D(k, f, table, n0);
}

/// findInterval on x0, then on x1, then interpolate2D.
inline double lookup2D(double x0, double x1, const double* bp0, const double* bp1,
                       const double* table, const uint32_t maxIndex[2], uint32_t n0) {
  uint32_t k[2];
  double f[2];
  k[0] = findInterval(x0, bp0, maxIndex[0], f[0]);
  k[1] = findInterval(x1, bp1, maxIndex[1], f[1]);
  return interpolate2D(k, f, table, n0);
}

/// A real-valued index limited to [0, upper] and truncated to an unsigned 32-bit index.
///
/// A NaN index passes both limit tests, and converting NaN to an integer is undefined (on x86 it
/// gives 2^31, far outside any table). It is taken as the upper limit instead, the last interval,
/// as findInterval does for a NaN value: the read stays inside the table.
inline uint32_t clampIndex(double kReal, double upper) {
  if (0.0 > kReal) {
    kReal = 0.0;
  } else if (kReal > upper) {
    kReal = upper;
  } else if (kReal != kReal) {
    kReal = upper;
  }
  constexpr double kTwoTo31 = 2147483648.0;
  if (kReal >= kTwoTo31) {
    return static_cast<uint32_t>(kReal - kTwoTo31) + 0x80000000U;
  }
  return static_cast<uint32_t>(kReal);
}
