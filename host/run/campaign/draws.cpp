#include "draws.h"

#include <cmath>

namespace aeroloads {

namespace {
constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ULL;  // 2^64 / golden ratio, SplitMix64's step
constexpr double kTwoPi = 6.283185307179586;
}  // namespace

uint64_t mix64(uint64_t x) {
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

uint64_t drawWord(uint64_t seed, int64_t caseNumber, uint64_t parameter, uint64_t k) {
  const uint64_t key = mix64(mix64(mix64(seed) ^ static_cast<uint64_t>(caseNumber)) ^ parameter);
  return mix64(key + (k + 1) * kGolden);
}

double unitInterval(uint64_t word) { return (static_cast<double>(word >> 11) + 0.5) * 0x1.0p-53; }

double drawParameter(const Distribution& d, uint64_t seed, int64_t caseNumber, uint64_t parameter) {
  const double u0 = unitInterval(drawWord(seed, caseNumber, parameter, 0));
  switch (d.kind) {
    case Distribution::Kind::Normal: {
      const double u1 = unitInterval(drawWord(seed, caseNumber, parameter, 1));
      const double z = std::sqrt(-2.0 * std::log(u0)) * std::cos(kTwoPi * u1);
      return d.mean + d.standardDeviation * z;
    }
    case Distribution::Kind::Uniform: return d.low + (d.high - d.low) * u0;
    case Distribution::Kind::Choice: {
      double total = 0.0;
      for (double w : d.weights) total += w;
      const double target = u0 * total;
      double sum = 0.0;
      for (size_t i = 0; i < d.values.size(); ++i) {
        sum += d.weights[i];
        if (target < sum) return d.values[i];
      }
      return d.values.back();  // u0 * total rounded up to the total
    }
    case Distribution::Kind::List:
      return d.values[static_cast<size_t>(caseNumber) % d.values.size()];
  }
  return 0.0;
}

std::vector<double> drawCase(const Campaign& campaign, int64_t caseNumber) {
  std::vector<double> values;
  values.reserve(campaign.parameters.size());
  for (size_t p = 0; p < campaign.parameters.size(); ++p) {
    values.push_back(
        drawParameter(campaign.parameters[p].distribution, campaign.seed, caseNumber, p));
  }
  return values;
}

}  // namespace aeroloads
