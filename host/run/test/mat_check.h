// A strict reader of level-5 MAT files for the tests: it walks every element, inside compressed
// elements, structures and cells, and checks that each declares exactly the bytes it stores,
// that numbers fill their dimensions and that text is UTF-8 character data. matio's own reader
// is lenient about all of these.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace aeroloads::testing {

// Reads the whole file into memory and walks it by offsets, with one tag reader bounding each
// element by the end of its container. The top-level loop passes plain matrices straight to the
// recursive matrix check and compressed ones through zlib first, so both meet the same rules. The
// first problem is kept in shared state and stops the walk. Each public call builds its own
// instance, so nothing carries over between files. Words are copied out in host byte order, which
// suits little-endian hosts.
class StrictMatCheck {
 public:
  /// The first problem found in the file, or "" for a file every reader accepts.
  static std::string check(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened gives an empty string here and so is reported as too short.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 128) return "shorter than the 128-byte header";
    uint16_t version;
    std::memcpy(&version, bytes.data() + 124, 2);
    if (version != 0x0100 || bytes[126] != 'I' || bytes[127] != 'M') return "bad header";
    StrictMatCheck c;
    c.elements(bytes, 128, "file", true);
    return c.problem_;
  }

  /// The variables' names, in order (after check()).
  static std::vector<std::string> variables(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    StrictMatCheck c;
    // The header is not examined here: a file of 128 bytes or fewer gives an empty list, and a
    // damaged one gives the names reached before the walk stopped.
    c.elements(bytes, 128, "file", true);
    return c.names_;
  }

 private:
  enum : uint32_t { kInt8 = 1, kUint8 = 2, kInt32 = 5, kUint32 = 6, kDouble = 9 };
  enum : uint32_t { kMatrix = 14, kCompressed = 15, kUtf8 = 16 };

  struct Tag {
    uint32_t type;
    uint64_t bytes;
    size_t data;  // where the data starts
    size_t end;   // where the next element starts
  };

  // Only the first message is kept, so an enclosing matrix that fails in consequence of an inner
  // one cannot hide the cause. It returns false so that tag() can report and return in one
  // statement.
  bool fail(const std::string& where, const std::string& what) {
    if (problem_.empty()) problem_ = where + ": " + what;
    return false;
  }

  bool tag(const std::string& b, size_t at, size_t limit, const std::string& where, Tag& t,
           bool padded) {
    if (at + 8 > limit) return fail(where, "element tag beyond the end");
    uint32_t w[2];
    std::memcpy(w, b.data() + at, 8);
    // A non-zero upper half holds the size: 0x00030010 is type 16 with 3 bytes, its data at +4 and
    // the next element at +8.
    if ((w[0] >> 16) != 0) {  // small element: type, size and up to 4 bytes in one word
      t = {w[0] & 0xFFFF, w[0] >> 16, at + 4, at + 8};
      if (t.bytes > 4) return fail(where, "small element of more than 4 bytes");
      return true;
    }
    // Subelements of a matrix are padded to 8 bytes, top-level elements are not: 13 bytes end at
    // +24 when padded, at +21 otherwise.
    t = {w[0], w[1], at + 8, at + 8 + (padded ? (w[1] + 7) / 8 * 8 : w[1])};
    if (t.end > limit) {
      return fail(where, "declares " + std::to_string(w[1]) + " bytes, " +
                             std::to_string(limit - at - 8) + " stored");
    }
    return true;
  }

  /// Top-level elements from `at` to the end of `b`.
  void elements(const std::string& b, size_t at, const std::string& where, bool top) {
    while (at < b.size() && problem_.empty()) {
      Tag t;
      if (!tag(b, at, b.size(), where, t, false)) return;
      if (t.type == kCompressed && top) {
        inflated(b.substr(t.data, t.bytes), where + " at " + std::to_string(at));
      } else if (t.type == kMatrix) {
        std::string name;
        matrix(b, t, where + " at " + std::to_string(at), &name);
        // The name is stored even when the matrix fails, and is empty if the failure came before
        // it was read.
        names_.push_back(name);
        // The tag was read without padding, so the step to the next element is rounded up here,
        // and cut at the end of the data so that a last matrix needs no padding.
        t.end = t.data + (t.bytes + 7) / 8 * 8;
        if (t.end > b.size()) t.end = b.size();
      } else {
        fail(where, "unexpected top-level element of type " + std::to_string(t.type));
      }
      at = t.end;
    }
  }

  void inflated(const std::string& compressed, const std::string& where) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return (void)fail(where, "inflateInit");
    std::string out;
    // The cast only satisfies zlib's non-const pointer; inflate() does not write to its input.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = static_cast<uInt>(compressed.size());
    int status = Z_OK;
    while (status == Z_OK) {
      char buffer[1 << 16];
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      status = inflate(&z, Z_NO_FLUSH);
      out.append(buffer, sizeof buffer - z.avail_out);
      if (status == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    const uLong left = z.avail_in;
    inflateEnd(&z);
    // Truncated or corrupt input leaves the loop with another status, so only a stream that
    // reached its own end passes.
    if (status != Z_STREAM_END) return (void)fail(where, "compressed data does not end its stream");
    if (left != 0) return (void)fail(where, "compressed element declares more than its stream");
    Tag t;
    if (!tag(out, 0, out.size(), where + " (inflated)", t, false)) return;
    if (t.type != kMatrix) return (void)fail(where, "compressed element holds no matrix");
    if (t.end != out.size()) {
      return (void)fail(where, "compressed matrix declares " + std::to_string(t.bytes) +
                                   " bytes, " + std::to_string(out.size() - 8) + " stored");
    }
    std::string name;
    matrix(out, t, where, &name);
    names_.push_back(name);
  }

  // Bytes per stored number. Doubles may be stored in a narrower type: 3 of them take 3 bytes as
  // type 2 but 24 as type 9.
  static uint64_t size(uint32_t type) {
    switch (type) {
      case kInt8:
      case kUint8:
      case kUtf8: return 1;
      case 3:
      case 4: return 2;
      case kInt32:
      case kUint32:
      case 7: return 4;
      default: return 8;
    }
  }

  /// A matrix element's subelements must fill exactly the bytes it declares.
  void matrix(const std::string& b, const Tag& m, const std::string& where, std::string* name) {
    // Subelements are bounded by this matrix's own declared end, not by the buffer, so none can
    // run into the element that follows.
    const size_t limit = m.data + m.bytes;
    Tag flags, dims, nameTag;
    if (!tag(b, m.data, limit, where, flags, true)) return;
    if (flags.type != kUint32 || flags.bytes != 8) return (void)fail(where, "bad array flags");
    if (!tag(b, flags.end, limit, where, dims, true)) return;
    if (dims.type != kInt32 || dims.bytes < 8 || dims.bytes % 4 != 0) {
      return (void)fail(where, "bad dimensions");
    }
    if (!tag(b, dims.end, limit, where, nameTag, true)) return;
    *name = b.substr(nameTag.data, nameTag.bytes);
    const std::string at = where + " " + (name->empty() ? "(field or cell)" : *name);
    const uint32_t arrayClass = static_cast<uint8_t>(b[flags.data]);
    // The product of the dimensions: 2 by 3 gives 6, and a zero dimension gives 0, which then
    // requires empty data.
    uint64_t count = 1;
    for (size_t d = 0; d < dims.bytes / 4; ++d) {
      int32_t n;
      std::memcpy(&n, b.data() + dims.data + 4 * d, 4);
      count *= static_cast<uint64_t>(n);
    }
    size_t next = nameTag.end;
    // One data element is read, so an imaginary part would be left over and fail the length check
    // at the end.
    if (arrayClass == 6) {  // double
      Tag data;
      if (!tag(b, next, limit, at, data, true)) return;
      if (data.bytes != count * size(data.type)) {
        return (void)fail(at, std::to_string(count) + " numbers in " + std::to_string(data.bytes) +
                                  " bytes of type " + std::to_string(data.type));
      }
      next = data.end;
    } else if (arrayClass == 4) {  // char
      Tag data;
      if (!tag(b, next, limit, at, data, true)) return;
      if (data.type != kUtf8) return (void)fail(at, "text is not UTF-8 character data");
      uint64_t units = 0;
      for (size_t i = 0; i < data.bytes; ++i) {
        const auto c = static_cast<unsigned char>(b[data.data + i]);
        // Characters are counted in UTF-16 units: continuation bytes add nothing and a four-byte
        // sequence adds 2, a surrogate pair. Sequences of 1, 2 and 4 bytes make 7 bytes but 4
        // units.
        if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
      }
      if (units != count) {
        return (void)fail(at, std::to_string(count) + " characters declared, " +
                                  std::to_string(units) + " stored");
      }
      next = data.end;
    } else if (arrayClass == 2 || arrayClass == 1) {  // struct, cell
      uint64_t parts = count;
      if (arrayClass == 2) {
        Tag length, names;
        if (!tag(b, next, limit, at, length, true)) return;
        uint32_t l = 0;
        std::memcpy(&l, b.data() + length.data, 4);
        if (!tag(b, length.end, limit, at, names, true)) return;
        // The zero test must come first, as it guards the remainder and the division below.
        if (l == 0 || names.bytes % l != 0) return (void)fail(at, "bad field names");
        // Each struct element stores one matrix per field: 2 elements with 96 bytes of names, 32
        // per name, make 6 parts.
        parts *= names.bytes / l;
        next = names.end;
      }
      for (uint64_t p = 0; p < parts && problem_.empty(); ++p) {
        Tag part;
        if (!tag(b, next, limit, at, part, true)) return;
        if (part.type != kMatrix) return (void)fail(at, "a field or cell that is no matrix");
        std::string partName;
        matrix(b, part, at, &partName);
        // A consistent matrix consists of padded subelements, so its declared size is already a
        // multiple of 8 and no padding is added.
        next = part.data + part.bytes;
      }
    } else {
      return (void)fail(at, "class " + std::to_string(arrayClass) + " not expected");
    }
    // tag() keeps each end within the limit, so a mismatch means declared bytes that no subelement
    // accounts for.
    if (next != limit) {
      fail(at, "declares " + std::to_string(m.bytes) + " bytes, stores " +
                   std::to_string(next - m.data));
    }
  }

  std::string problem_;
  std::vector<std::string> names_;
};

}  // namespace aeroloads::testing
