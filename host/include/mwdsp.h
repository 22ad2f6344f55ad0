// The interpolation run-time library of the stand-in host: linear interpolation of sample
// vectors at fractional positions, as a shared library of its own that a plug-in imports.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#if defined(AEROLOADS_BUILDING_MWDSP)
#define AEROLOADS_MWDSP_API __declspec(dllexport)
#else
#define AEROLOADS_MWDSP_API __declspec(dllimport)
#endif
#else
#define AEROLOADS_MWDSP_API __attribute__((visibility("default")))
#endif

extern "C" {

/// Linear interpolation of `channels` sample vectors of `samples` elements each (channel after
/// channel in `input`), taken as samples at the 1-based positions 1, 2, ..., samples, at the
/// `points` positions in `positions`. `positionChannels` is 1 when every channel uses the same
/// positions, else `channels` (one set of positions per channel, one after the other). `output`
/// receives `points` values per channel, channel after channel.
///
/// A position p from 1 to `samples` gives the sample itself at a whole position and otherwise
/// u[k] + f * (u[k+1] - u[k]) on the interval k <= p < k + 1, f = p - k. Positions below 1 and
/// above `samples` extend the first and last interval in the same way (host/dsp/mwdsp.cpp says
/// why). A NaN position gives NaN. Counts below 1, or `positionChannels` other than 1 and
/// `channels`, leave `output` untouched.
AEROLOADS_MWDSP_API void MWDSP_Interp_Lin_D(double* output, const double* input,
                                            const double* positions, int32_t samples,
                                            int32_t channels, int32_t points,
                                            int32_t positionChannels);
}
