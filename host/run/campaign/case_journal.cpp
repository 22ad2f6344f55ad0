#include "case_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

/// The whole file behind `fd`.
std::string readAll(int fd, const std::filesystem::path& file) {
  std::string bytes;
  char piece[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      throw InputError("cannot read the case journal " + file.string() + ": " +
                       std::strerror(errno));
    }
    if (n == 0) return bytes;
    bytes.append(piece, static_cast<size_t>(n));
  }
}

/// Checks the journal's bytes, then calls `each` per whole record; returns the length of the
/// part that holds whole records (what follows is a record cut short by a kill). A record that
/// is whole in the file but damaged, or does not fit the campaign, refuses the journal: cutting
/// it off would throw away the cases stored after it.
size_t scan(const std::string& bytes, const std::filesystem::path& file, uint64_t fingerprint,
            const std::function<void(const CaseResult&)>& each, const RecordCheck& check) {
  if (bytes.size() < kHeaderSize || bytes.compare(0, kMagicSize, kMagic) != 0) {
    throw InputError(file.string() + ": not a campaign case journal");
  }
  if (bytes.compare(0, kHeaderSize, header(fingerprint)) != 0) {
    throw InputError(file.string() +
                     ": holds the cases of another campaign (the campaign file, its scenario, "
                     "a signal file or a plug-in has changed since); remove it, or use another "
                     "--output, to start afresh");
  }
  const auto damaged = [&](size_t record, size_t at, const std::string& why) {
    return InputError(file.string() + ": record " + std::to_string(record) + " (at byte " +
                      std::to_string(at) + "): " + why +
                      "; the journal is damaged or not this campaign's: remove it (its cases "
                      "run again), or use another --output");
  };
  // Two passes: every record is checked before the first is handed on.
  size_t whole = kHeaderSize;
  for (const bool deliver : {false, true}) {
    size_t at = kHeaderSize;
    for (size_t record = 0; bytes.size() - at >= 16; ++record) {
      uint64_t length;
      std::memcpy(&length, bytes.data() + at, 8);
      if (length > bytes.size() - at - 16) break;  // cut short at the end of the file
      const std::string_view body(bytes.data() + at + 8, length);
      uint64_t checksum;
      std::memcpy(&checksum, bytes.data() + at + 8 + length, 8);
      if (checksum != fnv1a(body)) {
        // A last write that did not reach the disk whole (after a power cut, the file's end
        // may read as zeros).
        if (at + 16 + length == bytes.size() ||
            bytes.find_first_not_of('\0', at) == std::string::npos) {
          break;
        }
        throw damaged(record, at, "its checksum does not match its bytes");
      }
      CaseResult result;
      try {
        result = decodeCaseResult(body);
      } catch (const std::runtime_error& e) {
        throw damaged(record, at, e.what());
      }
      if (deliver) {
        each(result);
      } else if (check) {
        const std::string why = check(result);
        if (!why.empty()) throw damaged(record, at, why);
      }
      at += 16 + length;
    }
    whole = at;
  }
  return whole;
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

CaseJournal::CaseJournal(const std::filesystem::path& file, uint64_t fingerprint,
                         const RecordCheck& check)
    : file_(file) {
  // Never through a symbolic link: a link in the results directory would have the campaign
  // write, or create, a file elsewhere.
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd_ < 0 && errno == ELOOP) {
    throw InputError(file.string() +
                     " is a symbolic link: the case journal is written only as a file of its "
                     "own (remove the link)");
  }
  if (fd_ < 0) {
    throw InputError("cannot write the case journal " + file.string() + ": " +
                     std::strerror(errno));
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw InputError(file.string() + ": not a regular file: cannot keep the case journal there");
  }
  size_t whole = kHeaderSize;
  try {
    const std::string bytes = readAll(fd_, file);
    if (bytes.empty()) {
      // New, or made by a run killed before it wrote the header.
      writeAll(fd_, header(fingerprint), file_);
    } else {
      whole = scan(
          bytes, file, fingerprint, [&](const CaseResult& r) { stored_.insert(r.caseNumber); },
          check);
    }
    // A record cut short by a kill goes: the next case is appended where it began.
    if (::ftruncate(fd_, static_cast<off_t>(whole)) != 0 ||
        ::lseek(fd_, static_cast<off_t>(whole), SEEK_SET) < 0) {
      throw HostError("cannot cut the torn end of " + file.string() + ": " + std::strerror(errno));
    }
  } catch (...) {
    ::close(fd_);
    fd_ = -1;
    throw;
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

void readJournal(const std::filesystem::path& file, uint64_t fingerprint,
                 const std::function<void(const CaseResult&)>& each, const RecordCheck& check) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw InputError("cannot read the case journal " + file.string() + ": " + std::strerror(errno));
  }
  std::string bytes;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  try {
    if (regular) bytes = readAll(fd, file);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  if (!regular) throw InputError(file.string() + ": not a regular file, no case journal");
  scan(bytes, file, fingerprint, each, check);
}

}  // namespace aeroloads
