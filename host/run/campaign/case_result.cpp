/*
 * Turns a case result into a flat byte string and back, and computes the checksum for such bytes.
 * The fields carry no tags, so encoding and decoding must name the same fields in the same order
 * with the same widths. Lists and texts are preceded by their count, and the reader throws a
 * runtime_error when the bytes do not fit this layout.
 */
#include "case_result.h"

#include <cstring>
#include <stdexcept>

namespace aeroloads {

namespace {

class Writer {
 public:
  // Copies the bytes as they lie in memory, so T must be a plain value, of a fixed width if the
  // layout is to stay the same.
  template <typename T>
  void raw(const T& x) {
    out_.append(reinterpret_cast<const char*>(&x), sizeof x);
  }
  void count(size_t n) { raw(static_cast<uint64_t>(n)); }
  void doubles(const std::vector<double>& v) {
    count(v.size());
    out_.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(double));
  }
  void text(const std::string& s) {
    count(s.size());
    out_ += s;
  }
  // Moves the bytes out, so it is the last call on a writer.
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  template <typename T>
  T raw() {
    T x;
    need(sizeof x);
    std::memcpy(&x, in_.data() + at_, sizeof x);
    at_ += sizeof x;
    return x;
  }
  size_t count() {
    const uint64_t n = raw<uint64_t>();
    // Stops a damaged count before it sizes a vector: in a record of 200 bytes, a count of 1000
    // throws.
    if (n > in_.size()) throw std::runtime_error("case record: a count beyond the record");
    return static_cast<size_t>(n);
  }
  std::vector<double> doubles() {
    const size_t n = count();
    need(n * sizeof(double));
    std::vector<double> v(n);
    if (n > 0) std::memcpy(v.data(), in_.data() + at_, n * sizeof(double));
    at_ += n * sizeof(double);
    return v;
  }
  std::string text() {
    const size_t n = count();
    need(n);
    std::string s(in_.substr(at_, n));
    at_ += n;
    return s;
  }
  void end() const {
    if (at_ != in_.size()) throw std::runtime_error("case record: bytes after its end");
  }

 private:
  void need(size_t n) const {
    // The position never passes the end, so the subtraction cannot wrap around.
    if (in_.size() - at_ < n) throw std::runtime_error("case record: cut short");
  }
  std::string_view in_;
  size_t at_ = 0;
};

}  // namespace

// A change to this order or to a width must be made in decodeCaseResult too, and makes records
// already stored unreadable.
std::string encodeCaseResult(const CaseResult& r) {
  Writer w;
  w.raw(r.caseNumber);
  w.raw(static_cast<uint8_t>(r.ok ? 1 : 0));
  w.text(r.message);
  w.raw(r.wallSeconds);
  w.raw(r.majorSteps);
  w.doubles(r.parameters);
  w.count(r.peaks.size());
  for (const PeakValue& p : r.peaks) {
    w.raw(p.value);
    w.raw(p.time);
  }
  w.count(r.envelopes.size());
  for (const CaseEnvelope& e : r.envelopes) {
    w.doubles(e.min);
    w.doubles(e.minTime);
    w.doubles(e.max);
    w.doubles(e.maxTime);
  }
  w.doubles(r.times);
  w.count(r.histories.size());
  for (const CaseHistory& h : r.histories) {
    w.raw(static_cast<int64_t>(h.width));
    w.doubles(h.values);
  }
  return w.take();
}

CaseResult decodeCaseResult(std::string_view bytes) {
  Reader r(bytes);
  CaseResult c;
  c.caseNumber = r.raw<int64_t>();
  c.ok = r.raw<uint8_t>() != 0;
  c.message = r.text();
  c.wallSeconds = r.raw<double>();
  c.majorSteps = r.raw<int64_t>();
  c.parameters = r.doubles();
  c.peaks.resize(r.count());
  for (PeakValue& p : c.peaks) {
    p.value = r.raw<double>();
    p.time = r.raw<double>();
  }
  c.envelopes.resize(r.count());
  for (CaseEnvelope& e : c.envelopes) {
    e.min = r.doubles();
    e.minTime = r.doubles();
    e.max = r.doubles();
    e.maxTime = r.doubles();
  }
  c.times = r.doubles();
  c.histories.resize(r.count());
  for (CaseHistory& h : c.histories) {
    h.width = static_cast<int>(r.raw<int64_t>());
    h.values = r.doubles();
  }
  // Leftover bytes mean that the record was written with another layout.
  r.end();
  return c;
}

// Passing an earlier result as hash continues it: hashing "a" and then "b" this way equals hashing
// "ab".
uint64_t fnv1a(std::string_view bytes, uint64_t hash) {
  // Unsigned, since a negative char would be sign-extended and change the upper bits of the hash.
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001B3ULL;
  }
  return hash;
}

}  // namespace aeroloads
