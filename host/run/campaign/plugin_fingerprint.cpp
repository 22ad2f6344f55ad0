#include "plugin_fingerprint.h"

#include <cstring>
#include <vector>

#include "case_result.h"
#include "input_file.h"

namespace aeroloads {

namespace {

constexpr uint32_t kSectionDynamic = 6;    // SHT_DYNAMIC
constexpr int64_t kTagNull = 0;            // DT_NULL
constexpr int64_t kTagSearchPath = 15;     // DT_RPATH
constexpr int64_t kTagRunSearchPath = 29;  // DT_RUNPATH
constexpr size_t kDynamicEntrySize = 16;   // Elf64_Dyn: tag, value
constexpr size_t kSectionHeaderSize = 64;  // Elf64_Shdr

template <typename T>
bool load(const std::string& bytes, uint64_t at, T& value) {
  if (at > bytes.size() || bytes.size() - at < sizeof(T)) return false;
  std::memcpy(&value, bytes.data() + at, sizeof(T));
  return true;
}

struct Section {
  uint32_t type = 0;
  uint32_t link = 0;
  uint64_t offset = 0, size = 0;
};

bool section(const std::string& bytes, uint64_t table, uint64_t index, Section& s) {
  const uint64_t at = table + index * kSectionHeaderSize;
  return load(bytes, at + 4, s.type) && load(bytes, at + 24, s.offset) &&
         load(bytes, at + 32, s.size) && load(bytes, at + 40, s.link) && s.offset <= bytes.size() &&
         s.size <= bytes.size() - s.offset;
}

/// The search path blanked out of `bytes` (an ELF file read whole): its strings and their padding
/// set to zero, its dynamic entries dropped and the dynamic section's other entries moved up, so
/// that a search path rewritten shorter, longer-padded or removed leaves the same bytes. False
/// for bytes that are not a 64-bit little-endian ELF file laid out consistently.
bool blankSearchPath(std::string& bytes) {
  if (bytes.size() < 64 ||
      bytes.compare(0, 4,
                    "\x7f"
                    "ELF") != 0 ||
      bytes[4] != 2 || bytes[5] != 1) {
    return false;
  }
  uint64_t table = 0;
  uint16_t entrySize = 0, count = 0;
  if (!load(bytes, 0x28, table) || !load(bytes, 0x3a, entrySize) || !load(bytes, 0x3c, count) ||
      entrySize != kSectionHeaderSize) {
    return false;
  }
  for (uint64_t i = 0; i < count; ++i) {
    Section dynamic, strings;
    if (!section(bytes, table, i, dynamic)) return false;
    if (dynamic.type != kSectionDynamic) continue;
    if (dynamic.link >= count || !section(bytes, table, dynamic.link, strings)) return false;
    std::vector<std::string> kept;
    for (uint64_t at = dynamic.offset; at + kDynamicEntrySize <= dynamic.offset + dynamic.size;
         at += kDynamicEntrySize) {
      int64_t tag = 0;
      uint64_t value = 0;
      load(bytes, at, tag);
      load(bytes, at + 8, value);
      if (tag == kTagNull) break;
      if (tag != kTagSearchPath && tag != kTagRunSearchPath) {
        kept.push_back(bytes.substr(at, kDynamicEntrySize));
        continue;
      }
      if (value >= strings.size) return false;
      // The path and the NUL bytes after it: a shorter path written in its place is padded so.
      uint64_t end = strings.offset + value;
      while (end < strings.offset + strings.size && bytes[end] != '\0') bytes[end++] = '\0';
    }
    std::string moved;
    for (const std::string& entry : kept) moved += entry;
    moved.resize(dynamic.size, '\0');
    bytes.replace(dynamic.offset, dynamic.size, moved);
  }
  return true;
}

}  // namespace

uint64_t pluginFingerprint(const std::filesystem::path& plugin, uint64_t hash) {
  const std::string bytes = readInputFile(plugin, "plug-in");
  std::string blanked = bytes;
  return fnv1a(blankSearchPath(blanked) ? blanked : bytes, hash);
}

}  // namespace aeroloads
