// The choice of station kernel, made once per process when the plug-in is loaded: the one named
// by AEROLOADS_KERNEL, or when it is unset or empty the widest that this build has and this
// processor runs. A name that the build lacks, or that the processor cannot run, is refused: the
// block then reports why at its first output call instead of running another kernel.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "station_kernels.h"

namespace {

struct KernelOption {
  const StationKernel* kernel;
  bool runs;  // the processor has the instruction set
};

struct KernelChoice {
  const StationKernel* kernel = nullptr;
  char refusal[256] = {};
};

KernelChoice choose() {
#if AEROLOADS_WIDE_KERNELS
  __builtin_cpu_init();  // the processor's features may not be known yet while the plug-in loads
  const KernelOption options[] = {
      {&sse2StationKernel, true},
      {&avx2StationKernel, __builtin_cpu_supports("avx2") != 0},
      {&avx512StationKernel, __builtin_cpu_supports("avx512f") != 0},
  };
  const char* const built = "sse2, avx2 and avx512";
#else
  const KernelOption options[] = {{&sse2StationKernel, true}};
  const char* const built = "sse2 only";
#endif
  KernelChoice choice;
  const char* asked = std::getenv("AEROLOADS_KERNEL");
  if (asked == nullptr || *asked == '\0') {
    for (const KernelOption& option : options) {
      if (option.runs) choice.kernel = option.kernel;
    }
    return choice;
  }
  for (const KernelOption& option : options) {
    if (std::strcmp(asked, option.kernel->name) != 0) continue;
    if (option.runs) {
      choice.kernel = option.kernel;
    } else {
      std::snprintf(choice.refusal, sizeof choice.refusal,
                    "AEROLOADS_KERNEL=%s: this processor cannot run the %s station kernel of "
                    "airload_sf; unset AEROLOADS_KERNEL to use the widest it runs",
                    option.kernel->name, option.kernel->name);
    }
    return choice;
  }
  std::snprintf(choice.refusal, sizeof choice.refusal,
                "AEROLOADS_KERNEL=%.40s names no station kernel of airload_sf, which has %s", asked,
                built);
  return choice;
}

const KernelChoice kChoice = choose();

}  // namespace

const StationKernel* chosenStationKernel() { return kChoice.kernel; }

const char* stationKernelRefusal() { return kChoice.refusal; }
