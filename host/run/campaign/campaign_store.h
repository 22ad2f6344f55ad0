// The campaign's results file (HDF5), made from the stored cases of one or more journals.
//
//   /                     attributes: campaign, description, scenario (its canonical path),
//                         seed, cases, fingerprint, coverage, confidence
//   /cases/case           case numbers (int64), in increasing order; the rows of every /cases and
//                         /peaks dataset
//   /cases/status         "ok" or "failed";  /cases/message: why a case failed ("" for ok)
//   /cases/wallTime       seconds the case took (the only dataset that differs between runs)
//   /cases/majorSteps     major steps taken
//   /cases/parameters/P   the value drawn for parameter P (a signal-file choice: the index into
//                         its attribute "choices")
//   /peaks/NAME/value     per case the peak, /peaks/NAME/time its time (NaN for a failed case);
//                         attributes: signal, sense ("max" or "min"), meaning, nominal,
//                         nominalTime, unit, count, mean, standardDeviation, bound, boundRank,
//                         casesNeeded
//   /envelopes/SIGNAL/    per station element over every major step of every successful case:
//                         min, minCase, minTime, max, maxCase, maxTime (ties: the lowest case,
//                         then the earliest time), nominalMin and nominalMax (the nominal flight),
//                         stationCoordinates (metres from the nose; empty where the block gives
//                         none); attributes: signal, name, unit, meaning
//   /histories/nominal/, /histories/case_NNNNNN/: time, and per kept signal a steps x width
//                         dataset, chunked and deflated
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "campaign.h"
#include "peak_statistics.h"

namespace aeroloads {

struct PeakSummary {
  std::string name;
  PeakStatistics statistics;
};

struct CampaignSummary {
  int64_t stored = 0;  // cases in the file (the nominal run aside)
  int64_t failed = 0;
  std::vector<PeakSummary> peaks;
};

/// Writes the results file from the journals' records (a case stored twice is taken once) under
/// a ".partial" name and renames it into place when complete. Throws HostError when HDF5 cannot
/// write.
CampaignSummary writeCampaignFile(const std::filesystem::path& file, const Campaign& campaign,
                                  const std::vector<std::filesystem::path>& journals,
                                  const BoundSettings& settings = {});

}  // namespace aeroloads
