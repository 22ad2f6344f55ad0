// A whole campaign on this machine: the cases not yet stored run on worker processes, each is
// stored as it finishes, and the results file and the statistics are made from the store.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "campaign.h"
#include "campaign_store.h"

namespace aeroloads {

/// How far a campaign has got, for a progress display.
struct CampaignProgress {
  int64_t done;     // runs finished (stored) now, the nominal flight counted
  int64_t total;    // runs to do now
  int64_t failed;   // of those done
  int64_t skipped;  // cases found stored already
  double elapsed;   // wall seconds of this run
};

struct CampaignOptions {
  std::filesystem::path outputDir;  // empty: the campaign's, else results/<name>
  int workers = 0;                  // 0: one per processor
  int64_t first = 0;                // cases first to last - 1 (last < 0: to the end)
  int64_t last = -1;
  std::function<void(const CampaignProgress&)> onProgress;  // after every stored case
  std::function<bool()> stop;  // polled while cases run: true stops handing out cases
};

struct CampaignRunResult {
  std::filesystem::path directory;
  std::filesystem::path journal;  // DIRECTORY/cases.journal
  std::filesystem::path file;     // DIRECTORY/campaign.h5
  int64_t ran = 0;                // cases run (or merged) now, the nominal flight aside
  int64_t skipped = 0;            // cases found stored already
  int64_t failed = 0;             // of the cases run now
  bool interrupted = false;       // stopped early: no results file is made
  double wallSeconds = 0.0;
  CampaignSummary summary;
};

/// The store of finished cases and the results file in a campaign's results directory.
std::filesystem::path campaignJournal(const std::filesystem::path& directory);
std::filesystem::path campaignResultsFile(const std::filesystem::path& directory);

/// The results directory of a campaign under these options.
std::filesystem::path campaignDirectory(const Campaign& campaign, const CampaignOptions& options);

/// Runs the campaign's cases that the directory's journal lacks (the nominal run first), then
/// writes campaign.h5 from the journal. Throws InputError for bad options or a journal of
/// another campaign, HostError when the store cannot be written.
CampaignRunResult runCampaign(const Campaign& campaign, const CampaignOptions& options);

/// Merges the journals of several results directories (slices of one campaign) into one
/// directory's journal and results file.
CampaignRunResult mergeCampaign(const Campaign& campaign,
                                const std::vector<std::filesystem::path>& directories,
                                const std::filesystem::path& outputDir);

}  // namespace aeroloads
