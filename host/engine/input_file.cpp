#include "input_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host_error.h"

namespace aeroloads {

namespace {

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

std::string readInputFile(const std::filesystem::path& file, const std::string& what,
                          std::uintmax_t maxBytes) {
  const std::uintmax_t size = checkInputFile(file, what, maxBytes);
  std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(file.string().c_str(), "rb"), &std::fclose);
  if (!in) refuse(file, what, std::strerror(errno));
  std::string text;
  text.reserve(size);
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
    // The file may have grown since it was measured: the limit holds for what is read.
    if (text.size() + n > maxBytes) refuse(file, what, "grew beyond the size limit while read");
    text.append(buffer, n);
  }
  if (std::ferror(in.get())) refuse(file, what, std::strerror(errno));
  return text;
}

}  // namespace aeroloads
