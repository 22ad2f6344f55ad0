// The store of a campaign's finished cases: one file that cases are appended to as they finish,
// each record whole or not at all. A campaign that is killed loses only the cases in flight;
// started again, it reads the journal, drops a record cut short by the kill, and runs only the
// cases that are not in it.
//
// Layout: the line "aeroloads campaign journal 1\n", the campaign's fingerprint (8 bytes), then
// per case: the record's length (8 bytes), the record (encodeCaseResult), its FNV-1a checksum
// (8 bytes). Numbers are little-endian, as the machines that run campaigns are.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "case_result.h"

namespace aeroloads {

/// What does not fit the campaign in a whole record (empty: it fits); see caseRecordProblem.
using RecordCheck = std::function<std::string(const CaseResult&)>;

class CaseJournal {
 public:
  /// Opens the journal for appending, making it if there is none; a symbolic link in its place
  /// is refused, not followed. Reads the stored cases, cuts off a torn last record, and throws
  /// InputError when the journal belongs to another campaign (another fingerprint: the
  /// campaign, its scenario, a signal file or a plug-in changed) or holds a record that is
  /// damaged or does not fit the campaign (`check`).
  CaseJournal(const std::filesystem::path& file, uint64_t fingerprint,
              const RecordCheck& check = {});
  ~CaseJournal();
  CaseJournal(const CaseJournal&) = delete;
  CaseJournal& operator=(const CaseJournal&) = delete;

  /// The case numbers already stored (-1: the nominal run).
  const std::set<int64_t>& stored() const { return stored_; }

  /// Appends one case and hands it to the operating system before returning: once this returns,
  /// a killed campaign keeps the case.
  void append(const CaseResult& result);

 private:
  std::filesystem::path file_;
  int fd_ = -1;
  std::set<int64_t> stored_;
};

/// Calls `each` with every whole record of the journal, in the order stored. Throws InputError
/// for a file that is not a journal, belongs to another fingerprint or holds a record that is
/// damaged or fails `check`; no record is handed on before all of them are checked.
void readJournal(const std::filesystem::path& file, uint64_t fingerprint,
                 const std::function<void(const CaseResult&)>& each, const RecordCheck& check = {});

}  // namespace aeroloads
