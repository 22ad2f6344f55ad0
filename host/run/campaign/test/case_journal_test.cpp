// The journal keeps every whole record to the bit, drops a record cut short, and refuses the
// cases of another campaign.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "case_journal.h"
#include "exact_values.h"
#include "host_error.h"

namespace aeroloads {
namespace {

CaseResult sample(int64_t c) {
  CaseResult r;
  r.caseNumber = c;
  r.ok = c % 2 == 0;
  r.message = r.ok ? "" : "lumped (lumped_sf) at t = 1 s: fault";
  r.wallSeconds = 0.25;
  r.majorSteps = 100 + c;
  r.parameters = {1.0 + c, -0.0, std::nan("")};
  r.peaks = {{35000.5, 72.9}, {-std::numeric_limits<double>::infinity(), 0.0}};
  r.envelopes = {{{1.0, 2.0}, {0.1, 0.2}, {3.0, 4.0}, {0.3, 0.4}}};
  r.times = {0.0, 0.1};
  r.histories = {{2, {1.0, 2.0, 3.0, 4.0}}};
  return r;
}

class Journal : public ::testing::Test {
 protected:
  std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("aeroloads-journal-" + std::to_string(::getpid()));
  void TearDown() override {
    std::filesystem::remove(file);
    std::filesystem::remove(file.string() + ".target");
  }
};

TEST_F(Journal, RecordsReadBackToTheBit) {
  {
    CaseJournal j(file, 42);
    for (int64_t c : {-1, 0, 1}) j.append(sample(c));
  }
  std::vector<CaseResult> back;
  readJournal(file, 42, [&](const CaseResult& r) { back.push_back(r); });
  ASSERT_EQ(back.size(), 3u);
  for (const CaseResult& r : back) {
    EXPECT_EQ(encodeCaseResult(r), encodeCaseResult(sample(r.caseNumber)));
  }
  EXPECT_BITS_EQ(-0.0, back[1].parameters[1]);
  EXPECT_EQ(CaseJournal(file, 42).stored(), (std::set<int64_t>{-1, 0, 1}));
}

TEST_F(Journal, ARecordCutShortIsDroppedAndOverwritten) {
  {
    CaseJournal j(file, 42);
    for (int64_t c : {0, 1, 2}) j.append(sample(c));
  }
  const auto size = std::filesystem::file_size(file);
  std::filesystem::resize_file(file, size - 5);
  {
    CaseJournal j(file, 42);
    EXPECT_EQ(j.stored(), (std::set<int64_t>{0, 1}));
    j.append(sample(2));
  }
  EXPECT_EQ(std::filesystem::file_size(file), size);
  int count = 0;
  readJournal(file, 42, [&](const CaseResult&) { ++count; });
  EXPECT_EQ(count, 3);
}

TEST_F(Journal, AnEndThatReadsAsZerosIsCutAsATornRecord) {
  {
    CaseJournal j(file, 42);
    for (int64_t c : {0, 1}) j.append(sample(c));
  }
  const auto size = std::filesystem::file_size(file);
  std::filesystem::resize_file(file, size + 40);  // a power cut can leave zeros past the end
  EXPECT_EQ(CaseJournal(file, 42).stored(), (std::set<int64_t>{0, 1}));
  EXPECT_EQ(std::filesystem::file_size(file), size);
}

TEST_F(Journal, ARecordTheCheckRefusesRefusesTheJournalAndKeepsItsBytes) {
  {
    CaseJournal j(file, 42);
    for (int64_t c : {0, 1, 2}) j.append(sample(c));
  }
  const auto size = std::filesystem::file_size(file);
  const RecordCheck check = [](const CaseResult& r) {
    return r.caseNumber == 1 ? std::string("case 1 does not fit") : std::string();
  };
  try {
    CaseJournal j(file, 42, check);
    ADD_FAILURE() << "the journal was taken";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find(": record 1 (at byte "), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("case 1 does not fit"), std::string::npos) << e.what();
  }
  int handed = 0;
  EXPECT_THROW(readJournal(
                   file, 42, [&](const CaseResult&) { ++handed; }, check),
               InputError);
  EXPECT_EQ(handed, 0);  // none before every record is checked
  EXPECT_EQ(std::filesystem::file_size(file), size);
}

TEST_F(Journal, ASymbolicLinkInItsPlaceIsRefusedNotFollowed) {
  const std::filesystem::path target = file.string() + ".target";
  std::filesystem::create_symlink(target, file);  // dangling
  EXPECT_THROW(CaseJournal(file, 42), InputError);
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(Journal, AnotherCampaignsJournalIsRefused) {
  {
    CaseJournal j(file, 42);
    j.append(sample(0));
  }
  EXPECT_THROW(CaseJournal(file, 43), InputError);
  std::filesystem::resize_file(file, 10);
  EXPECT_THROW(readJournal(file, 42, [](const CaseResult&) {}), InputError);
}

TEST(CaseRecord, BytesThatAreNoWholeRecordAreRefused) {
  const std::string bytes = encodeCaseResult(sample(3));
  EXPECT_THROW(decodeCaseResult(std::string_view(bytes).substr(0, bytes.size() - 1)),
               std::runtime_error);
  EXPECT_THROW(decodeCaseResult(bytes + "x"), std::runtime_error);
}

}  // namespace
}  // namespace aeroloads
