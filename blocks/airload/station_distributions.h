// The station coefficient distributions of airload_sf (outputs 0 to 3) for the active station set.
//
// For each flow angle: the signed-angle table at the signed angle and the absolute-angle table at
// the held absolute angle, every station of the set read through its (index, fraction) pair of
// the parameter record the host hands back, station j written to output element j and
// zeroStations beyond the set (what the set's station map gives; airload_data.h checks the maps
// at build time).
#pragma once

#include "airload_data.h"
#include "station_kernels.h"

/// Outputs 0 to 3 of the station set of `slot` (0, 1, 2) at the cells of one call, in the order
/// signed first, absolute first, signed second, absolute second. With the block's own record the
/// kernel steps the stations side by side; any other record is read pair by pair, each index
/// limited to the set's last interval.
void writeStationOutputs(const StationKernel& kernel, const StationPairRecord* record, int slot,
                         const StationCells& cells, const StationOutputs& out);
