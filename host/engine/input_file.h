// Files the user names (scenarios, signal files, call files): only regular files are read, and
// only up to a size limit, so that a directory, a FIFO or a device is refused with a reason
// instead of read until memory runs out or blocking for ever.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace aeroloads {

/// The largest scenario, call or CSV signal file read whole (256 MiB).
constexpr std::uintmax_t kMaxInputFileBytes = 256u << 20;

/// Throws InputError "cannot read WHAT PATH: REASON" unless `file` is a regular file (after
/// symbolic links) of at most `maxBytes` bytes; returns its size.
std::uintmax_t checkInputFile(const std::filesystem::path& file, const std::string& what,
                              std::uintmax_t maxBytes = kMaxInputFileBytes);

/// A file checked by checkInputFile and open for reading.
struct InputFile {
  std::unique_ptr<FILE, int (*)(FILE*)> stream;
  std::uintmax_t bytes;  // its size when checked
};
InputFile openInputFile(const std::filesystem::path& file, const std::string& what,
                        std::uintmax_t maxBytes = kMaxInputFileBytes);

/// The whole content of a file checked by checkInputFile.
std::string readInputFile(const std::filesystem::path& file, const std::string& what,
                          std::uintmax_t maxBytes = kMaxInputFileBytes);

/// A file checked by checkInputFile, read one line at a time: what is held is the current line
/// and one block of the file, however long the file is.
class InputFileLines {
 public:
  InputFileLines(const std::filesystem::path& file, const std::string& what,
                 std::uintmax_t maxBytes = kMaxInputFileBytes);

  /// The next line without its '\n', valid until the next call; false after the last line (a
  /// final '\n' ends the last line and starts none).
  bool next(std::string_view& line);

 private:
  void readBlock();

  std::filesystem::path file_;
  std::string what_;
  std::uintmax_t maxBytes_;
  InputFile in_;
  std::string buffer_;  // the unread rest of the last line and the block after it
  size_t start_ = 0;    // where the next line starts in buffer_
  size_t scanned_ = 0;  // buffer_ from start_ to here holds no '\n'
  std::uintmax_t read_ = 0;
  bool end_ = false;
};

}  // namespace aeroloads
