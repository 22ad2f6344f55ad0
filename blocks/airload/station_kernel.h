// The body of every station kernel, for W stations side by side; included only by the kernel
// files station_kernel_*.cpp, each compiled for its own instruction set. Everything here has
// internal linkage, so the linker can never take a copy compiled for a wide instruction set in
// place of one that the rest of the plug-in calls.
//
// For station j with Mach cell (kM, fM), angle cell (kA, fA) and station pair (kS, fS) the
// interpolation forms
//   P00 = (T(kM + 1, kA, kS) - T(kM, kA, kS)) * fM + T(kM, kA, kS), P10 the same at kA + 1,
//   P01, P11 the same at station kS + 1,
//   Q0 = (P10 - P00) * fA + P00, Q1 = (P11 - P01) * fA + P01,
//   result = (Q1 - Q0) * fS + Q0.
// Q0 and Q1 are the Mach-angle stage at stations kS and kS + 1, and every station of a set shares
// the Mach and angle cells, so the stage is formed once per station, W stations per vector, from
// the value and Mach-step rows of station_layout.h. The block's own pairs are (j, 0.0) for every
// station but the last and (n - 2, 1.0) for the last (airload_data.h proves it at build time), so
// the station step of station j reads the stage at j and j + 1: the same vector and the next one
// shifted by a lane. The last station takes the stage difference and value of station n - 2 with
// the fraction 1.0. Each lane does the scalar operations in the scalar order; the stage stays in
// registers from the table rows to the outputs. When the Mach and angle fractions are bounded (all
// but calls far outside the tables, or with a NaN), the step (q1 - q0) * 0.0 + q0 of a pair
// (j, 0.0) is q0 itself to the bit (station_layout.h proves it for every table), so those calls
// store the stage and step the last station alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "station_kernels.h"
#include "station_layout.h"

namespace {

template <int W>
struct LaneTypes;
template <>
struct LaneTypes<2> {
  typedef double Reals __attribute__((vector_size(16)));
  typedef long long Masks __attribute__((vector_size(16)));
};
template <>
struct LaneTypes<4> {
  typedef double Reals __attribute__((vector_size(32)));
  typedef long long Masks __attribute__((vector_size(32)));
};
template <>
struct LaneTypes<8> {
  typedef double Reals __attribute__((vector_size(64)));
  typedef long long Masks __attribute__((vector_size(64)));
};

/// The width of the output vectors, 79 stations, whatever the set.
constexpr int kOutputStations = 79;

template <int W>
struct Lanes {
  using Reals = typename LaneTypes<W>::Reals;
  using Masks = typename LaneTypes<W>::Masks;
  using Indices = std::make_index_sequence<W>;

  static Reals load(const double* p) {
    Reals v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
  }
  static void store(double* p, Reals v) { __builtin_memcpy(p, &v, sizeof v); }
  /// x in every lane, bit for bit (a fraction may be -0.0).
  template <size_t... I>
  static Reals splat(double x, std::index_sequence<I...>) {
    return Reals{((void)I, x)...};
  }

  /// Lanes 1 to W - 1 of `a`, then lane 0 of `b`: the next station of every lane.
  template <size_t... I>
  static Reals nextStation(Reals a, Reals b, std::index_sequence<I...>) {
    return __builtin_shufflevector(a, b, (I + 1)...);
  }
  /// Lane `lane` takes lane `from` of the 2W lanes of (a, b); the others are b's own.
  template <int lane, int from, size_t... I>
  static Reals replaceLane(Reals a, Reals b, std::index_sequence<I...>) {
    return __builtin_shufflevector(a, b, (static_cast<int>(I) == lane ? from : W + I)...);
  }
  /// Lanes `first` to `first` + W - 1 of the 2W lanes of (a, b).
  template <int first, size_t... I>
  static Reals window(Reals a, Reals b, std::index_sequence<I...>) {
    return __builtin_shufflevector(a, b, (first + I)...);
  }
  /// All ones in the lanes before `count`, zeros from there.
  template <size_t... I>
  static constexpr Masks lanesBelow(int count, std::index_sequence<I...>) {
    return Masks{(static_cast<int>(I) < count ? -1LL : 0LL)...};
  }
  /// 1.0 in lane `lane`, 0.0 in the others.
  template <size_t... I>
  static constexpr Reals oneAt(int lane, std::index_sequence<I...>) {
    return Reals{(static_cast<int>(I) == lane ? 1.0 : 0.0)...};
  }
};

/// One output: the coefficients of the Stations stations of one table at one Mach cell and one
/// angle cell, written to out[0] to out[Stations - 1], then +0.0 to out[78]. With
/// kFractionsBounded both fractions are at most kBoundedFraction in magnitude, so the step of
/// every pair (j, 0.0) gives the stage value of station j itself (stageStaysFinite): only the
/// last station steps.
template <int W, bool kFractionsBounded, class Table>
inline void writeCoefficients(const Table& table, Cell mach, Cell angle, double* out) {
  using L = Lanes<W>;
  using Reals = typename L::Reals;
  constexpr int kStations = Table::kStations;
  constexpr int kLast = kStations - 1;
  constexpr int kLastBlock = kLast / W;
  constexpr int kLastLane = kLast % W;
  static_assert(kLastBlock >= 1,
                "the last station's neighbour n - 2 lies in this block or the one before");
  static_assert(Table::kPadded % W == 0, "rows hold whole blocks");

  const size_t rowPair = static_cast<size_t>(2 * Table::kPadded);
  const double* low = table.values + rowPair * (mach.k + uint32_t{kMachIntervals} * angle.k);
  const double* high = low + Table::kAngleStride;
  const Reals fM = L::splat(mach.f, typename L::Indices{});
  const Reals fA = L::splat(angle.f, typename L::Indices{});
  const auto stage = [&](int block) {
    const int s = block * W;
    const Reals p0 = L::load(low + Table::kStepOffset + s) * fM + L::load(low + s);
    const Reals p1 = L::load(high + Table::kStepOffset + s) * fM + L::load(high + s);
    return (p1 - p0) * fA + p0;
  };

  const Reals zero = {};
  Reals q;
  Reals previousQ;
  Reals previousDifference;
  Reals previousOut;
  if constexpr (kFractionsBounded) {
#pragma GCC unroll 4
    for (int block = 0; block < kLastBlock - 1; ++block) L::store(out + block * W, stage(block));
    previousQ = stage(kLastBlock - 1);
    L::store(out + (kLastBlock - 1) * W, previousQ);
    previousOut = previousQ;
    q = stage(kLastBlock);
    previousDifference = L::nextStation(previousQ, q, typename L::Indices{}) - previousQ;
  } else {
    q = stage(0);
    previousQ = zero;
    previousDifference = zero;
    previousOut = zero;
#pragma GCC unroll 4
    for (int block = 0; block < kLastBlock; ++block) {
      const Reals next = stage(block + 1);
      const Reals difference = L::nextStation(q, next, typename L::Indices{}) - q;
      previousOut = difference * zero + q;  // fraction 0.0 of the pair (j, 0.0)
      L::store(out + block * W, previousOut);
      previousQ = q;
      previousDifference = difference;
      q = next;
    }
  }

  // The last block: its stations up to the last read their own stage as before, except the last
  // station, which reads station n - 2 with the fraction 1.0; lanes beyond the set are +0.0.
  const Reals difference = L::nextStation(q, zero, typename L::Indices{}) - q;
  constexpr int kSecondLast = kLastLane >= 1 ? W + kLastLane - 1 : W - 1;
  const Reals lastDifference = L::template replaceLane<kLastLane, kSecondLast>(
      previousDifference, difference, typename L::Indices{});
  const Reals lastQ =
      L::template replaceLane<kLastLane, kSecondLast>(previousQ, q, typename L::Indices{});
  constexpr Reals kFractions = L::oneAt(kLastLane, typename L::Indices{});
  constexpr typename L::Masks kInSet = L::lanesBelow(kLastLane + 1, typename L::Indices{});
  const Reals lastOut = kInSet ? lastDifference * kFractions + lastQ : zero;

  constexpr int kLastStart = kLastBlock * W;
  if constexpr (kLastStart + W <= kOutputStations) {
    L::store(out + kLastStart, lastOut);
    // +0.0 beyond the set; the last store may overlap zeros already written, never a station.
    static_assert(kStations <= kOutputStations - W, "the tail's last store reaches no station");
    int s = kLastStart + W;
    for (; s + W <= kOutputStations; s += W) L::store(out + s, zero);
    if (s < kOutputStations) L::store(out + kOutputStations - W, zero);
  } else {
    // The set fills the output and its last block would run past it: the last W outputs are
    // stored instead, the first of them again with the value the block before wrote.
    static_assert(kStations == kOutputStations);
    L::store(out + kOutputStations - W,
             L::template window<kLastLane + 1>(previousOut, lastOut, typename L::Indices{}));
  }
}

template <int W, bool kFractionsBounded, class SignedTable, class AbsTable>
inline void writeSetOutputs(const SignedTable& signedTable, const AbsTable& absTable,
                            const StationCells& cells, const StationOutputs& out) {
  writeCoefficients<W, kFractionsBounded>(signedTable, cells.mach, cells.signedFirst,
                                          out.signedFirst);
  writeCoefficients<W, kFractionsBounded>(absTable, cells.mach, cells.absFirst, out.absFirst);
  writeCoefficients<W, kFractionsBounded>(signedTable, cells.mach, cells.signedSecond,
                                          out.signedSecond);
  writeCoefficients<W, kFractionsBounded>(absTable, cells.mach, cells.absSecond, out.absSecond);
}

template <int W, bool kFractionsBounded>
void writeSet(int slot, const StationCells& cells, const StationOutputs& out) {
  if (slot == 0) {
    writeSetOutputs<W, kFractionsBounded>(signedStationTable79, absStationTable79, cells, out);
  } else if (slot == 1) {
    writeSetOutputs<W, kFractionsBounded>(signedStationTable35, absStationTable35, cells, out);
  } else {
    writeSetOutputs<W, kFractionsBounded>(signedStationTable13, absStationTable13, cells, out);
  }
}

/// |f| <= kBoundedFraction, false for NaN.
inline bool bounded(double fraction) {
  return fraction <= kBoundedFraction && fraction >= -kBoundedFraction;
}

template <int W>
void writeStationOutputs(int slot, const StationCells& cells, const StationOutputs& out) {
  // Fractions beyond the bound come only from values far outside the tables (or NaN); those calls
  // make every station step.
  if (bounded(cells.mach.f) && bounded(cells.signedFirst.f) && bounded(cells.absFirst.f) &&
      bounded(cells.signedSecond.f) && bounded(cells.absSecond.f)) {
    writeSet<W, true>(slot, cells, out);
  } else {
    writeSet<W, false>(slot, cells, out);
  }
}

}  // namespace
