/*
 * Fills four 79-element outputs for one call, either through the kernel passed in or by scalar
 * interpolation here. The record's address decides, not its contents, so an equal copy held
 * elsewhere takes the scalar path. There the slot picks the pair arrays, index limit and tables,
 * which must all belong to the same station count.
 */
#include "station_distributions.h"

#include "lookup.h"
#include "station_layout.h"

namespace {

/// The station pairs of one set, one array per flow angle.
struct SetPairs {
  const double* first;
  const double* second;
};

// The result points into the record, which must outlive it.
SetPairs pairsOf(const StationPairRecord& record, int slot) {
  if (slot == 0) return {record.firstAngle79, record.secondAngle79};
  if (slot == 1) return {record.firstAngle35, record.secondAngle35};
  return {record.firstAngle13, record.secondAngle13};
}

/// One output through arbitrary pairs: the Mach-angle stage at every station of the set, then
/// each station's step between the two stage values its pair names.
template <class Table>
void writeThroughPairs(const Table& table, Cell mach, Cell angle, const double* pairs, double limit,
                       double* out) {
  constexpr int kStations = Table::kStations;
  const double* low = table.row(mach.k, angle.k);
  // Rows of the next angle point, so angle.k may be at most kAnglePoints - 2.
  const double* high = low + Table::kAngleStride;
  double stage[kStations];
  for (int s = 0; s < kStations; ++s) {
    // The step row already holds the Mach difference: value 2.0, step 0.5 and fraction 0.4 give
    // 2.2.
    const double p0 = low[Table::kStepOffset + s] * mach.f + low[s];
    const double p1 = high[Table::kStepOffset + s] * mach.f + high[s];
    stage[s] = (p1 - p0) * angle.f + p0;
  }
  for (int j = 0; j < kStations; ++j) {
    // With 13 stations the limit is 11, so stage[k + 1] reaches at most stage[12]. The fraction is
    // not limited, so one outside 0 to 1 extrapolates.
    const uint32_t k = clampIndex(pairs[2 * j], limit);
    const double q0 = stage[k];
    const double q1 = stage[k + 1];
    out[j] = (q1 - q0) * pairs[2 * j + 1] + q0;
  }
  // Does nothing for 79 stations; for 35 it fills elements 35 to 78.
  for (int j = kStations; j < 79; ++j) out[j] = zeroStations[j];
}

template <class SignedTable, class AbsTable>
void writeSetThroughPairs(const SignedTable& signedTable, const AbsTable& absTable, SetPairs pairs,
                          double limit, const StationCells& cells, const StationOutputs& out) {
  // Pairs go with the flow angle, so its signed and absolute outputs share them.
  writeThroughPairs(signedTable, cells.mach, cells.signedFirst, pairs.first, limit,
                    out.signedFirst);
  writeThroughPairs(absTable, cells.mach, cells.absFirst, pairs.first, limit, out.absFirst);
  writeThroughPairs(signedTable, cells.mach, cells.signedSecond, pairs.second, limit,
                    out.signedSecond);
  writeThroughPairs(absTable, cells.mach, cells.absSecond, pairs.second, limit, out.absSecond);
}

}  // namespace

void writeStationOutputs(const StationKernel& kernel, const StationPairRecord* record, int slot,
                         const StationCells& cells, const StationOutputs& out) {
  // The block's own record holds the pairs that airload_data.h proves at build time.
  if (record == &stationPairRecord) {
    kernel.writeStationOutputs(slot, cells, out);
    return;
  }
  const SetPairs pairs = pairsOf(*record, slot);
  // Indexes three elements, so slot must be 0, 1 or 2.
  const double limit = stationIndexLimit[slot];
  if (slot == 0) {
    writeSetThroughPairs(signedStationTable79, absStationTable79, pairs, limit, cells, out);
  } else if (slot == 1) {
    writeSetThroughPairs(signedStationTable35, absStationTable35, pairs, limit, cells, out);
  } else {
    writeSetThroughPairs(signedStationTable13, absStationTable13, pairs, limit, cells, out);
  }
}
