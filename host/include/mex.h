// The matrix (libmx) and MEX (libmex) interfaces of the stand-in host.
//
// Blocks use the functions of the first section only. The second section is for the host itself:
// creating and destroying arrays, and calling a plug-in's mexFunction so that mexErrMsgTxt can end
// that call without unwinding through the plug-in.
#pragma once

#include <cstddef>
#include <cstdint>

// On Windows a library exports its own functions and imports the other's; elsewhere both are
// simply visible.
#if defined(_WIN32)
#if defined(AEROLOADS_BUILDING_MX)
#define AEROLOADS_MX_API __declspec(dllexport)
#else
#define AEROLOADS_MX_API __declspec(dllimport)
#endif
#if defined(AEROLOADS_BUILDING_MEX)
#define AEROLOADS_MEX_API __declspec(dllexport)
#else
#define AEROLOADS_MEX_API __declspec(dllimport)
#endif
#else
#define AEROLOADS_MX_API __attribute__((visibility("default")))
#define AEROLOADS_MEX_API __attribute__((visibility("default")))
#endif

extern "C" {

/// An array handed between the host and a plug-in's mexFunction. Only real double matrices exist
/// in this host; the layout is the host's own and blocks never look inside.
struct mxArray;

enum mxClassID : int32_t { mxUNKNOWN_CLASS = 0, mxDOUBLE_CLASS = 6 };
enum mxComplexity : int32_t { mxREAL = 0, mxCOMPLEX = 1 };

/// The entry point every plug-in exports.
using MexFunction = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// ---- Used by blocks -------------------------------------------------------------------------

/// Zeroed memory that lives until the end of the current mexFunction call (the host frees it then).
AEROLOADS_MX_API void* mxCalloc(size_t count, size_t size);
/// An m-by-n real double matrix, zero-filled. Returns null when memory runs out.
AEROLOADS_MX_API mxArray* mxCreateDoubleMatrix_700(size_t m, size_t n, mxComplexity c);
AEROLOADS_MX_API mxArray* mxCreateDoubleMatrix(size_t m, size_t n, mxComplexity c);
AEROLOADS_MX_API mxClassID mxGetClassID(const mxArray* a);
AEROLOADS_MX_API size_t mxGetM(const mxArray* a);
AEROLOADS_MX_API size_t mxGetN(const mxArray* a);
AEROLOADS_MX_API double* mxGetPr(const mxArray* a);
AEROLOADS_MX_API bool mxIsComplex(const mxArray* a);
AEROLOADS_MX_API bool mxIsNumeric(const mxArray* a);

/// Ends the current mexFunction call with the message; never returns.
[[noreturn]] AEROLOADS_MEX_API void mexErrMsgTxt(const char* message);
/// Records a warning; the host prints it after the call.
AEROLOADS_MEX_API void mexWarnMsgTxt(const char* message);

// ---- Used by the host -----------------------------------------------------------------------

AEROLOADS_MX_API void mxDestroyArray(mxArray* a);
/// Frees every block of mxCalloc memory handed out since the last call.
AEROLOADS_MX_API void mxFreeCallMemory(void);

/// The outcome of one mexFunction call made through mexCallFunction.
struct MexCallResult {
  bool failed;          ///< the call ended in mexErrMsgTxt
  char message[1024];   ///< the mexErrMsgTxt text, when failed
  char warnings[1024];  ///< mexWarnMsgTxt texts of the call, one per line, cut at the end
};

/// Calls fn as a plug-in's mexFunction. A mexErrMsgTxt inside ends the call and its text lands in
/// result->message; the mxCalloc memory of the call is freed in either case.
AEROLOADS_MEX_API void mexCallFunction(MexFunction fn, int nlhs, mxArray* plhs[], int nrhs,
                                       const mxArray* prhs[], MexCallResult* result);

}  // extern "C"
