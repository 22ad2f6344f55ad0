// The case journal's reader on any records: each input is a series of records, each framed here
// with its length and checksum (so that the fuzzer reaches the record's contents rather than
// stopping at a checksum), read as a resumed campaign and a merge read it. A record that does not
// fit the campaign, or is damaged, ends as an InputError; whatever is taken is written into a
// results file as campaign.h5 is made. Nothing may crash, read out of bounds or hang.
//
// Input: a byte whose lowest bit leaves a torn record after the others, then records, each a
// mode byte, then either (even mode) a 2-byte little-endian length and
// that many bytes of a record (cut at the input's end), or (odd mode) a record described by small
// counts, one byte each, so that the fuzzer reaches every count the check compares without
// having to keep a record's bytes aligned.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "campaign_store.h"
#include "case_check.h"
#include "case_journal.h"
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

/// The bytes of the input one at a time; zero past its end.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  std::string_view take(size_t n) {
    n = std::min(n, size_ - at_);
    const std::string_view out(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

std::vector<double> values(Bytes& in, unsigned limit) {
  std::vector<double> v(in.next() % limit);
  for (size_t i = 0; i < v.size(); ++i) v[i] = 0.25 * static_cast<double>(i);
  return v;
}

/// A record made from counts: the case number as a signed byte, then whether it ran, its major
/// steps, and the counts of its parameters, peaks, envelopes (and each part's values), times and
/// histories (and each one's width and values).
std::string describedRecord(Bytes& in) {
  CaseResult r;
  r.caseNumber = static_cast<int8_t>(in.next());
  r.ok = (in.next() & 1) != 0;
  r.wallSeconds = 0.125;
  r.majorSteps = in.next() % 8;
  r.parameters = values(in, 8);
  r.peaks.assign(in.next() % 8, PeakValue{1.0, 0.5});
  r.envelopes.resize(in.next() % 4);
  for (CaseEnvelope& e : r.envelopes) {
    e.min = values(in, 8);
    e.minTime = values(in, 8);
    e.max = values(in, 8);
    e.maxTime = values(in, 8);
  }
  r.times = values(in, 8);
  r.histories.resize(in.next() % 4);
  for (CaseHistory& h : r.histories) {
    h.width = in.next() % 4;
    h.values = values(in, 32);
  }
  return encodeCaseResult(r);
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
  Bytes in(data, size);
  const bool torn = (in.next() & 1) != 0;
  while (in.more()) {
    if (in.next() & 1) {
      bytes += frame(describedRecord(in));
    } else {
      const size_t n = in.next() | (in.next() << 8);
      bytes += frame(in.take(n));
    }
  }
  if (torn) bytes += frame("torn").substr(0, 11);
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
