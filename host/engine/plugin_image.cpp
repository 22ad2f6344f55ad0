/*
 * Decides from the raw bytes alone whether a plug-in file is a complete shared library for this
 * host, without mapping or running it. checkPluginImage wraps the bytes in a Bytes reader and
 * hands them to checkElf or checkPe, which go from the fixed header to the tables it points at,
 * then to the ranges those tables declare. The order matters: a range is proved to lie in the file
 * with holds() before read() touches it, since read() does no check of its own. The first failed
 * check returns its reason, and no state is kept between calls.
 */
#include "plugin_image.h"

#include <cstdint>

namespace aeroloads {

namespace {

/// Little-endian fields at offsets the caller has checked against the size.
class Bytes {
 public:
  explicit Bytes(std::string_view bytes) : b_(bytes) {}
  uint64_t size() const { return b_.size(); }
  /// True if [offset, offset + length) lies within the bytes, without overflow.
  bool holds(uint64_t offset, uint64_t length) const {
    // The subtraction runs only once offset <= size is known, so it cannot wrap, and offset +
    // length is never formed. With 100 bytes, offset 90 takes length 10 but not 11.
    return offset <= b_.size() && length <= b_.size() - offset;
  }
  uint64_t read(uint64_t offset, int width) const {
    uint64_t value = 0;
    // Starts at the highest byte, so the bytes 4d 5a read with width 2 give 0x5a4d. The cast to
    // unsigned char keeps bytes from 0x80 up from being sign-extended over the value.
    for (int i = width - 1; i >= 0; --i) {
      value = value << 8 | static_cast<unsigned char>(b_[offset + i]);
    }
    return value;
  }

 private:
  std::string_view b_;
};

std::string pastTheEnd(const std::string& what, uint64_t offset, uint64_t length,
                       const Bytes& bytes) {
  return what + " ends at byte " + std::to_string(offset + length) +
         ", past the end of the file (" + std::to_string(bytes.size()) + " bytes)";
}

std::string checkElf(const Bytes& b) {
  if (!b.holds(0, 16) || b.read(0, 4) != 0x464c457fu) return "not an ELF image";
  // Class byte: 2 is 64-bit, and any other value is treated as 32-bit. Past the next test `wide`
  // equals the host's word size and selects the field offsets below.
  const bool wide = b.read(4, 1) == 2;
  if (wide != (sizeof(void*) == 8)) {
    return std::string("a ") + (wide ? "64" : "32") + "-bit ELF image, this host is " +
           std::to_string(8 * sizeof(void*)) + "-bit";
  }
  // Has to precede the multi-byte header fields, because Bytes::read assembles little-endian
  // values only.
  if (b.read(5, 1) != 1) return "not a little-endian ELF image";
  const uint64_t headerSize = wide ? 64 : 52;
  if (!b.holds(0, headerSize)) return pastTheEnd("the ELF header", 0, headerSize, b);
  if (b.read(16, 2) != 3)
    return "not a shared library (ELF type " + std::to_string(b.read(16, 2)) + ")";
#if defined(__x86_64__)
  constexpr uint64_t kMachine = 62;
#elif defined(__i386__)
  constexpr uint64_t kMachine = 3;
#elif defined(__aarch64__)
  constexpr uint64_t kMachine = 183;
#else
  constexpr uint64_t kMachine = 0;  // no check where the machine is not one of ours
#endif
  if (kMachine != 0 && b.read(18, 2) != kMachine) {
    return "an ELF image for another machine (" + std::to_string(b.read(18, 2)) + ")";
  }
  // File offsets are 8 bytes wide in a 64-bit image and 4 in a 32-bit one, which also shifts the
  // fields after them.
  const int word = wide ? 8 : 4;
  const uint64_t phoff = b.read(wide ? 32 : 28, word);
  const uint64_t shoff = b.read(wide ? 40 : 32, word);
  const uint64_t phentsize = b.read(wide ? 54 : 42, 2);
  const uint64_t phnum = b.read(wide ? 56 : 44, 2);
  const uint64_t shentsize = b.read(wide ? 58 : 46, 2);
  const uint64_t shnum = b.read(wide ? 60 : 48, 2);
  if (phnum == 0) return "an ELF image without program headers";
  // The loop below reads fields at fixed places within an entry, so another entry size would make
  // it read the wrong bytes.
  if (phentsize != (wide ? 56u : 32u)) return "ELF program headers of an unknown size";
  // Count and entry size are 16-bit fields, so their product cannot overflow 64 bits.
  if (!b.holds(phoff, phnum * phentsize)) {
    return pastTheEnd("the ELF program header table", phoff, phnum * phentsize, b);
  }
  bool dynamic = false;
  for (uint64_t i = 0; i < phnum; ++i) {
    const uint64_t at = phoff + i * phentsize;
    const uint64_t type = b.read(at, 4);
    const uint64_t offset = b.read(at + (wide ? 8 : 4), word);
    // The size in the file, not in memory: a segment may be larger in memory, where the rest is
    // zero-filled and takes no file bytes.
    const uint64_t filesz = b.read(at + (wide ? 32 : 16), word);
    dynamic = dynamic || type == 2;
    if (!b.holds(offset, filesz)) {
      return pastTheEnd("program segment " + std::to_string(i), offset, filesz, b);
    }
  }
  if (!dynamic) return "an ELF image without a dynamic segment";
  // Section headers are optional here; a count of 0 skips them.
  if (shnum > 0) {
    if (shentsize != (wide ? 64u : 40u)) return "ELF section headers of an unknown size";
    if (!b.holds(shoff, shnum * shentsize)) {
      return pastTheEnd("the ELF section header table", shoff, shnum * shentsize, b);
    }
    for (uint64_t i = 0; i < shnum; ++i) {
      const uint64_t at = shoff + i * shentsize;
      const uint64_t type = b.read(at + 4, 4);
      const uint64_t offset = b.read(at + (wide ? 24 : 16), word);
      const uint64_t size = b.read(at + (wide ? 32 : 20), word);
      // Type 0 marks an unused entry. Neither it nor a no-bits section occupies file bytes, so
      // their offset and size are not held against the file.
      if (type != 8 /* no bits in the file */ && type != 0 && !b.holds(offset, size)) {
        return pastTheEnd("section " + std::to_string(i), offset, size, b);
      }
    }
  }
  return "";
}

std::string checkPe(const Bytes& b) {
  if (!b.holds(0, 64) || b.read(0, 2) != 0x5a4du) return "not a PE image";
  const uint64_t pe = b.read(0x3c, 4);
  // Four signature bytes and the 20-byte COFF header, which covers the reads up to pe + 22.
  if (!b.holds(pe, 24)) return pastTheEnd("the PE header", pe, 24, b);
  if (b.read(pe, 4) != 0x4550u) return "not a PE image (no PE signature)";
  const uint64_t machine = b.read(pe + 4, 2);
  const uint64_t sections = b.read(pe + 6, 2);
  const uint64_t optionalSize = b.read(pe + 20, 2);
  const uint64_t characteristics = b.read(pe + 22, 2);
  const uint64_t expectedMachine = sizeof(void*) == 8 ? 0x8664 : 0x14c;
  if (machine != expectedMachine)
    return "a PE image for another machine (" + std::to_string(machine) + ")";
  if ((characteristics & 0x2000u) == 0) return "not a DLL";
  // The COFF symbol table and its string table, where the linker left them, end the file.
  const uint64_t symbols = b.read(pe + 12, 4);
  if (symbols != 0) {
    // A symbol record takes 18 bytes. The extra 4 in the check cover the length field that opens
    // the string table: 10 symbols at byte 1000 put it at 1180.
    const uint64_t symbolBytes = b.read(pe + 16, 4) * 18;
    if (!b.holds(symbols, symbolBytes + 4)) {
      return pastTheEnd("the COFF symbol table", symbols, symbolBytes + 4, b);
    }
    // The string table's length counts its own four bytes, so the range starts at the length field
    // itself.
    const uint64_t strings = b.read(symbols + symbolBytes, 4);
    if (!b.holds(symbols + symbolBytes, strings)) {
      return pastTheEnd("the COFF string table", symbols + symbolBytes, strings, b);
    }
  }
  const uint64_t optional = pe + 24;
  // The minimum of 64 makes the four-byte read at optional + 60 possible.
  if (optionalSize < 64 || !b.holds(optional, optionalSize)) {
    return pastTheEnd("the PE optional header", optional, optionalSize, b);
  }
  const uint64_t magic = b.read(optional, 2);
  if (magic != (sizeof(void*) == 8 ? 0x20bu : 0x10bu)) return "a PE image of the other word size";
  const uint64_t headersSize = b.read(optional + 60, 4);
  if (!b.holds(0, headersSize)) return pastTheEnd("the PE headers", 0, headersSize, b);
  const uint64_t table = optional + optionalSize;
  if (sections == 0) return "a PE image without sections";
  if (!b.holds(table, sections * 40))
    return pastTheEnd("the PE section table", table, sections * 40, b);
  for (uint64_t i = 0; i < sections; ++i) {
    const uint64_t at = table + i * 40;
    const uint64_t rawSize = b.read(at + 16, 4);
    const uint64_t rawOffset = b.read(at + 20, 4);
    // A section of uninitialised data can have no raw bytes, and then its offset means nothing.
    if (rawSize != 0 && !b.holds(rawOffset, rawSize)) {
      return pastTheEnd("section " + std::to_string(i), rawOffset, rawSize, b);
    }
  }
  return "";
}

}  // namespace

ImageFormat nativeImageFormat() {
#if defined(_WIN32)
  return ImageFormat::Pe;
#else
  return ImageFormat::Elf;
#endif
}

// Both checkers are compiled on all platforms, so either format can be checked anywhere, but the
// machine and word size compared are still this host's.
std::string checkPluginImage(std::string_view bytes, ImageFormat format) {
  const Bytes b(bytes);
  return format == ImageFormat::Elf ? checkElf(b) : checkPe(b);
}

}  // namespace aeroloads
