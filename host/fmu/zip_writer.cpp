#include "zip_writer.h"

#include <zlib.h>

#include <cstdint>
#include <fstream>

#include "host_error.h"

namespace aeroloads::fmu {

namespace {

void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

/// The raw deflate stream of `data` (no zlib header: the ZIP member holds the bare stream).
std::string deflated(const std::string& data) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw HostError("cannot start the compressor");
  }
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (status != Z_STREAM_END) throw HostError("cannot compress an FMU member");
  return out;
}

// A fixed modification time (1 January 2000, 00:00) keeps the archive the same from build to
// build; a member's time says nothing about the block.
constexpr uint32_t kDosTime = 0;
constexpr uint32_t kDosDate = ((2000 - 1980) << 9) | (1 << 5) | 1;

}  // namespace

void writeZip(const std::filesystem::path& file, const std::vector<ZipMember>& members) {
  std::string archive;
  std::string directory;
  for (const ZipMember& m : members) {
    if (m.data.size() >= 0xffffffffu || archive.size() >= 0xffffffffu) {
      throw HostError("FMU member " + m.name + " too large for a ZIP archive without ZIP64");
    }
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(m.data.data()), static_cast<uInt>(m.data.size())));
    const std::string body = deflated(m.data);
    const uint32_t offset = static_cast<uint32_t>(archive.size());
    auto header = [&](std::string& out, bool central) {
      put32(out, central ? 0x02014b50 : 0x04034b50);
      if (central) put16(out, 20);  // made by: version 2.0, MS-DOS attributes
      put16(out, 20);               // needed to extract: deflate
      put16(out, 0x0800);           // names are UTF-8
      put16(out, 8);                // deflate
      put16(out, kDosTime);
      put16(out, kDosDate);
      put32(out, crc);
      put32(out, static_cast<uint32_t>(body.size()));
      put32(out, static_cast<uint32_t>(m.data.size()));
      put16(out, static_cast<uint32_t>(m.name.size()));
      put16(out, 0);  // extra field
      if (central) {
        put16(out, 0);  // comment
        put16(out, 0);  // disk
        put16(out, 0);  // internal attributes
        put32(out, 0);  // external attributes
        put32(out, offset);
      }
      out += m.name;
    };
    header(archive, false);
    archive += body;
    header(directory, true);
  }
  const uint32_t directoryOffset = static_cast<uint32_t>(archive.size());
  archive += directory;
  put32(archive, 0x06054b50);
  put16(archive, 0);
  put16(archive, 0);
  put16(archive, static_cast<uint32_t>(members.size()));
  put16(archive, static_cast<uint32_t>(members.size()));
  put32(archive, static_cast<uint32_t>(directory.size()));
  put32(archive, directoryOffset);
  put16(archive, 0);

  std::filesystem::path partial = file;
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(archive.data(), static_cast<std::streamsize>(archive.size()));
    out.close();
    if (!out) {
      std::error_code ec;
      std::filesystem::remove(partial, ec);
      throw HostError("cannot write " + file.string());
    }
  }
  std::error_code ec;
  std::filesystem::rename(partial, file, ec);
  if (ec) {
    std::filesystem::remove(partial, ec);
    throw HostError("cannot write " + file.string() + ": " + ec.message());
  }
}

}  // namespace aeroloads::fmu
