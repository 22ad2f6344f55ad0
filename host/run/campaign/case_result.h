// What one case of a campaign gives, and its exact binary form: the record a worker sends to the
// writer and the journal keeps (every double as its 8 bytes, so a stored case reads back to the
// same bits).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace aeroloads {

/// A peak of one case: its value and the time of the major step that first reached it (NaN and
/// NaN when the signal was NaN throughout or the case failed).
struct PeakValue {
  double value;
  double time;
};

/// A station signal's envelope over the major steps of one case: per element the smallest and
/// largest value and the first time each was reached (NaN values are passed over).
struct CaseEnvelope {
  std::vector<double> min, minTime, max, maxTime;
};

/// A signal's values at every major step of one case: rows of `width` values.
struct CaseHistory {
  int width = 0;
  std::vector<double> values;
};

struct CaseResult {
  int64_t caseNumber = 0;
  bool ok = false;
  std::string message;  // why the case failed; empty when it ran to the stop time
  double wallSeconds = 0.0;
  int64_t majorSteps = 0;
  std::vector<double> parameters;
  std::vector<PeakValue> peaks;
  std::vector<CaseEnvelope> envelopes;
  std::vector<double> times;  // the major steps, when histories are kept
  std::vector<CaseHistory> histories;
};

std::string encodeCaseResult(const CaseResult& result);
/// Throws std::runtime_error for bytes that are not one whole record.
CaseResult decodeCaseResult(std::string_view bytes);

/// FNV-1a, 64 bits: the checksum of journal records and the campaign's fingerprint.
uint64_t fnv1a(std::string_view bytes, uint64_t hash = 0xCBF29CE484222325ULL);

}  // namespace aeroloads
