/*
 * Keeps finished cases in an append-only file of framed, checksummed records. One scan serves both
 * uses: opening a journal to continue it, which collects the stored case numbers and finds where
 * the whole records end, and reading it back record by record. Opening then cuts the file at that
 * point, so appended frames follow directly on the last whole one.
 */
#include "case_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "host_error.h"

namespace aeroloads {

namespace {

constexpr char kMagic[] = "aeroloads campaign journal 1\n";
// Leaves out the terminating zero: 29 bytes, which makes the header 37 bytes with the fingerprint.
constexpr size_t kMagicSize = sizeof kMagic - 1;
constexpr size_t kHeaderSize = kMagicSize + 8;

std::string header(uint64_t fingerprint) {
  std::string h(kMagic, kMagicSize);
  h.append(reinterpret_cast<const char*>(&fingerprint), 8);
  return h;
}

/// Reads the whole file; calls `each` per whole record; returns the length of the part that
/// holds whole records (what follows is a record cut short).
size_t scan(const std::filesystem::path& file, uint64_t fingerprint,
            const std::function<void(const CaseResult&)>& each) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw InputError("cannot read the case journal " + file.string());
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The length is tested first, so an empty or very short file is refused as well.
  if (bytes.size() < kHeaderSize || bytes.compare(0, kMagicSize, kMagic) != 0) {
    throw InputError(file.string() + ": not a campaign case journal");
  }
  // The first line has already matched, so a difference here can only lie in the fingerprint.
  if (bytes.compare(0, kHeaderSize, header(fingerprint)) != 0) {
    throw InputError(file.string() +
                     ": holds the cases of another campaign (the campaign file, its scenario, "
                     "a signal file or a plug-in has changed since); remove it, or use another "
                     "--output, to start afresh");
  }
  size_t at = kHeaderSize;
  // A frame has 16 bytes besides its record, 8 for the length and 8 for the checksum: a record of
  // 100 bytes takes 116.
  while (bytes.size() - at >= 16) {
    uint64_t length;
    std::memcpy(&length, bytes.data() + at, 8);
    // Compares with what remains instead of adding to length, since a damaged length near the
    // 64-bit limit would overflow the sum.
    if (length > bytes.size() - at - 16) break;
    const std::string_view record(bytes.data() + at + 8, length);
    uint64_t checksum;
    std::memcpy(&checksum, bytes.data() + at + 8 + length, 8);
    // The scan ends at the first bad record, even if others follow.
    if (checksum != fnv1a(record)) break;
    CaseResult result;
    // Only the decoding is guarded; an exception from the callback below reaches the caller.
    try {
      result = decodeCaseResult(record);
    } catch (const std::runtime_error&) {
      break;
    }
    each(result);
    at += 16 + length;
  }
  return at;
}

void writeAll(int fd, const std::string& bytes, const std::filesystem::path& file) {
  size_t done = 0;
  while (done < bytes.size()) {
    // May take only part of the bytes or be interrupted by a signal, so the loop goes on from what
    // is done.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      throw HostError("cannot write the case journal " + file.string() + ": " +
                      std::strerror(errno));
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace

CaseJournal::CaseJournal(const std::filesystem::path& file, uint64_t fingerprint) : file_(file) {
  std::error_code ec;
  size_t whole = 0;
  const bool exists = std::filesystem::exists(file, ec);
  if (exists) {
    whole = scan(file, fingerprint, [&](const CaseResult& r) { stored_.insert(r.caseNumber); });
  }
  // Opened only after the scan, so a foreign journal is refused before it is opened for writing.
  // There is no O_TRUNC, which would drop the stored cases, and no O_APPEND, so the seek below
  // sets where writing begins.
  fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT, 0644);
  if (fd_ < 0) {
    throw InputError("cannot write the case journal " + file.string() + ": " +
                     std::strerror(errno));
  }
  if (!exists) {
    writeAll(fd_, header(fingerprint), file_);
    whole = kHeaderSize;
  }
  // A record cut short by a kill goes: the next case is appended where it began.
  if (::ftruncate(fd_, static_cast<off_t>(whole)) != 0 ||
      ::lseek(fd_, static_cast<off_t>(whole), SEEK_SET) < 0) {
    throw HostError("cannot cut the torn end of " + file.string() + ": " + std::strerror(errno));
  }
}

CaseJournal::~CaseJournal() {
  if (fd_ >= 0) ::close(fd_);
}

void CaseJournal::append(const CaseResult& result) {
  const std::string record = encodeCaseResult(result);
  std::string frame;
  const uint64_t length = record.size();
  const uint64_t checksum = fnv1a(record);
  frame.append(reinterpret_cast<const char*>(&length), 8);
  frame += record;
  frame.append(reinterpret_cast<const char*>(&checksum), 8);
  // One write of the whole frame: a kill leaves the record whole or cut short, never interleaved.
  writeAll(fd_, frame, file_);
  // Entered only after the write succeeded, so stored never names a case whose write failed.
  stored_.insert(result.caseNumber);
}

// Leaves the file unchanged: a torn end is skipped, not cut off.
void readJournal(const std::filesystem::path& file, uint64_t fingerprint,
                 const std::function<void(const CaseResult&)>& each) {
  scan(file, fingerprint, each);
}

}  // namespace aeroloads
