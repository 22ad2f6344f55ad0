// libmx of the stand-in host: real double matrices and per-call zeroed memory.
#include <cstdlib>
#include <new>
#include <vector>

#include "mex.h"

struct mxArray {
  size_t m;
  size_t n;
  double* pr;
};

namespace {
// mxCalloc blocks of the current mexFunction call; freed by mxFreeCallMemory.
std::vector<void*>& callMemory() {
  static std::vector<void*> blocks;
  return blocks;
}
}  // namespace

extern "C" {

void* mxCalloc(size_t count, size_t size) {
  // A zero count or size is raised to 1, so an empty request still yields a real block and null is
  // left to mean failure: mxCalloc(0, 8) allocates 8 bytes.
  void* p = std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
  if (p == nullptr) return nullptr;
  // Entering the block in the list may itself run out of memory. The exception is stopped here,
  // short of the C interface, and the block is freed because nothing else would hold its address.
  try {
    callMemory().push_back(p);
  } catch (const std::bad_alloc&) {
    std::free(p);
    return nullptr;
  }
  return p;
}

void mxFreeCallMemory(void) {
  for (void* p : callMemory()) std::free(p);
  callMemory().clear();
}

mxArray* mxCreateDoubleMatrix_700(size_t m, size_t n, mxComplexity c) {
  if (c != mxREAL) return nullptr;  // this host has real matrices only
  auto* a = static_cast<mxArray*>(std::malloc(sizeof(mxArray)));
  if (a == nullptr) return nullptr;
  a->m = m;
  a->n = n;
  // Neither the header nor this data is entered in callMemory(), so a matrix outlives the call
  // that made it and lasts until mxDestroyArray.
  a->pr = static_cast<double*>(std::calloc(m * n == 0 ? 1 : m * n, sizeof(double)));
  if (a->pr == nullptr) {
    std::free(a);
    return nullptr;
  }
  return a;
}

mxArray* mxCreateDoubleMatrix(size_t m, size_t n, mxComplexity c) {
  return mxCreateDoubleMatrix_700(m, n, c);
}

void mxDestroyArray(mxArray* a) {
  if (a == nullptr) return;
  std::free(a->pr);
  std::free(a);
}

mxClassID mxGetClassID(const mxArray* a) { return a == nullptr ? mxUNKNOWN_CLASS : mxDOUBLE_CLASS; }
size_t mxGetM(const mxArray* a) { return a->m; }
size_t mxGetN(const mxArray* a) { return a->n; }
double* mxGetPr(const mxArray* a) { return a->pr; }
bool mxIsComplex(const mxArray*) { return false; }
bool mxIsNumeric(const mxArray* a) { return a != nullptr; }

}  // extern "C"
