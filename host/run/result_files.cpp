#include "result_files.h"

#include <future>

#include "host_error.h"
#include "mat_file.h"
#include "number_text.h"

namespace aeroloads {

namespace {

void removeEarlierResults(const std::filesystem::path& directory) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 8 && name.compare(name.size() - 8, 8, ".partial") == 0) {
      std::filesystem::remove(entry.path(), ec);
    }
  }
  // Files only: a directory in the way of a result is not an earlier result (its rename fails).
  for (const char* name : kResultFileNames) {
    if (std::filesystem::is_directory(std::filesystem::symlink_status(directory / name, ec))) {
      continue;
    }
    std::filesystem::remove(directory / name, ec);
    if (ec) throw HostError("cannot remove " + (directory / name).string() + ": " + ec.message());
  }
}

/// A piece of text that must be whole: written at once into the file's buffer.
void writeText(PartialFile& file, const std::string& text) { file.write(text.data(), text.size()); }

void writeEventsCsv(PartialFile& file, const std::vector<ZeroCrossingEvent>& events) {
  writeText(file, "time,instance,plugin,signal,direction\n");
  for (const ZeroCrossingEvent& e : events) {
    writeText(file, formatDecimal(e.time) + "," + e.instance + "," + e.plugin + "," +
                        std::to_string(e.signal) + "," + (e.direction > 0 ? "rising" : "falling") +
                        "\n");
  }
}

}  // namespace

std::string columnHeader(const LoggedSignal& s, int element) {
  std::string cell = s.column();
  if (s.isExternal()) return cell;
  const std::string elementName = s.elementName(element);
  if (!elementName.empty()) {
    cell += "." + elementName;
  } else if (s.width > 1) {
    cell += "[" + std::to_string(element) + "]";
  }
  const std::string unit = s.unit();
  return unit.empty() ? cell : cell + " [" + unit + "]";
}

/// The logged signals as CSV, one row per row of the run, written while the run goes on: each
/// number formatted straight into the file's buffer. The header names every column: "time [s]",
/// then columnHeader of every element, and last "row", the kind of the row (RowKind as a number).
class ResultFiles::Csv {
 public:
  Csv(const std::filesystem::path& file, const std::vector<LoggedSignal>& signals)
      : file_(file), signals_(signals) {
    std::string line = "time [s]";
    for (const LoggedSignal& s : signals_) {
      for (int e = 0; e < s.width; ++e) line += "," + columnHeader(s, e);
    }
    for (const LoggedSignal& s : signals_) values_ += static_cast<size_t>(s.width);
    rowChars_ = values_ * (kMaxDecimalChars + 1);
    rowChars_ += kMaxDecimalChars + 4;  // the time, the row kind and the line's end
    line += ",row\n";
    writeText(file_, line);
  }

  /// The lines of a batch of rows as the run keeps them: time, row kind, then the logged values.
  /// Touches only the batch, so that batches are formatted side by side.
  void format(RowWriter::Batch& batch) const {
    batch.text.resize(batch.count * rowChars_);
    char* p = batch.text.data();
    const double* row = batch.rows.data();
    for (size_t r = 0; r < batch.count; ++r, row += 2 + values_) {
      p = formatDecimalTo(p, row[0]);
      for (size_t k = 0; k < values_; ++k) {
        *p++ = ',';
        p = formatDecimalTo(p, row[2 + k]);
      }
      *p++ = ',';
      *p++ = static_cast<char>('0' + static_cast<int>(row[1]));
      *p++ = '\n';
    }
    batch.text.resize(static_cast<size_t>(p - batch.text.data()));
  }

  void write(const RowWriter::Batch& batch) { file_.write(batch.text.data(), batch.text.size()); }

  PartialFile& file() { return file_; }

 private:
  PartialFile file_;
  std::vector<LoggedSignal> signals_;
  size_t values_ = 0;
  size_t rowChars_ = 0;
};

ResultFiles::ResultFiles(const std::filesystem::path& directory,
                         const std::vector<LoggedSignal>& signals, const OutputSettings& output)
    : directory_(directory), output_(output), signals_(signals) {
  removeEarlierResults(directory_);
  if (output_.csv) csv_ = std::make_unique<Csv>(directory_ / "outputs.csv", signals);
  if (output_.mat) record_ = std::make_unique<RunRecord>(directory_ / "outputs.mat.rows", signals);
  size_t values = 0;
  for (const LoggedSignal& s : signals) values += static_cast<size_t>(s.width);
  writer_ = std::make_unique<RowWriter>(
      2 + values,
      [this](RowWriter::Batch& batch) {
        if (csv_) csv_->format(batch);
      },
      [this, values](const RowWriter::Batch& batch) {
        if (csv_) csv_->write(batch);
        if (!record_) return;
        const double* row = batch.rows.data();
        for (size_t r = 0; r < batch.count; ++r, row += 2 + values) record_->append(row);
      });
}

ResultFiles::~ResultFiles() { writer_.reset(); }

void ResultFiles::appendRow(double t, RowKind kind) {
  double* row = writer_->nextRow();
  *row++ = t;
  *row++ = static_cast<double>(static_cast<int>(kind));
  for (const LoggedSignal& s : signals_) row = std::copy_n(s.values, s.width, row);
}

std::vector<std::string> ResultFiles::commit(const std::vector<ZeroCrossingEvent>& events,
                                             const std::string& description,
                                             const std::vector<TextResult>& texts,
                                             const std::function<void()>& checkStop) {
  writer_->finish();
  checkStop();
  // The CSV goes to the disk while the MAT file is assembled.
  std::future<void> csvSynced;
  if (csv_) csvSynced = std::async(std::launch::async, [this] { csv_->file().finish(); });
  const auto csvWhole = [&] {
    if (csvSynced.valid()) csvSynced.get();
  };
  std::vector<PartialFile*> files;
  if (csv_) files.push_back(&csv_->file());
  std::unique_ptr<PartialFile> mat;
  PartialFile crossings(directory_ / "zero-crossings.csv");
  std::vector<std::unique_ptr<PartialFile>> textFiles;
  try {
    if (record_) {
      mat = std::make_unique<PartialFile>(directory_ / "outputs.mat");
      writeMatFile(*mat, *record_, events, description, output_.compression, checkStop);
      files.push_back(mat.get());
      record_.reset();  // the spool goes as soon as the MAT file holds its rows
    }
    writeEventsCsv(crossings, events);
    crossings.finish();
    files.push_back(&crossings);
    for (const TextResult& t : texts) {
      textFiles.push_back(std::make_unique<PartialFile>(directory_ / t.name));
      writeText(*textFiles.back(), t.text);
      textFiles.back()->finish();
      files.push_back(textFiles.back().get());
    }
    csvWhole();
  } catch (...) {
    if (csvSynced.valid()) csvSynced.wait();
    throw;
  }
  checkStop();

  // Every file is whole on the disk: now they take their names, all or (rolled back) none.
  std::vector<std::string> names;
  try {
    for (PartialFile* f : files) {
      f->commit();
      names.push_back(f->file().filename().string());
    }
    syncDirectory(directory_);
  } catch (const HostError&) {
    for (PartialFile* f : files) f->uncommit();
    throw;
  }
  return names;
}

bool writeFailedRun(const std::filesystem::path& directory, const std::string& message,
                    double timeReached, long majorSteps,
                    const std::vector<ZeroCrossingEvent>& events) {
  constexpr size_t kLastCrossings = 20;
  try {
    PartialFile file(directory / "failed-run.txt");
    std::string text = "The run failed; it left no other results.\n";
    text += "error: " + message + "\n";
    text += "time reached: " + formatDecimal(timeReached) + " s (" + std::to_string(majorSteps) +
            " major steps)\n";
    text += "zero crossings located: " + std::to_string(events.size());
    const size_t from = events.size() > kLastCrossings ? events.size() - kLastCrossings : 0;
    text += from > 0 ? ", the last " + std::to_string(kLastCrossings) + ":\n" : "\n";
    writeText(file, text);
    if (!events.empty()) {
      writeEventsCsv(file, std::vector<ZeroCrossingEvent>(events.begin() + from, events.end()));
    }
    file.finish();
    file.commit();
    syncDirectory(directory);
    return true;
  } catch (const HostError&) {
    return false;
  }
}

}  // namespace aeroloads
