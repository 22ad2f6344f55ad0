// The three station sets of airload_sf: their tables re-laid station fastest at build time and
// where their pairs lie in the parameter record.
#include <array>

#include "airload_data.h"
#include "station_distributions.h"

namespace {

constexpr auto kSignedTable79 = stationFastest<14, 79>(signedAngleTable79);
constexpr auto kSignedTable35 = stationFastest<14, 35>(signedAngleTable35);
constexpr auto kSignedTable13 = stationFastest<14, 13>(signedAngleTable13);
constexpr auto kAbsTable79 = stationFastest<8, 79>(absAngleTable79);
constexpr auto kAbsTable35 = stationFastest<8, 35>(absAngleTable35);
constexpr auto kAbsTable13 = stationFastest<8, 13>(absAngleTable13);

// The outputs are written station j at position j, zeroStations beyond the set: that is what the
// station maps give, and only while they are 1, 2, ..., n.
template <size_t N>
constexpr bool placesStationJAtJ(const std::array<int32_t, N>& map) {
  for (size_t j = 0; j < N; ++j) {
    if (map[j] != static_cast<int32_t>(j + 1)) return false;
  }
  return true;
}
static_assert(placesStationJAtJ(stationMap79) && placesStationJAtJ(stationMap35) &&
              placesStationJAtJ(stationMap13));

// The station step reads stage values up to index limit + 1, the last station of the set.
static_assert(stationIndexLimit[0] == 79 - 2 && stationIndexLimit[1] == 35 - 2 &&
              stationIndexLimit[2] == 13 - 2);

}  // namespace

StationSet<79> stations79(const StationPairRecord& record) {
  return {kSignedTable79, kAbsTable79, record.firstAngle79, record.secondAngle79};
}

StationSet<35> stations35(const StationPairRecord& record) {
  return {kSignedTable35, kAbsTable35, record.firstAngle35, record.secondAngle35};
}

StationSet<13> stations13(const StationPairRecord& record) {
  return {kSignedTable13, kAbsTable13, record.firstAngle13, record.secondAngle13};
}
