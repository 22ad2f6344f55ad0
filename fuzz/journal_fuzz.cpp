// The case journal's reader on any records: each input is a series of records, each framed here
// with its length and checksum (so that the fuzzer reaches the record's contents rather than
// stopping at a checksum), read as a resumed campaign and a merge read it. A record that does not
// fit the campaign, or is damaged, ends as an InputError; whatever is taken is written into a
// results file as campaign.h5 is made. Nothing may crash, read out of bounds or hang.
//
// Input: records, each a 2-byte little-endian length and that many bytes (cut at the input's
// end); a last byte of the input that is odd leaves a torn record after them.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "campaign_store.h"
#include "case_check.h"
#include "case_journal.h"
#include "fuzz_input.h"
#include "host_error.h"

namespace {

using namespace aeroloads;

constexpr uint64_t kFingerprint = 0x5eed;

/// A campaign of 10 cases as readCampaign would make it, without a scenario to run: two
/// parameters, the two fixed peaks and one force element's pair, one envelope of 4 stations and
/// one history of 2 elements.
Campaign fuzzCampaign() {
  Campaign c;
  c.file = "fuzz/campaign.json";
  c.name = "fuzz";
  c.cases = 10;
  c.fingerprint = kFingerprint;
  for (const char* name : {"mach", "density"}) {
    Parameter p;
    p.name = name;
    p.application.kind = Application::Kind::Scale;
    p.application.columns = {{"trajectory", name}};
    c.parameters.push_back(p);
  }
  c.observed = {{"qbar", "y0", "peaks"}, {"stations", "y0", "envelopes"}, {"aero", "y1", "h"}};
  c.observedFacts = {{"dynamicPressure", "Pa", "", {}, {}, 1},
                     {"load", "N", "", {}, {0.5, 1.0, 1.5, 2.0}, 4},
                     {"force", "N", "", {"axial", "normal"}, {}, 2}};
  c.dynamicPressure = {0, 0, "qbar.y0"};
  c.peaks = {{"maxDynamicPressure", PeakSpec::Sense::Max, c.dynamicPressure, false, ""},
             {"maxQAlpha", PeakSpec::Sense::Max, c.dynamicPressure, true, ""},
             {"aero.y1[0].max", PeakSpec::Sense::Max, {2, 0, "aero.y1[0]"}, false, ""},
             {"aero.y1[0].min", PeakSpec::Sense::Min, {2, 0, "aero.y1[0]"}, false, ""}};
  c.envelopes = {1};
  c.histories = {2};
  c.historyCompression = 1;
  return c;
}

std::string frame(std::string_view record) {
  std::string out;
  const uint64_t length = record.size();
  const uint64_t checksum = fnv1a(record);
  out.append(reinterpret_cast<const char*>(&length), 8);
  out += record;
  out.append(reinterpret_cast<const char*>(&checksum), 8);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Campaign campaign = fuzzCampaign();
  static const std::filesystem::path dir = [] {
    const auto d = std::filesystem::temp_directory_path() /
                   ("aeroloads-fuzz-journal-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  const std::filesystem::path journal = dir / "cases.journal";

  std::string bytes = "aeroloads campaign journal 1\n";
  bytes.append(reinterpret_cast<const char*>(&kFingerprint), 8);
  const std::string_view in = fuzz::text(data, size);
  size_t at = 0;
  while (size - at >= 2) {
    const size_t n = std::min<size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
    bytes += frame(in.substr(at + 2, n));
    at += 2 + n;
  }
  if (size > 0 && (data[size - 1] & 1)) bytes += frame("torn").substr(0, 11);
  std::filesystem::remove(journal);
  std::ofstream(journal, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));

  const RecordCheck check = caseRecordCheck(campaign);
  try {
    readJournal(
        journal, kFingerprint, [](const CaseResult&) {}, check);
    {
      const CaseJournal resumed(journal, kFingerprint, check);
      for (const int64_t c : resumed.stored()) {
        if (c != -1 && (c < 0 || c >= campaign.cases)) std::abort();  // a case the check let by
      }
    }
    std::filesystem::remove(dir / "campaign.h5");
    writeCampaignFile(dir / "campaign.h5", campaign, {journal});
  } catch (const InputError&) {
  }
  return 0;
}
