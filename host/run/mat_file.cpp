// The MAT file of a run, written element by element: the sizes of every element are known
// before its data (the numbers come from the record's spool, column by column), so nothing is
// held whole; a compressed variable's size is patched in when its stream is complete.
#include "mat_file.h"

#include "host_error.h"

#if AEROLOADS_HAVE_MATIO
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

#include "deflate_blocks.h"

namespace aeroloads {

namespace {

// Data types and array classes of the level-5 format.
enum DataType : uint32_t {
  kInt8 = 1,
  kInt32 = 5,
  kUint32 = 6,
  kDouble = 9,
  kMatrix = 14,
  kCompressed = 15,
  kUtf8 = 16,
};
enum ArrayClass : uint32_t { kCellClass = 1, kStructClass = 2, kCharClass = 4, kDoubleClass = 6 };

uint64_t padded(uint64_t bytes) { return (bytes + 7) / 8 * 8; }

/// One variable or part of one: a double matrix (its numbers inline or columns of the record),
/// a character row, a 1 x 1 structure or a column of text cells.
struct Value {
  ArrayClass type = kDoubleClass;
  uint64_t rows = 0;
  uint64_t cols = 0;
  std::vector<double> numbers;     // column by column
  std::vector<size_t> columns;     // record columns, each `rows` long, in place of numbers
  std::string text;                // UTF-8
  std::vector<std::string> names;  // structure fields
  std::vector<Value> parts;        // fields
  std::function<const std::string&(size_t)> cellText;  // of cell k, a column of text cells

  uint64_t count() const { return rows * cols; }
};

Value doubles(uint64_t rows, std::vector<double> numbers) {
  Value v;
  v.rows = rows;
  v.cols = rows == 0 ? 1 : numbers.size() / rows;
  v.numbers = std::move(numbers);
  return v;
}

Value recordColumns(uint64_t rows, std::vector<size_t> columns) {
  Value v;
  v.rows = rows;
  v.cols = columns.size();
  v.columns = std::move(columns);
  return v;
}

/// Characters as the format counts them (UTF-16 code units): one per UTF-8 sequence, two for
/// the four-byte ones.
uint64_t characters(const std::string& utf8) {
  uint64_t n = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

Value text(const std::string& s) {
  Value v;
  v.type = kCharClass;
  v.rows = s.empty() ? 0 : 1;
  v.cols = characters(s);
  v.text = s;
  return v;
}

Value structure(std::vector<std::pair<std::string, Value>> fields) {
  Value v;
  v.type = kStructClass;
  v.rows = v.cols = 1;
  for (auto& [name, value] : fields) {
    v.names.push_back(name);
    v.parts.push_back(std::move(value));
  }
  return v;
}

/// A column of `count` text cells, cellText(k) each, read where they lie when the file is written
/// (the names of many thousand crossings are not copied).
Value cells(size_t count, std::function<const std::string&(size_t)> cellText) {
  Value v;
  v.type = kCellClass;
  v.rows = count;
  v.cols = 1;
  v.cellText = std::move(cellText);
  return v;
}

Value cells(const std::vector<std::string>& strings) {
  return cells(strings.size(), [&strings](size_t k) -> const std::string& { return strings[k]; });
}

size_t fieldNameLength(const Value& v) {
  size_t longest = 0;
  for (const std::string& name : v.names) longest = std::max(longest, name.size());
  return longest + 1;  // each name ends with a null
}

/// The bytes of a matrix element after its tag.
uint64_t matrixBytes(const Value& v, const std::string& name) {
  uint64_t bytes = 16 + 16 + 8 + padded(name.size());  // flags, two dimensions, name
  switch (v.type) {
    case kDoubleClass: bytes += 8 + 8 * v.count(); break;
    case kCharClass: bytes += 8 + padded(v.text.size()); break;
    case kStructClass:
      bytes += 8 + 8 + padded(fieldNameLength(v) * v.names.size());
      for (const Value& part : v.parts) bytes += 8 + matrixBytes(part, "");
      break;
    case kCellClass:
      for (uint64_t k = 0; k < v.rows; ++k) bytes += 8 + matrixBytes(text(v.cellText(k)), "");
      break;
  }
  return bytes;
}

/// Where the bytes of the variables go: the file itself, or for each variable a zlib stream into
/// it whose blocks are deflated side by side, those of one variable while the next is read.
class Sink {
 public:
  Sink(PartialFile& file, int level) : file_(file), level_(level) {
    if (level_ != 0) threads_ = std::make_unique<DeflateThreads>(level_, maxBlocks());
  }

  void begin(const std::string& name) {
    if (level_ == 0) return;
    pending_.push_back({Pending::Start, nullptr, name});
    block_ = newBlock();
  }

  void put(const void* data, size_t bytes) {
    if (level_ == 0) {
      file_.write(data, bytes);
      return;
    }
    const auto* p = static_cast<const Bytef*>(data);
    while (bytes > 0) {
      const size_t n = std::min(bytes, kBlockBytes - block_->input.size());
      block_->input.insert(block_->input.end(), p, p + n);
      p += n;
      bytes -= n;
      if (block_->input.size() == kBlockBytes) submit(false);
    }
  }

  void tag(uint32_t type, uint64_t bytes) {
    const uint32_t words[2] = {type, static_cast<uint32_t>(bytes)};
    put(words, sizeof words);
  }
  void pad(uint64_t bytes) {
    static const char zeros[8] = {};
    put(zeros, padded(bytes) - bytes);
  }

  void end(const std::string& name) {
    if (level_ == 0) return;
    submit(true);
    pending_.push_back({Pending::End, nullptr, name});
  }

  /// Writes out every variable still being deflated.
  void finish() {
    while (!pending_.empty()) writeOldest();
  }

  [[noreturn]] void tooLarge(const std::string& name) const {
    throw HostError(file_.file().string() + ": variable " + name +
                    " is larger than the 4 GiB a level-5 MAT variable holds; log fewer "
                    "signals, shorten the run or set \"output\": {\"mat\": false}");
  }

 private:
  static constexpr size_t kBlockBytes = size_t{256} << 10;
  static constexpr size_t kWindowBytes = size_t{32} << 10;

  /// A variable's start (its tag and zlib header), one of its blocks, or its end (the check
  /// value, and its size patched into the tag), in the order of the file.
  struct Pending {
    enum Kind { Start, Block, End } kind;
    std::shared_ptr<DeflateBlock> block;
    std::string name;
  };

  /// Hands the block to a thread, with the next one started before it (the end of this one as
  /// its dictionary).
  void submit(bool last) {
    std::shared_ptr<DeflateBlock> block = std::move(block_);
    block->last = last;
    if (!last) {
      block_ = newBlock();
      const size_t window = std::min(kWindowBytes, block->input.size());
      block_->dictionary.assign(block->input.end() - static_cast<long>(window), block->input.end());
    }
    pending_.push_back({Pending::Block, block, {}});
    threads_->start(std::move(block));
    if (++blocksPending_ >= maxBlocks()) {
      while (blocksPending_ >= maxBlocks()) writeOldest();
    }
  }

  /// A block to fill: one written out before (its buffers kept), else a new one.
  std::shared_ptr<DeflateBlock> newBlock() {
    if (spare_.empty()) {
      auto block = std::make_shared<DeflateBlock>();
      block->input.reserve(kBlockBytes);
      return block;
    }
    std::shared_ptr<DeflateBlock> block = std::move(spare_.back());
    spare_.pop_back();
    block->input.clear();
    block->dictionary.clear();
    block->last = block->failed = block->done = false;
    return block;
  }

  void writeOldest() {
    Pending& oldest = pending_.front();
    switch (oldest.kind) {
      case Pending::Start: {
        tagAt_ = file_.position();
        const uint32_t tag[2] = {kCompressed, 0};
        file_.write(tag, sizeof tag);
        // The zlib header: deflate, 32 KiB window, no dictionary; (CMF * 256 + FLG) % 31 == 0.
        const Bytef header[2] = {0x78, 0x01};
        file_.write(header, sizeof header);
        compressed_ = sizeof header;
        adler_ = adler32(0, nullptr, 0);
        break;
      }
      case Pending::Block: {
        const DeflateBlock& block = *oldest.block;
        threads_->wait(block);
        if (block.failed) throw HostError(file_.file().string() + ": compressing failed");
        file_.write(block.output.data(), block.outputBytes);
        compressed_ += block.outputBytes;
        adler_ = adler32_combine(adler_, block.adler, static_cast<z_off_t>(block.input.size()));
        --blocksPending_;
        spare_.push_back(std::move(oldest.block));
        break;
      }
      case Pending::End: {
        const uLong a = adler_;
        const Bytef trailer[4] = {static_cast<Bytef>(a >> 24), static_cast<Bytef>(a >> 16),
                                  static_cast<Bytef>(a >> 8), static_cast<Bytef>(a)};
        file_.write(trailer, sizeof trailer);
        compressed_ += sizeof trailer;
        if (compressed_ > std::numeric_limits<uint32_t>::max()) tooLarge(oldest.name);
        const uint32_t size = static_cast<uint32_t>(compressed_);
        file_.writeAt(tagAt_ + 4, &size, sizeof size);
        break;
      }
    }
    pending_.pop_front();
  }

  /// Blocks in flight, one per processor up to 8: more gain the nominal flight nothing (its
  /// variables are a few blocks each) and hold about 0.8 MB each for a long run's large ones.
  static size_t maxBlocks() {
    static const size_t n = std::clamp<size_t>(std::thread::hardware_concurrency(), 2, 8);
    return n;
  }

  PartialFile& file_;
  int level_;
  uint64_t tagAt_ = 0;
  uint64_t compressed_ = 0;
  uLong adler_ = 0;
  std::shared_ptr<DeflateBlock> block_;
  std::vector<std::shared_ptr<DeflateBlock>> spare_;
  std::deque<Pending> pending_;
  size_t blocksPending_ = 0;
  std::unique_ptr<DeflateThreads> threads_;  // last: stops before the blocks it deflates go
};

class MatWriter {
 public:
  MatWriter(PartialFile& file, RunRecord& record, int level, const std::function<void()>& checkStop)
      : file_(file), record_(record), sink_(file, level), checkStop_(checkStop) {
    std::array<char, 128> header;
    header.fill(' ');
    static const char kText[] = "MAT-file, level 5, written by aeroloads sfhost run";
    std::memcpy(header.data(), kText, sizeof kText - 1);
    std::memset(header.data() + 116, 0, 8);  // no subsystem data
    const uint16_t version = 0x0100;
    std::memcpy(header.data() + 124, &version, 2);
    header[126] = 'I';  // little-endian: the 16-bit 'MI' reads back as "IM"
    header[127] = 'M';
    file_.write(header.data(), header.size());
  }

  void write(const std::string& name, const Value& v) {
    checkStop_();
    const uint64_t bytes = matrixBytes(v, name);
    if (bytes > std::numeric_limits<uint32_t>::max() ||
        v.rows > std::numeric_limits<int32_t>::max() ||
        v.cols > std::numeric_limits<int32_t>::max()) {
      sink_.tooLarge(name);
    }
    sink_.begin(name);
    sink_.tag(kMatrix, bytes);
    emit(sink_, v, name);
    sink_.end(name);
  }

  void finish() { sink_.finish(); }

 private:
  void emit(Sink& sink, const Value& v, const std::string& name) {
    sink.tag(kUint32, 8);
    const uint32_t flags[2] = {v.type, 0};
    sink.put(flags, sizeof flags);
    sink.tag(kInt32, 8);
    const int32_t dims[2] = {static_cast<int32_t>(v.rows), static_cast<int32_t>(v.cols)};
    sink.put(dims, sizeof dims);
    sink.tag(kInt8, name.size());
    sink.put(name.data(), name.size());
    sink.pad(name.size());
    switch (v.type) {
      case kDoubleClass:
        sink.tag(kDouble, 8 * v.count());
        if (v.columns.empty()) {
          sink.put(v.numbers.data(), 8 * v.numbers.size());
          break;
        }
        for (size_t c : v.columns) {
          checkStop_();
          record_.readColumn(c, [&](const double* x, size_t n) { sink.put(x, 8 * n); });
        }
        break;
      case kCharClass:
        sink.tag(kUtf8, v.text.size());
        sink.put(v.text.data(), v.text.size());
        sink.pad(v.text.size());
        break;
      case kStructClass: {
        const size_t length = fieldNameLength(v);
        // The field name length as a small element: tag and value in one 8-byte word.
        const uint32_t small[2] = {(4u << 16) | kInt32, static_cast<uint32_t>(length)};
        sink.put(small, sizeof small);
        std::string names(length * v.names.size(), '\0');
        for (size_t f = 0; f < v.names.size(); ++f) {
          std::memcpy(names.data() + f * length, v.names[f].data(), v.names[f].size());
        }
        sink.tag(kInt8, names.size());
        sink.put(names.data(), names.size());
        sink.pad(names.size());
        for (const Value& part : v.parts) {
          sink.tag(kMatrix, matrixBytes(part, ""));
          emit(sink, part, "");
        }
        break;
      }
      case kCellClass:
        for (uint64_t k = 0; k < v.rows; ++k) {
          const Value cell = text(v.cellText(k));
          sink.tag(kMatrix, matrixBytes(cell, ""));
          emit(sink, cell, "");
        }
        break;
    }
  }

  PartialFile& file_;
  RunRecord& record_;
  Sink sink_;
  const std::function<void()>& checkStop_;
};

int zlibLevel(MatCompression compression) {
  switch (compression) {
    case MatCompression::None: return 0;
    case MatCompression::Fast: return Z_BEST_SPEED;
    case MatCompression::Small: return Z_BEST_COMPRESSION;
  }
  return Z_BEST_SPEED;
}

}  // namespace

void writeMatFile(PartialFile& file, RunRecord& record,
                  const std::vector<ZeroCrossingEvent>& events, const std::string& description,
                  MatCompression compression, const std::function<void()>& checkStop) {
  MatWriter mat(file, record, zlibLevel(compression), checkStop);
  const uint64_t n = record.rows();
  mat.write("tout", recordColumns(n, {0}));
  mat.write("row", recordColumns(n, {1}));

  for (size_t s = 0; s < record.signals().size(); ++s) {
    const LoggedSignal& signal = record.signals()[s];
    std::vector<size_t> columns(static_cast<size_t>(signal.width));
    for (size_t e = 0; e < columns.size(); ++e) columns[e] = record.firstColumn(s) + e;
    // The element names beside the unit, as a cell of one name per element (empty where the
    // port does not name its elements).
    std::vector<std::string> elementNames;
    for (int e = 0; e < signal.width && !signal.elementName(0).empty(); ++e) {
      elementNames.push_back(signal.elementName(e));
    }
    Value signals = structure({{"values", recordColumns(n, std::move(columns))},
                               {"dimensions", doubles(1, {static_cast<double>(signal.width)})},
                               {"label", text(signal.column())},
                               {"units", text(signal.unit())},
                               {"elements", cells(elementNames)}});
    const std::string& block = signal.plugin.empty() ? signal.library : signal.plugin;
    const std::string blockName = block.empty() ? signal.owner : signal.owner + " (" + block + ")";
    mat.write(signal.owner + "_" + signal.name(), structure({{"time", recordColumns(n, {0})},
                                                             {"signals", std::move(signals)},
                                                             {"blockName", text(blockName)}}));
  }

  std::vector<double> times, signals, directions;
  for (const ZeroCrossingEvent& e : events) {
    times.push_back(e.time);
    signals.push_back(e.signal);
    directions.push_back(e.direction);
  }
  const auto instance = [&](size_t k) -> const std::string& { return events[k].instance; };
  const auto plugin = [&](size_t k) -> const std::string& { return events[k].plugin; };
  mat.write("zeroCrossings",
            structure({{"time", doubles(events.size(), std::move(times))},
                       {"instance", cells(events.size(), instance)},
                       {"plugin", cells(events.size(), plugin)},
                       {"signal", doubles(events.size(), std::move(signals))},
                       {"direction", doubles(events.size(), std::move(directions))}}));
  mat.write("description", text(description));
  mat.finish();
  file.finish();
}

}  // namespace aeroloads
#else
namespace aeroloads {

// A build without matio (the Windows build) writes no MAT file and says so: a run that asks for
// one stops before it starts rather than finishing without it.
void writeMatFile(PartialFile& file, RunRecord&, const std::vector<ZeroCrossingEvent>&,
                  const std::string&, MatCompression, const std::function<void()>&) {
  throw HostError(file.file().string() +
                  ": this build writes no MAT files (built without "
                  "matio); set \"output\": {\"mat\": false}");
}

}  // namespace aeroloads
#endif
