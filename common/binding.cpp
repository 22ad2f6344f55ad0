// The plug-in's only export: the host's binding call, the command-line size query and the method
// calls by code.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "block.h"
#include "mex.h"
#include "simstruct.h"
#include "skeleton.h"

namespace {

// Message texts live here, not on the stack: mexErrMsgTxt leaves this frame for good.
char messageBuffer[512];

[[noreturn]] void failWithBlockName(const char* format) {
  char quoted[160];
  std::snprintf(quoted, sizeof quoted, "MEX level2 S-function \"%s\"", blockDeclaration.name);
  std::snprintf(messageBuffer, sizeof messageBuffer, format, quoted);
  mexErrMsgTxt(messageBuffer);
}

bool isRealIntegerScalar(const mxArray* a) {
  if (a == nullptr || !mxIsNumeric(a) || mxIsComplex(a) || mxGetClassID(a) != mxDOUBLE_CLASS ||
      mxGetM(a) * mxGetN(a) != 1) {
    return false;
  }
  const double value = mxGetPr(a)[0];
  return std::isfinite(value) && value == std::trunc(value);
}

// A binding call passes [record address; record version] as the second argument.
SimStruct* hostRecord(const mxArray* a) {
  if (a == nullptr || !mxIsNumeric(a) || mxGetM(a) != 2 || mxGetN(a) != 1) return nullptr;
  const double* pr = mxGetPr(a);
  if (pr[1] != SIMSTRUCT_VERSION_LEVEL2) return nullptr;
  return reinterpret_cast<SimStruct*>(static_cast<uintptr_t>(pr[0]));
}

void callMethod(SimStruct* S, int code) {
  const SimStructMethods& m = S->methods;
  switch (code) {
    case SS_CALL_MDL_INITIALIZE_SAMPLE_TIMES: m.mdlInitializeSampleTimes(S); return;
    case SS_CALL_MDL_GET_TIME_OF_NEXT_VAR_HIT: m.mdlGetTimeOfNextVarHit(S); return;
    case SS_CALL_MDL_OUTPUTS: m.mdlOutputs(S, 0); return;
    case SS_CALL_MDL_UPDATE: m.mdlUpdate(S, 0); return;
    case SS_CALL_MDL_TERMINATE: m.mdlTerminate(S); return;
    case SS_CALL_MDL_ZERO_CROSSINGS: m.mdlZeroCrossings(S); return;
    case SS_CALL_MDL_START: m.mdlStart(S); return;
    // Optional methods that a host may ask for; no block of this system has them.
    case SS_CALL_MDL_INITIALIZE_CONDITIONS:
      ssSetErrorStatus(S, "Unexpected call to mdlInitializeConditions");
      return;
    case SS_CALL_MDL_DERIVATIVES: ssSetErrorStatus(S, "Unexpected call to mdlDerivatives"); return;
    case SS_CALL_MDL_PROJECTION: ssSetErrorStatus(S, "Unexpected call to mdlProjection"); return;
    default: ssSetErrorStatus(S, "Invalid flag encountered in the host"); return;
  }
}

}  // namespace

#if defined(_WIN32)
#define AEROLOADS_PLUGIN_EXPORT __declspec(dllexport)
#else
#define AEROLOADS_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

extern "C" AEROLOADS_PLUGIN_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                                    const mxArray* prhs[]) {
  if (nlhs < 0) {
    // A method call: plhs[1] is the record, prhs[3] the method code.
    callMethod(reinterpret_cast<SimStruct*>(plhs[1]), static_cast<int>(mxGetPr(prhs[3])[0]));
    return;
  }
  if (nrhs < 4) failWithBlockName("%s must be called with at least 4 right hand arguments");
  if (nlhs > 1) failWithBlockName("%s called with too many left hand arguments");
  if (!isRealIntegerScalar(prhs[3])) {
    failWithBlockName("The 4th right hand argument, FLAG, passed to %s must be an integer");
  }
  if (mxGetPr(prhs[3])[0] != 0.0) failWithBlockName("Invalid flag passed to %s");

  SimStruct* S = hostRecord(prhs[1]);
  if (S != nullptr) {
    const char* hostName = ssGetSFunctionName(S) != nullptr ? ssGetSFunctionName(S) : "";
    if (std::strcmp(hostName, blockDeclaration.name) != 0) {
      std::snprintf(messageBuffer, sizeof messageBuffer,
                    "S-function name mismatch. Name in source is \"#define S_FUNCTION_NAME %s\", "
                    "whereas name of the S-function MEX file is \"%s\". The source needs to be "
                    "updated",
                    blockDeclaration.name, hostName);
      mexErrMsgTxt(messageBuffer);
    }
    bindMethods(S);
  } else {
    // A size query from the command line: a temporary record in sizes-only mode, whose memory
    // the host frees when this call ends.
    S = static_cast<SimStruct*>(mxCalloc(1, sizeof(SimStruct)));
    if (S == nullptr) mexErrMsgTxt("Out of memory for the size query record");
    ssInitializeRecord(S);
    ssSetSimMode(S, SS_SIMMODE_SIZES_CALL_ONLY);
    ssSetSizeEntry(S, SIZE_PARAMS_GIVEN, nrhs - 4);
    S->dialogParams = prhs + 4;
  }

  ssSetVersion(S, SIMSTRUCT_VERSION_LEVEL2);
  mdlInitializeSizes(S);

  mxArray* sizes = mxCreateDoubleMatrix(SIMSTRUCT_NUM_SIZES, 1, mxREAL);
  if (sizes == nullptr) mexErrMsgTxt("Out of memory for the size entries");
  double* out = mxGetPr(sizes);
  for (int i = 0; i < SIMSTRUCT_NUM_SIZES; ++i) out[i] = ssGetSizeEntry(S, i);
  // The checksum words and the options word are unsigned 32-bit values.
  for (int i = SIZE_CHECKSUM0; i < SIZE_CHECKSUM0 + 4; ++i) {
    out[i] = static_cast<uint32_t>(ssGetSizeEntry(S, i));
  }
  out[SIZE_OPTIONS] = ssGetOptions(S) | SS_OPTION_SIZES_QUERY;
  plhs[0] = sizes;
}
