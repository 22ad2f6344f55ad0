#include "mat_layout.h"

#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace aeroloads {

namespace {

// Data types and the class of the level-5 format.
constexpr uint32_t kMiInt8 = 1;
constexpr uint32_t kMiInt32 = 5;
constexpr uint32_t kMiUint32 = 6;
constexpr uint32_t kMiMatrix = 14;
constexpr uint32_t kMiCompressed = 15;
constexpr uint32_t kDoubleClass = 6;
constexpr uint32_t kComplexFlag = 0x0800;

/// zlib expands at most about 1032 to 1; an inflated variable is also held to this many bytes.
constexpr uint64_t kMaxInflatedBytes = uint64_t{1} << 30;

/// The bytes of an inflated variable, in memory.
class MemoryReader {
 public:
  MemoryReader(std::string_view bytes, bool swap) : b_(bytes), swap_(swap) {}
  uint64_t size() const { return b_.size(); }
  uint32_t u32(uint64_t offset) const { return word(b_.data() + offset, swap_); }

  /// A word as the file's byte order has it.
  static uint32_t word(const char* bytes, bool swap) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const int at = swap ? i : 3 - i;
      v = v << 8 | static_cast<unsigned char>(bytes[at]);
    }
    return v;
  }

 private:
  std::string_view b_;
  bool swap_;
};

/// A file that cannot be read where its own size says it can (it shrank while checked).
struct ReadFault {
  std::string reason;
};

/// The bytes of the file, read where they are asked for.
class FileReader {
 public:
  FileReader(std::FILE* file, uint64_t size, bool swap) : f_(file), size_(size), swap_(swap) {}
  uint64_t size() const { return size_; }
  uint32_t u32(uint64_t offset) const {
    char bytes[4];
    read(offset, bytes, sizeof bytes);
    return MemoryReader::word(bytes, swap_);
  }
  std::string bytes(uint64_t offset, uint64_t length) const {
    std::string out(length, '\0');
    read(offset, out.data(), length);
    return out;
  }

 private:
  void read(uint64_t offset, char* out, uint64_t length) const {
    if (fseeko(f_, static_cast<off_t>(offset), SEEK_SET) != 0 ||
        std::fread(out, 1, length, f_) != length) {
      throw ReadFault{std::ferror(f_) ? std::strerror(errno) : "shorter than when it was measured"};
    }
  }

  std::FILE* f_;
  uint64_t size_;
  bool swap_;
};

/// One data element's tag: its type, the length of its data, where the data starts and where the
/// next element starts (data padded to 8 bytes, but for compressed data, which writers leave as
/// zlib ends it; a small element packs up to 4 bytes in its tag).
struct Element {
  uint32_t type;
  uint64_t length;
  uint64_t data;
  uint64_t next;
};

template <class Reader>
bool readElement(const Reader& r, uint64_t at, uint64_t end, Element& e) {
  if (at > end || end - at < 8) return false;
  const uint32_t tag = r.u32(at);
  if ((tag >> 16) != 0) {  // small element
    e = {tag & 0xffffu, tag >> 16, at + 4, at + 8};
    return e.length <= 4;
  }
  e = {tag, r.u32(at + 4), at + 8, 0};
  const uint64_t padded = e.type == kMiCompressed ? e.length : (e.length + 7) / 8 * 8;
  if (padded > end - e.data) return false;
  e.next = e.data + padded;
  return true;
}

/// A real double matrix: array flags, dimensions, name and real part, each inside the element.
template <class Reader>
std::string checkMatrix(const Reader& r, uint64_t at, uint64_t end, const std::string& what) {
  Element flags, dims, name, real;
  if (!readElement(r, at, end, flags) || flags.type != kMiUint32 || flags.length != 8) {
    return what + ": no array flags";
  }
  const uint32_t word = r.u32(flags.data);
  if ((word & 0xffu) != kDoubleClass || (word & kComplexFlag) != 0) {
    return what + ": not a real double matrix (class " + std::to_string(word & 0xffu) + ")";
  }
  if (!readElement(r, flags.next, end, dims) || dims.type != kMiInt32 || dims.length < 8 ||
      dims.length % 4 != 0) {
    return what + ": its dimensions run past the end of its element";
  }
  uint64_t count = 1;
  for (uint64_t i = 0; i < dims.length / 4; ++i) {
    const uint32_t n = r.u32(dims.data + 4 * i);
    if (n > 0x7fffffffu) return what + ": a negative dimension";
    // Every value takes at least one byte in the file (or the inflated stream).
    if (n != 0 && count > r.size() / n) {
      return what + ": declares more values than the file can hold";
    }
    count *= n;
  }
  if (!readElement(r, dims.next, end, name) || name.type != kMiInt8) {
    return what + ": its name runs past the end of its element";
  }
  if (!readElement(r, name.next, end, real) || real.length > end - real.data) {
    return what + ": its values run past the end of its element";
  }
  return "";
}

/// Inflates a compressed variable, never past the limit.
bool inflateBounded(std::string_view in, std::string& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  const uint64_t limit = std::min<uint64_t>(kMaxInflatedBytes, 1032 * uint64_t{in.size()} + 64);
  char buffer[65536];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    const size_t produced = sizeof buffer - z.avail_out;
    if (out.size() + produced > limit) {
      status = Z_DATA_ERROR;
      break;
    }
    out.append(buffer, produced);
    if (status == Z_OK && produced == 0 && z.avail_in == 0) break;  // stream cut short
  }
  inflateEnd(&z);
  return status == Z_STREAM_END;
}

}  // namespace

std::string checkMatLayout(std::FILE* file, std::uint64_t size) try {
  if (size < 128) return "shorter than the 128-byte header of a MAT file";
  const std::string header = FileReader(file, size, false).bytes(0, 128);
  const bool swap = header.substr(126, 2) == "MI";
  if (!swap && header.substr(126, 2) != "IM") return "not a MAT file (no endian mark)";
  const FileReader r(file, size, swap);
  // The version and the endian mark as one word: the version is its first half in the file.
  const uint32_t word = MemoryReader::word(header.data() + 124, swap);
  const uint32_t version = swap ? word >> 16 : word & 0xffffu;
  if (version != 0x0100) {
    return "not a level-5 MAT file (version " + std::to_string(version) +
           "; a version 7.3 file can be saved as a level-5 one)";
  }
  uint64_t at = 128;
  for (int variable = 1; at < r.size(); ++variable) {
    const std::string what = "variable " + std::to_string(variable);
    Element e;
    if (!readElement(r, at, r.size(), e)) return what + ": runs past the end of the file";
    if (e.type == kMiMatrix) {
      if (std::string fault = checkMatrix(r, e.data, e.data + e.length, what); !fault.empty()) {
        return fault;
      }
    } else if (e.type == kMiCompressed) {
      std::string inflated;
      if (!inflateBounded(r.bytes(e.data, e.length), inflated)) {
        return what + ": its compressed data is corrupt";
      }
      const MemoryReader inner(inflated, swap);
      Element m;
      if (!readElement(inner, 0, inner.size(), m) || m.type != kMiMatrix) {
        return what + ": its compressed data holds no matrix";
      }
      if (std::string fault = checkMatrix(inner, m.data, m.data + m.length, what); !fault.empty()) {
        return fault;
      }
    } else {
      return what + ": not a matrix (data type " + std::to_string(e.type) + ")";
    }
    at = e.next;
  }
  return "";
} catch (const ReadFault& fault) {
  return "cannot be read: " + fault.reason;
}

}  // namespace aeroloads
