#include "result_files.h"

#include "host_error.h"
#include "number_text.h"

namespace aeroloads {

PartialFile::PartialFile(std::filesystem::path file)
    : file_(std::move(file)), temporary_(file_.string() + ".partial") {}

PartialFile::~PartialFile() {
  if (!committed_) {
    std::error_code ec;
    std::filesystem::remove(temporary_, ec);
  }
}

void PartialFile::commit() {
  std::error_code ec;
  std::filesystem::rename(temporary_, file_, ec);
  if (ec) throw HostError("cannot rename " + temporary_.string() + ": " + ec.message());
  committed_ = true;
}

namespace {

std::FILE* openForWriting(const std::filesystem::path& file) {
  std::FILE* out = std::fopen(file.string().c_str(), "wb");
  if (out == nullptr) throw HostError("cannot write " + file.string());
  return out;
}

void closeChecked(std::FILE*& out, const std::filesystem::path& file) {
  const bool failed = std::ferror(out) != 0;
  const bool closeFailed = std::fclose(out) != 0;
  out = nullptr;
  if (failed || closeFailed) throw HostError("writing " + file.string() + " failed");
}

}  // namespace

CsvLog::CsvLog(const std::filesystem::path& file, const std::vector<LoggedSignal>& signals)
    : partial_(file), out_(openForWriting(partial_.temporary())), signals_(signals) {
  line_ = "time";
  for (const LoggedSignal& s : signals_) {
    if (s.plugin.empty()) {
      line_ += "," + s.owner + "." + s.member;
      continue;
    }
    for (int e = 0; e < s.width; ++e) {
      line_ += "," + s.owner + "." + s.member + "[" + std::to_string(e) + "]";
    }
  }
  line_ += '\n';
  std::fputs(line_.c_str(), out_);
}

CsvLog::~CsvLog() {
  if (out_ != nullptr) std::fclose(out_);
}

void CsvLog::appendRow(double t) {
  line_ = formatDecimal(t);
  for (const LoggedSignal& s : signals_) {
    for (int e = 0; e < s.width; ++e) {
      line_ += ',';
      line_ += formatDecimal(s.values[e]);
    }
  }
  line_ += '\n';
  std::fputs(line_.c_str(), out_);
}

void CsvLog::commit() {
  closeChecked(out_, partial_.temporary());
  partial_.commit();
}

void writeEventsCsv(const std::filesystem::path& file,
                    const std::vector<ZeroCrossingEvent>& events) {
  PartialFile partial(file);
  std::FILE* out = openForWriting(partial.temporary());
  std::fputs("time,instance,plugin,signal,direction\n", out);
  for (const ZeroCrossingEvent& e : events) {
    std::fprintf(out, "%s,%s,%s,%d,%s\n", formatDecimal(e.time).c_str(), e.instance.c_str(),
                 e.plugin.c_str(), e.signal, e.direction > 0 ? "rising" : "falling");
  }
  closeChecked(out, partial.temporary());
  partial.commit();
}

}  // namespace aeroloads
