// The avx2 station kernel: four stations per instruction; compiled with -mavx2 -mno-fma.
#include "station_kernel.h"

extern const StationKernel avx2StationKernel = {"avx2", writeStationOutputs<4>};
