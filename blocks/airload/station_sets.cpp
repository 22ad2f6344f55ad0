// The six station tables of airload_sf, re-laid at build time in value and Mach-step rows
// (station_layout.h), once for the whole plug-in; every station kernel reads them.
#include "airload_data.h"
#include "station_layout.h"

constexpr StationTable<14, 79> signedStationTable79 = stationTable<14, 79>(signedAngleTable79);
constexpr StationTable<14, 35> signedStationTable35 = stationTable<14, 35>(signedAngleTable35);
constexpr StationTable<14, 13> signedStationTable13 = stationTable<14, 13>(signedAngleTable13);
constexpr StationTable<8, 79> absStationTable79 = stationTable<8, 79>(absAngleTable79);
constexpr StationTable<8, 35> absStationTable35 = stationTable<8, 35>(absAngleTable35);
constexpr StationTable<8, 13> absStationTable13 = stationTable<8, 13>(absAngleTable13);

static_assert(stageStaysFinite(signedStationTable79) && stageStaysFinite(signedStationTable35) &&
                  stageStaysFinite(signedStationTable13) && stageStaysFinite(absStationTable79) &&
                  stageStaysFinite(absStationTable35) && stageStaysFinite(absStationTable13),
              "no value entry is -0.0 and bounded fractions keep every stage value finite");
