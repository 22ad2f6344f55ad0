// What the fuzz targets share: the input as text, and as a file for the readers that open one.
#pragma once

#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace aeroloads::fuzz {

inline std::string_view text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

/// The input written to a file of this process with the given extension (the signal-file reader
/// takes MAT or CSV by it); the same file is rewritten for every input.
inline std::filesystem::path asFile(const uint8_t* data, size_t size,
                                    const std::string& extension) {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("aeroloads-fuzz-" + std::to_string(::getpid()) + extension);
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return file;
}

}  // namespace aeroloads::fuzz
