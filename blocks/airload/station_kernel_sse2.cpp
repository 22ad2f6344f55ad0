// The sse2 station kernel: two stations per instruction, the baseline of every x86-64 processor
// and of the 32-bit builds (a pair of scalars on other processors).
#include "station_kernel.h"

extern const StationKernel sse2StationKernel = {"sse2", writeStationOutputs<2>};
