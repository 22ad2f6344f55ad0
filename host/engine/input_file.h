// Files the user names (scenarios, signal files, call files): only regular files are read, and
// only up to a size limit, so that a directory, a FIFO or a device is refused with a reason
// instead of read until memory runs out or blocking for ever.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace aeroloads {

/// The largest scenario, call or CSV signal file read whole (256 MiB).
constexpr std::uintmax_t kMaxInputFileBytes = 256u << 20;

/// Throws InputError "cannot read WHAT PATH: REASON" unless `file` is a regular file (after
/// symbolic links) of at most `maxBytes` bytes; returns its size.
std::uintmax_t checkInputFile(const std::filesystem::path& file, const std::string& what,
                              std::uintmax_t maxBytes = kMaxInputFileBytes);

/// The whole content of a file checked by checkInputFile.
std::string readInputFile(const std::filesystem::path& file, const std::string& what,
                          std::uintmax_t maxBytes = kMaxInputFileBytes);

}  // namespace aeroloads
