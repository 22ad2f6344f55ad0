// The station kernels of airload_sf: outputs 0 to 3 of the active station set, computed several
// stations side by side, one kernel per vector width of the processor.
//
// Every kernel makes, lane by lane, exactly the operations of the scalar interpolation (see
// station_kernel.h), so all of them give the same bits; they differ only in how many stations
// one instruction serves. sse2 (two stations) is in every build; x86-64 builds that can carry
// them also have avx2 (four) and avx512 (eight), built in their own files with their own
// instruction sets and never with fused multiply-add. The kernel is chosen once per process,
// when the plug-in is loaded: the widest the processor runs, or the one named by the environment
// variable AEROLOADS_KERNEL (sse2, avx2 or avx512).
#pragma once

#include "lookup.h"

/// The cells of one call: the Mach number's, and each flow angle's in the signed-angle and in
/// the angle-magnitude breakpoints (the latter of its held absolute value).
struct StationCells {
  Cell mach;
  Cell signedFirst;
  Cell absFirst;
  Cell signedSecond;
  Cell absSecond;
};

/// Outputs 0 to 3, 79 elements each.
struct StationOutputs {
  double* signedFirst;
  double* signedSecond;
  double* absFirst;
  double* absSecond;
};

/// One kernel: its name and its outputs 0 to 3 for the station set of `slot` (0, 1, 2 for 79,
/// 35, 13 stations) read through the block's own station pairs, (j, 0.0) for every station but
/// the last and (n - 2, 1.0) for the last.
struct StationKernel {
  const char* name;
  void (*writeStationOutputs)(int slot, const StationCells& cells, const StationOutputs& out);
};

extern const StationKernel sse2StationKernel;
#if AEROLOADS_WIDE_KERNELS
extern const StationKernel avx2StationKernel;
extern const StationKernel avx512StationKernel;
#endif

/// The kernel chosen for this process, or null when AEROLOADS_KERNEL asks for one that this
/// build or this processor lacks; stationKernelRefusal() then says why.
const StationKernel* chosenStationKernel();
const char* stationKernelRefusal();
