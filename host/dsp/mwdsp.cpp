// Linear interpolation at fractional sample positions.
//
// Positions outside 1 .. N extend the end intervals linearly rather than holding the end
// samples. The load integration block asks for its lever arms at positions from just below 0.5
// up to N over the station offsets (station coordinate minus reference point). Its station
// coordinates are the midpoints of body segments measured from the nose, and the first segments
// are equal, so position 0.5 on the line through stations 1 and 2 is the nose itself: the
// extended first interval gives the first lever arm as the nose's offset from the reference
// point, which is where the lever-arm points put it. Holding station 1 instead would put that
// arm half a segment (about 0.11 m) aft of where it belongs.
#include "mwdsp.h"

namespace {

double interpolateAt(const double* u, int32_t n, double p) {
  if (p != p) return p;  // NaN: no interval to look in
  if (n == 1) return u[0];
  if (p == static_cast<double>(n)) return u[n - 1];  // the last sample, not u[n-2] + 1 * (...)
  // Left end k (1-based) of the interval used: the first below 1, the last from n on.
  int32_t k;
  if (p < 1.0) {
    k = 1;
  } else if (p >= static_cast<double>(n)) {
    k = n - 1;
  } else {
    k = static_cast<int32_t>(p);
  }
  const double f = p - static_cast<double>(k);
  const double left = u[k - 1];
  const double right = u[k];
  return left + f * (right - left);
}

}  // namespace

extern "C" void MWDSP_Interp_Lin_D(double* output, const double* input, const double* positions,
                                   int32_t samples, int32_t channels, int32_t points,
                                   int32_t positionChannels) {
  if (samples < 1 || channels < 1 || points < 1) return;
  if (positionChannels != 1 && positionChannels != channels) return;
  for (int32_t c = 0; c < channels; ++c) {
    const double* u = input + static_cast<int64_t>(c) * samples;
    const double* p = positions + (positionChannels == 1 ? 0 : static_cast<int64_t>(c) * points);
    double* y = output + static_cast<int64_t>(c) * points;
    if (samples < 2) {
      for (int32_t i = 0; i < points; ++i) y[i] = interpolateAt(u, samples, p[i]);
      continue;
    }
    // Inside 1 <= p < samples (false for NaN) the interval is the whole part of p: the same
    // operations as interpolateAt, without its tests for the end and non-finite cases.
    const double last = static_cast<double>(samples);
    for (int32_t i = 0; i < points; ++i) {
      const double position = p[i];
      if (position >= 1.0 && position < last) {
        const int32_t k = static_cast<int32_t>(position);
        const double f = position - static_cast<double>(k);
        const double left = u[k - 1];
        const double right = u[k];
        y[i] = left + f * (right - left);
      } else {
        y[i] = interpolateAt(u, samples, position);
      }
    }
  }
}
