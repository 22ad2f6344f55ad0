// aeroloads._core campaign parts: a campaign read once, one case run to its exact record, and the
// store that gathers records (from this process or from Dask workers) into the results
// directory's journal and campaign.h5, the same files sfhost campaign writes.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <memory>
#include <mutex>
#include <optional>

#include "bindings.h"
#include "case_journal.h"
#include "case_runner.h"
#include "run_campaign.h"

namespace py = pybind11;

namespace aeroloads::python {

namespace {

/// One case at a time per process: the blocks rewrite process-wide constants at every start, so
/// the threads of one process (a Dask worker's) must not run cases side by side.
std::mutex& caseMutex() {
  static std::mutex mutex;
  return mutex;
}

py::dict summaryDict(const CampaignRunResult& r) {
  py::dict peaks;
  for (const PeakSummary& p : r.summary.peaks) {
    const PeakStatistics& st = p.statistics;
    py::dict d;
    d["count"] = st.count;
    d["mean"] = st.mean;
    d["standard_deviation"] = st.standardDeviation;
    d["bound"] = st.haveBound ? py::cast(st.bound) : py::none();
    d["bound_rank"] = st.boundRank;
    d["cases_needed"] = st.casesNeeded;
    peaks[py::str(p.name)] = d;
  }
  py::dict d;
  d["directory"] = r.directory;
  d["file"] = r.file;
  d["stored"] = r.summary.stored;
  d["failed"] = r.summary.failed;
  d["ran"] = r.ran;
  d["peaks"] = peaks;
  return d;
}

/// The results directory's store, open for appending the records that come back.
class CampaignStore {
 public:
  CampaignStore(std::shared_ptr<const Campaign> campaign, const std::filesystem::path& directory)
      : campaign_(std::move(campaign)), directory_(directory) {
    std::filesystem::create_directories(directory_);
    journal_.emplace(campaignJournal(directory_), campaign_->fingerprint);
  }
  std::vector<int64_t> stored() const {
    return {journal_->stored().begin(), journal_->stored().end()};
  }
  void append(const py::bytes& record) {
    const CaseResult r = decodeCaseResult(std::string_view(record));
    if (journal_->stored().count(r.caseNumber) > 0) return;
    journal_->append(r);
    if (r.caseNumber >= 0) ++ran_;
  }
  py::dict finish() {
    CampaignRunResult r;
    r.directory = directory_;
    r.journal = campaignJournal(directory_);
    r.file = campaignResultsFile(directory_);
    r.ran = ran_;
    {
      py::gil_scoped_release release;
      r.summary = writeCampaignFile(r.file, *campaign_, {r.journal});
    }
    return summaryDict(r);
  }

 private:
  std::shared_ptr<const Campaign> campaign_;
  std::filesystem::path directory_;
  std::optional<CaseJournal> journal_;
  int64_t ran_ = 0;
};

}  // namespace

void bindCampaign(py::module_& m) {
  py::class_<Campaign, std::shared_ptr<Campaign>>(m, "Campaign",
                                                  "A campaign file read and checked once.")
      .def(py::init([](const std::filesystem::path& file, const std::filesystem::path& pluginDir) {
             return std::make_shared<Campaign>(readCampaign(file, pluginDir));
           }),
           py::arg("file"), py::arg("plugin_dir") = "")
      .def_readonly("name", &Campaign::name)
      .def_readonly("cases", &Campaign::cases)
      .def_readonly("seed", &Campaign::seed)
      .def_readonly("fingerprint", &Campaign::fingerprint)
      .def_property_readonly(
          "directory", [](const Campaign& c) { return campaignDirectory(c, CampaignOptions{}); },
          "The results directory the campaign names, else results/NAME.");

  m.def(
      "run_case",
      [](const Campaign& campaign, int64_t caseNumber) {
        std::string bytes;
        {
          py::gil_scoped_release release;
          const std::lock_guard<std::mutex> lock(caseMutex());
          bytes = encodeCaseResult(caseNumber < 0 ? runNominal(campaign)
                                                  : runCase(campaign, caseNumber));
        }
        return py::bytes(bytes);
      },
      py::arg("campaign"), py::arg("case"),
      "Runs one case (-1: the nominal flight) and gives its exact record.");

  py::class_<CampaignStore>(m, "CampaignStore",
                            "The journal and campaign.h5 of a campaign's results directory.")
      .def(py::init<std::shared_ptr<const Campaign>, const std::filesystem::path&>(),
           py::arg("campaign"), py::arg("directory"))
      .def_property_readonly("stored", &CampaignStore::stored, "Case numbers already stored.")
      .def("append", &CampaignStore::append, py::arg("record"),
           "Stores one record of run_case (a case stored already is kept as it is).")
      .def("finish", &CampaignStore::finish,
           "Writes campaign.h5 from every stored case; gives the summary.");
}

}  // namespace aeroloads::python
