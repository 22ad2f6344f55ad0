// A ZIP archive written in one go, each member deflated with zlib: the container of an FMU.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace aeroloads::fmu {

struct ZipMember {
  std::string name;  // path inside the archive, '/'-separated
  std::string data;
};

/// Writes the members to `file` (through a temporary beside it, renamed into place when
/// complete, so that no half-written FMU is left). Throws HostError naming the file on failure.
void writeZip(const std::filesystem::path& file, const std::vector<ZipMember>& members);

}  // namespace aeroloads::fmu
