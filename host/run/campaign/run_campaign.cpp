#include "run_campaign.h"

#include <chrono>
#include <deque>

#include "case_check.h"
#include "case_journal.h"
#include "host_error.h"
#include "worker_pool.h"

namespace aeroloads {

namespace {

constexpr const char* kJournalName = "cases.journal";
constexpr const char* kFileName = "campaign.h5";

void makeDirectory(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw InputError("cannot make the results directory " + dir.string());
}

}  // namespace

std::filesystem::path campaignJournal(const std::filesystem::path& directory) {
  return directory / kJournalName;
}

std::filesystem::path campaignResultsFile(const std::filesystem::path& directory) {
  return directory / kFileName;
}

std::filesystem::path campaignDirectory(const Campaign& campaign, const CampaignOptions& options) {
  if (!options.outputDir.empty()) return options.outputDir;
  if (!campaign.outputDir.empty()) return campaign.outputDir;
  return std::filesystem::path("results") / campaign.name;
}

CampaignRunResult runCampaign(const Campaign& campaign, const CampaignOptions& options) {
  using Clock = std::chrono::steady_clock;
  const int64_t last = options.last < 0 ? campaign.cases : options.last;
  if (options.first < 0 || options.first >= last || last > campaign.cases) {
    throw InputError("cases " + std::to_string(options.first) + ":" + std::to_string(last) +
                     ": expected A:B with 0 <= A < B <= " + std::to_string(campaign.cases) +
                     " (the campaign's cases are 0 to " + std::to_string(campaign.cases - 1) + ")");
  }
  CampaignRunResult result;
  result.directory = campaignDirectory(campaign, options);
  result.journal = campaignJournal(result.directory);
  result.file = campaignResultsFile(result.directory);
  makeDirectory(result.directory);

  CaseJournal journal(result.journal, campaign.fingerprint, caseRecordCheck(campaign));
  std::deque<int64_t> todo;
  if (journal.stored().count(-1) == 0) todo.push_back(-1);  // the nominal flight, first
  for (int64_t c = options.first; c < last; ++c) {
    if (journal.stored().count(c) == 0) {
      todo.push_back(c);
    } else {
      ++result.skipped;
    }
  }
  const auto total = static_cast<int64_t>(todo.size());
  const auto began = Clock::now();
  const int workers = options.workers > 0 ? options.workers : availableProcessors();
  int64_t finished = 0;  // the nominal flight with the cases
  WorkerPool::run(
      campaign, std::move(todo), workers,
      [&](const CaseResult& r) {
        journal.append(r);
        ++finished;
        if (r.caseNumber >= 0) {
          ++result.ran;
          if (!r.ok) ++result.failed;
        }
        if (options.onProgress) {
          options.onProgress({finished, total, result.failed, result.skipped,
                              std::chrono::duration<double>(Clock::now() - began).count()});
        }
      },
      options.stop);
  result.wallSeconds = std::chrono::duration<double>(Clock::now() - began).count();
  result.interrupted = finished < total;
  if (!result.interrupted) {
    result.summary = writeCampaignFile(result.file, campaign, {result.journal});
  }
  return result;
}

namespace {

/// The cases of `directories`' journals added to `journal`; counted into `result`.
void mergeJournals(const Campaign& campaign, const std::vector<std::filesystem::path>& directories,
                   const std::filesystem::path& outputDir, CaseJournal& journal,
                   CampaignRunResult& result) {
  std::error_code ec;
  for (const auto& dir : directories) {
    if (std::filesystem::equivalent(dir, outputDir, ec)) continue;
    const auto source = campaignJournal(dir);
    if (!std::filesystem::is_regular_file(source, ec)) {
      throw InputError(dir.string() + ": no " + kJournalName +
                       " (not a campaign results "
                       "directory)");
    }
    readJournal(
        source, campaign.fingerprint,
        [&](const CaseResult& r) {
          if (journal.stored().count(r.caseNumber) > 0) {
            if (r.caseNumber >= 0) ++result.skipped;
            return;
          }
          journal.append(r);
          if (r.caseNumber < 0) return;
          ++result.ran;
          if (!r.ok) ++result.failed;
        },
        caseRecordCheck(campaign));
  }
}

}  // namespace

CampaignRunResult mergeCampaign(const Campaign& campaign,
                                const std::vector<std::filesystem::path>& directories,
                                const std::filesystem::path& outputDir) {
  CampaignRunResult result;
  result.directory = outputDir;
  result.journal = campaignJournal(outputDir);
  result.file = campaignResultsFile(outputDir);
  std::error_code ec;
  const bool hadDirectory = std::filesystem::exists(outputDir, ec);
  const bool hadJournal = std::filesystem::symlink_status(result.journal, ec).type() !=
                          std::filesystem::file_type::not_found;
  makeDirectory(outputDir);
  try {
    CaseJournal journal(result.journal, campaign.fingerprint, caseRecordCheck(campaign));
    mergeJournals(campaign, directories, outputDir, journal, result);
  } catch (...) {
    // A refused merge leaves the output as it found it: a journal begun here holds no case
    // that the merge stands for.
    if (!hadJournal) std::filesystem::remove(result.journal, ec);
    if (!hadDirectory) std::filesystem::remove(outputDir, ec);
    throw;
  }
  result.summary = writeCampaignFile(result.file, campaign, {result.journal});
  return result;
}

}  // namespace aeroloads
