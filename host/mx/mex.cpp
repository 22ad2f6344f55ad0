// libmex of the stand-in host: the error exit of a plug-in call and its warnings.
//
// mexErrMsgTxt must end the plug-in's mexFunction call without returning into it. It does so with
// longjmp back to mexCallFunction, not with a C++ exception: an exception thrown in one shared
// library and caught in another is not reliable on every target this host is built for, and the
// plug-in frames it crosses hold nothing that needs unwinding.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mex.h"

namespace {
// The innermost mexCallFunction in progress; calls do not nest in practice, but a stack of one
// saved pointer per frame keeps a nested call correct.
std::jmp_buf* activeCall = nullptr;
MexCallResult* activeResult = nullptr;

void copyText(char* to, size_t capacity, const char* from) {
  std::snprintf(to, capacity, "%s", from == nullptr ? "" : from);
}
}  // namespace

extern "C" {

void mexErrMsgTxt(const char* message) {
  if (activeCall == nullptr) {
    // Called outside any host call: there is nobody to hand the message to.
    std::fprintf(stderr, "mexErrMsgTxt outside a host call: %s\n", message);
    std::abort();
  }
  copyText(activeResult->message, sizeof activeResult->message, message);
  activeResult->failed = true;
  std::longjmp(*activeCall, 1);
}

void mexWarnMsgTxt(const char* message) {
  if (activeResult == nullptr) {
    std::fprintf(stderr, "Warning: %s\n", message);
    return;
  }
  char* w = activeResult->warnings;
  const size_t used = std::strlen(w);
  std::snprintf(w + used, sizeof activeResult->warnings - used, "%s\n", message);
}

void mexCallFunction(MexFunction fn, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                     MexCallResult* result) {
  result->failed = false;
  result->message[0] = '\0';
  result->warnings[0] = '\0';
  std::jmp_buf here;
  std::jmp_buf* const outerCall = activeCall;
  MexCallResult* const outerResult = activeResult;
  activeCall = &here;
  activeResult = result;
  if (setjmp(here) == 0) {
    fn(nlhs, plhs, nrhs, prhs);
  }
  activeCall = outerCall;
  activeResult = outerResult;
  mxFreeCallMemory();
}

}  // extern "C"
