/*
 * Checks the type and size of a file before opening it, then reads it either whole into a string
 * or block by block as lines. Both ways count the bytes they really get, because the size was
 * measured before the file was opened. Refusals go through one helper, which throws InputError. In
 * the line reader, next() hands out views into buffer_ and calls readBlock() only when no complete
 * line is left there.
 */
#include "input_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host_error.h"

namespace aeroloads {

namespace {

constexpr size_t kBlockBytes = 65536;

[[noreturn]] void refuse(const std::filesystem::path& file, const std::string& what,
                         const std::string& reason) {
  throw InputError("cannot read " + what + " " + file.string() + ": " + reason);
}

}  // namespace

std::uintmax_t checkInputFile(const std::filesystem::path& file, const std::string& what,
                              std::uintmax_t maxBytes) {
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (ec) refuse(file, what, ec.message());
  if (status.type() == std::filesystem::file_type::directory) refuse(file, what, "is a directory");
  if (status.type() != std::filesystem::file_type::regular) {
    refuse(file, what, "not a regular file (a FIFO, device or socket)");
  }
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) refuse(file, what, ec.message());
  if (size > maxBytes) {
    refuse(file, what,
           std::to_string(size) + " bytes, more than the limit of " + std::to_string(maxBytes));
  }
  return size;
}

InputFile openInputFile(const std::filesystem::path& file, const std::string& what,
                        std::uintmax_t maxBytes) {
  const std::uintmax_t size = checkInputFile(file, what, maxBytes);
  InputFile in{{std::fopen(file.string().c_str(), "rb"), &std::fclose}, size};
  // A unique_ptr does not call its deleter on a null pointer, so throwing after a failed fopen
  // makes no fclose call.
  if (!in.stream) refuse(file, what, std::strerror(errno));
  return in;
}

std::string readInputFile(const std::filesystem::path& file, const std::string& what,
                          std::uintmax_t maxBytes) {
  const InputFile in = openInputFile(file, what, maxBytes);
  std::string text;
  // The measured size only saves reallocations; the loop reads until fread gives nothing.
  text.reserve(in.bytes);
  char buffer[kBlockBytes];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in.stream.get())) > 0) {
    // The file may have grown since it was measured: the limit holds for what is read.
    if (text.size() + n > maxBytes) refuse(file, what, "grew beyond the size limit while read");
    text.append(buffer, n);
  }
  // fread returns 0 both at the end and on an error, and only ferror tells them apart.
  if (std::ferror(in.stream.get())) refuse(file, what, std::strerror(errno));
  return text;
}

InputFileLines::InputFileLines(const std::filesystem::path& file, const std::string& what,
                               std::uintmax_t maxBytes)
    : file_(file), what_(what), maxBytes_(maxBytes), in_(openInputFile(file, what, maxBytes)) {}

bool InputFileLines::next(std::string_view& line) {
  while (true) {
    const size_t newline = buffer_.find('\n', scanned_);
    // A line ends at a newline or, once the file is exhausted, at the end of a non-empty rest:
    // "a\nb" gives "a" and "b", while "a\n" gives only "a", because start_ has then reached the
    // end of buffer_.
    if (newline != std::string::npos || (end_ && start_ < buffer_.size())) {
      const size_t stop = newline == std::string::npos ? buffer_.size() : newline;
      line = std::string_view(buffer_).substr(start_, stop - start_);
      start_ = scanned_ = newline == std::string::npos ? stop : stop + 1;
      return true;
    }
    if (end_) return false;
    // Dropping the lines already handed out keeps the buffer small, but it moves the rest to the
    // front and so invalidates the previous view.
    buffer_.erase(0, start_);
    start_ = 0;
    // The rest is known to hold no newline, so the next search starts at the new block and a line
    // spanning many blocks is not searched again from its start.
    scanned_ = buffer_.size();
    readBlock();
  }
}

void InputFileLines::readBlock() {
  char block[kBlockBytes];
  const size_t n = std::fread(block, 1, sizeof block, in_.stream.get());
  if (n == 0) {
    if (std::ferror(in_.stream.get())) refuse(file_, what_, std::strerror(errno));
    end_ = true;
    return;
  }
  // The file may have grown since it was measured: the limit holds for what is read.
  read_ += n;
  // The total needs its own counter, since buffer_ loses the text already consumed.
  if (read_ > maxBytes_) refuse(file_, what_, "grew beyond the size limit while read");
  buffer_.append(block, n);
}

}  // namespace aeroloads
