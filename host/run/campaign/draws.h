// The draws of a case. Every number is a counter-based hash of (seed, case, parameter, draw):
// a case's values depend on nothing else, so any case can be run alone, on any worker, in any
// order, and gives the same bits.
//
// The hash is SplitMix64's finaliser applied in a chain: key = mix(mix(mix(seed) ^ case) ^
// parameter), the k-th 64-bit word of that key mix(key + (k + 1) * 0x9E3779B97F4A7C15). A word
// becomes a uniform number in (0, 1) from its 53 high bits as (bits + 0.5) * 2^-53, never 0 or 1.
//
// Normal numbers: Box-Muller from two such uniforms, z = sqrt(-2 log u0) * cos(2 pi u1), with the
// maths library's log, sqrt and cos and nothing else, in that order of operations; the value is
// mean + standardDeviation * z. Uniform: low + (high - low) * u0. Choice: the first value whose
// running sum of weights exceeds u0 times the total weight. List: case k takes values[k % size].
#pragma once

#include <cstdint>
#include <vector>

#include "campaign.h"

namespace aeroloads {

/// SplitMix64's finaliser: a bijection of 64-bit words that mixes every bit into every other.
uint64_t mix64(uint64_t x);

/// Word k of the stream of (seed, case, parameter).
uint64_t drawWord(uint64_t seed, int64_t caseNumber, uint64_t parameter, uint64_t k);

/// A uniform number in (0, 1) from the 53 high bits of a word.
double unitInterval(uint64_t word);

/// The value of one parameter in one case.
double drawParameter(const Distribution& distribution, uint64_t seed, int64_t caseNumber,
                     uint64_t parameter);

/// Every parameter's value in one case, in the campaign's order.
std::vector<double> drawCase(const Campaign& campaign, int64_t caseNumber);

}  // namespace aeroloads
