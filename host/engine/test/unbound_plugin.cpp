// Plug-ins for the host's own checks: a mexFunction that answers the binding call without
// storing every method pointer in the record, as a plug-in built against another record layout
// or a half-written block would. AEROLOADS_UNBOUND_STORES_SOME: it stores all but mdlOutputs and
// mdlTerminate; else none at all.
#include <cstdint>

#include "mex.h"
#include "simstruct.h"

#if defined(_WIN32)
#define AEROLOADS_PLUGIN_EXPORT __declspec(dllexport)
#else
#define AEROLOADS_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

namespace {
void nothing(SimStruct*) {}
void nothingWithTask(SimStruct*, int_T) {}
}  // namespace

extern "C" AEROLOADS_PLUGIN_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                                    const mxArray* prhs[]) {
  (void)nlhs;
  (void)plhs;
  if (nrhs < 2 || prhs[1] == nullptr || mxGetM(prhs[1]) != 2) return;
  auto* S = reinterpret_cast<SimStruct*>(static_cast<uintptr_t>(mxGetPr(prhs[1])[0]));
#if defined(AEROLOADS_UNBOUND_STORES_SOME)
  S->methods.mdlInitializeSizes = nothing;
  S->methods.mdlInitializeSampleTimes = nothing;
  S->methods.mdlStart = nothing;
  S->methods.mdlGetTimeOfNextVarHit = nothing;
  S->methods.mdlUpdate = nothingWithTask;
  S->methods.mdlZeroCrossings = nothing;
#else
  (void)S;
  (void)nothing;
  (void)nothingWithTask;
#endif
}
