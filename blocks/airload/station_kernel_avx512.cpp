// The avx512 station kernel: eight stations per instruction; compiled with -mavx512f -mno-fma.
#include "station_kernel.h"

extern const StationKernel avx512StationKernel = {"avx512", writeStationOutputs<8>};
