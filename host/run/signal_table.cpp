#include "signal_table.h"

#if AEROLOADS_HAVE_MATIO
#include <matio.h>

#include "mat_layout.h"
#endif

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "host_error.h"
#include "input_file.h"
#include "number_text.h"

namespace aeroloads {

namespace {

struct Columns {
  std::vector<std::string> names;  // names[0] is the time column
  std::vector<std::vector<double>> values;
};

std::vector<std::string> splitCsv(std::string_view line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t comma = line.find(',', start);
    std::string_view field =
        line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const size_t first = field.find_first_not_of(" \t\r");
    const size_t last = field.find_last_not_of(" \t\r");
    fields.emplace_back(first == std::string::npos ? "" : field.substr(first, last - first + 1));
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

/// Column names: present, of bounded length, each once ("time" only first).
void checkColumnNames(const std::vector<std::string>& names, const std::string& at) {
  for (size_t c = 0; c < names.size(); ++c) {
    const std::string column = "column " + std::to_string(c + 1);
    if (names[c].empty()) throw InputError(at + ": " + column + " has no name");
    if (names[c].size() > kMaxNameLength) {
      throw InputError(at + ": " + column + ": a name of " + std::to_string(names[c].size()) +
                       " characters (at most " + std::to_string(kMaxNameLength) + ")");
    }
    for (size_t d = 0; d < c; ++d) {
      if (names[d] == names[c]) {
        throw InputError(at + ": " + column + " (" + names[c] + ") repeats the name of column " +
                         std::to_string(d + 1));
      }
    }
  }
}

/// A NaN where the scenario does not allow one (signals.SET.allowNaN) is a hole in the data, not
/// a value: it would run the blocks on NaN without a word.
void checkNaN(double x, size_t column, const Columns& table, const SignalSetSpec& entry,
              const std::string& at) {
  if (!std::isnan(x)) return;
  if (column > 0 && entry.allowNaN.count(table.names[column]) > 0) return;
  throw InputError(at + ", column " + std::to_string(column + 1) + " (" + table.names[column] +
                   "): a NaN" +
                   (column == 0 ? " time"
                                : " (allow it with \"allowNaN\": [\"" + table.names[column] +
                                      "\"] in " + entry.path + ")"));
}

/// The columns a scenario gives itself ("data"), checked as a signal file's are.
Columns readData(const SignalSetSpec& entry, const std::string& at) {
  Columns table{entry.data->names, entry.data->values};
  checkColumnNames(table.names, at);
  for (size_t c = 0; c < table.names.size(); ++c) {
    if (table.values[c].size() != table.values[0].size()) {
      throw InputError(at + ": column " + table.names[c] + " has " +
                       std::to_string(table.values[c].size()) + " values, time has " +
                       std::to_string(table.values[0].size()));
    }
    for (size_t r = 0; r < table.values[c].size(); ++r) {
      checkNaN(table.values[c][r], c, table, entry, at + " row " + std::to_string(r + 1));
    }
  }
  return table;
}

Columns readCsv(const std::filesystem::path& file, const SignalSetSpec& entry,
                const std::string& where) {
  const std::string text = readInputFile(file, "signal file", kMaxInputFileBytes);
  std::string_view rest(text);
  // Spreadsheets begin a UTF-8 CSV file with a byte-order mark.
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  Columns table;
  int lineNumber = 0;
  while (!rest.empty()) {
    const size_t newline = rest.find('\n');
    const std::string_view line = rest.substr(0, newline);
    rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
    ++lineNumber;
    if (line.empty() || line[0] == '#' || line.find_first_not_of(" \t\r") == std::string::npos) {
      continue;
    }
    const auto fields = splitCsv(line);
    const std::string at = where + ": " + file.string() + " line " + std::to_string(lineNumber);
    if (table.names.empty()) {
      if (fields.size() < 2 || fields[0] != "time") {
        throw InputError(at + ": expected a header \"time,NAME,...\" with at least one signal");
      }
      checkColumnNames(fields, at);
      table.names = fields;
      table.values.assign(fields.size(), {});
      continue;
    }
    if (fields.size() != table.names.size()) {
      throw InputError(at + ": expected " + std::to_string(table.names.size()) + " fields, got " +
                       std::to_string(fields.size()));
    }
    for (size_t c = 0; c < fields.size(); ++c) {
      double x = 0.0;
      if (auto bits = parseNumberBits(fields[c])) {
        storeBits(*bits, x);
      } else if (const DecimalParse parsed = parseDecimal(fields[c], x);
                 parsed != DecimalParse::Ok) {
        throw InputError(at + ", column " + std::to_string(c + 1) + " (" + table.names[c] +
                         "): \"" + fields[c] + "\" is " +
                         (parsed == DecimalParse::OutOfRange
                              ? "beyond the range of a double"
                              : "not a number (expected a decimal, \"nan\", \"inf\", \"-inf\" "
                                "or \"0x\" and 16 hex digits)"));
      }
      checkNaN(x, c, table, entry, at);
      table.values[c].push_back(x);
    }
  }
  if (table.names.empty()) {
    throw InputError(where + ": " + file.string() + " has no header line \"time,NAME,...\"");
  }
  return table;
}

#if AEROLOADS_HAVE_MATIO
struct MatFile {
  explicit MatFile(mat_t* m) : mat(m) {}
  ~MatFile() {
    if (mat != nullptr) Mat_Close(mat);
  }
  mat_t* mat;
};
struct MatVar {
  explicit MatVar(matvar_t* v) : var(v) {}
  ~MatVar() {
    if (var != nullptr) Mat_VarFree(var);
  }
  matvar_t* var;
};

/// zlib expands at most about 1032 to 1: a compressed variable declaring more values than that
/// ratio allows over the whole file is corrupt, and is refused before any memory is taken for it.
constexpr std::uintmax_t kMaxInflation = 1032;

/// The values of a real double vector, read into memory checked against what the file can hold.
std::vector<double> vectorOf(mat_t* mat, matvar_t* var, std::uintmax_t fileBytes,
                             const std::string& at) {
  const std::string name = var->name;
  if (var->class_type != MAT_C_DOUBLE || var->isComplex || var->rank != 2 || var->dims == nullptr ||
      (var->dims[0] != 1 && var->dims[1] != 1)) {
    throw InputError(at + ": variable " + name + ": expected a real double vector");
  }
  const size_t count = var->dims[0] * var->dims[1];
  const std::uintmax_t capacity =
      var->compression == MAT_COMPRESSION_NONE ? fileBytes : fileBytes * kMaxInflation;
  if (count > capacity / sizeof(double) || count > kMaxInputFileBytes * 4 / sizeof(double)) {
    throw InputError(at + ": variable " + name + " declares " + std::to_string(var->dims[0]) + "x" +
                     std::to_string(var->dims[1]) + " values, more than the file's " +
                     std::to_string(fileBytes) + " bytes can hold");
  }
  std::vector<double> values(count);
  if (count == 0) return values;
  int start[2] = {0, 0};
  int stride[2] = {1, 1};
  int edge[2] = {static_cast<int>(var->dims[0]), static_cast<int>(var->dims[1])};
  if (Mat_VarReadData(mat, var, values.data(), start, stride, edge) != 0) {
    throw InputError(at + ": variable " + name + ": its values cannot be read");
  }
  return values;
}

Columns readMat(const std::filesystem::path& file, const SignalSetSpec& entry,
                const std::string& where) {
  const std::string bytes = readInputFile(file, "signal file", kMaxInputFileBytes);
  const std::uintmax_t fileBytes = bytes.size();
  const std::string at = where + ": " + file.string();
  if (const std::string fault = checkMatLayout(bytes); !fault.empty()) {
    throw InputError(at + ": " + fault);
  }
  MatFile mat(Mat_Open(file.string().c_str(), MAT_ACC_RDONLY));
  if (mat.mat == nullptr) throw InputError(at + ": cannot read it as a MAT file");
  Columns table;
  table.names.push_back("time");
  table.values.emplace_back();
  bool haveTime = false;
  while (true) {
    MatVar var(Mat_VarReadNextInfo(mat.mat));
    if (var.var == nullptr) break;
    if (var.var->name == nullptr || *var.var->name == '\0') {
      throw InputError(at + ": a variable without a name");
    }
    const std::string name = var.var->name;
    std::vector<double> values = vectorOf(mat.mat, var.var, fileBytes, at);
    if (name == "time") {
      if (haveTime) throw InputError(at + ": variable time appears twice");
      table.values[0] = std::move(values);
      haveTime = true;
    } else {
      table.names.push_back(name);
      table.values.push_back(std::move(values));
    }
  }
  if (!haveTime) throw InputError(at + ": expected a vector variable \"time\"");
  if (table.names.size() < 2) throw InputError(at + ": expected at least one signal variable");
  checkColumnNames(table.names, at);
  for (size_t c = 0; c < table.names.size(); ++c) {
    if (table.values[c].size() != table.values[0].size()) {
      throw InputError(at + ": variable " + table.names[c] + " has " +
                       std::to_string(table.values[c].size()) + " values, time has " +
                       std::to_string(table.values[0].size()));
    }
    for (size_t r = 0; r < table.values[c].size(); ++r) {
      checkNaN(table.values[c][r], c, table, entry, at + " row " + std::to_string(r + 1));
    }
  }
  return table;
}
#else
// A build without matio (the Windows build) refuses MAT signal files by name.
Columns readMat(const std::filesystem::path& file, const SignalSetSpec&, const std::string& where) {
  throw InputError(where + ": " + file.string() +
                   ": this build reads no MAT files (built without matio); use a CSV file");
}
#endif

bool isMatFile(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".mat";
}

}  // namespace

SignalTable SignalTable::load(const SignalSetSpec& entry, const Scenario& scenario) {
  const std::string key =
      scenario.file.string() + ": " + entry.path + (entry.data ? ".data" : ".file");
  if (!entry.data) {
    try {
      checkInputFile(entry.file, "signal file", kMaxInputFileBytes);
    } catch (const InputError& e) {
      throw InputError(key + ": " + e.what());
    }
  }
  Columns table = entry.data              ? readData(entry, key)
                  : isMatFile(entry.file) ? readMat(entry.file, entry, key)
                                          : readCsv(entry.file, entry, key);
  // What the messages below name: the file, or the scenario's own columns.
  const std::string from = entry.data ? "the data" : entry.file.string();

  const std::vector<double>& times = table.values[0];
  if (times.empty()) throw InputError(key + ": " + from + " has no rows");
  for (size_t i = 0; i < times.size(); ++i) {
    if (!std::isfinite(times[i]) || (i > 0 && times[i] < times[i - 1])) {
      throw InputError(key + ": " + from + ": time " + std::to_string(i) + " (" +
                       formatDecimal(times[i]) +
                       ") is not finite or is below the time before it (expected "
                       "non-decreasing times)");
    }
  }
  if (times.front() > scenario.start || times.back() < scenario.stop) {
    throw InputError(key + ": " + from + " covers " + formatDecimal(times.front()) + " to " +
                     formatDecimal(times.back()) + " s, the run needs " +
                     formatDecimal(scenario.start) + " to " + formatDecimal(scenario.stop) + " s");
  }
  for (const auto& [list, named] :
       {std::pair{"hold", &entry.hold}, {"allowNaN", &entry.allowNaN}}) {
    for (const std::string& column : *named) {
      bool found = false;
      for (size_t c = 1; c < table.names.size(); ++c) found = found || table.names[c] == column;
      if (!found) {
        throw InputError(scenario.file.string() + ": " + entry.path + "." + list + ": " + from +
                         " has no column \"" + column + "\"");
      }
    }
  }

  SignalTable signals;
  signals.name_ = entry.name;
  signals.times_ = times;
  for (size_t c = 1; c < table.names.size(); ++c) {
    signals.columns_.push_back(table.names[c]);
    signals.hold_.push_back(entry.interpolation == Interpolation::Hold ||
                            entry.hold.count(table.names[c]) > 0);
    signals.values_.push_back(std::move(table.values[c]));
  }
  return signals;
}

int SignalTable::column(const std::string& name) const {
  for (size_t c = 0; c < columns_.size(); ++c) {
    if (columns_[c] == name) return static_cast<int>(c);
  }
  return -1;
}

double SignalTable::interpolate(size_t c, size_t i, double t) const {
  const std::vector<double>& v = values_[c];
  if (hold_[c] || i == times_.size() - 1 || t <= times_[i]) return v[i];
  const double fraction = (t - times_[i]) / (times_[i + 1] - times_[i]);
  return v[i] + (v[i + 1] - v[i]) * fraction;
}

void SignalTable::valuesAt(double t, std::vector<double>& values) {
  const size_t last = times_.size() - 1;
  // Walk from the last interval: the solver moves forward in small steps and bisects back.
  while (cursor_ > 0 && times_[cursor_] > t) --cursor_;
  while (cursor_ < last && times_[cursor_ + 1] <= t) ++cursor_;
  values.resize(columns_.size());
  for (size_t c = 0; c < columns_.size(); ++c) values[c] = interpolate(c, cursor_, t);
  for (const Adjusted& a : adjusted_) {
    double x = values[a.column];
    if (a.shift != 0.0) {
      const double played = t - a.shift;
      const auto after = std::upper_bound(times_.begin(), times_.end(), played);
      const size_t i =
          after == times_.begin() ? 0 : static_cast<size_t>(after - times_.begin()) - 1;
      x = interpolate(a.column, i, played);
    }
    for (const ColumnAdjustment& op : a.operations) {
      x = op.kind == ColumnAdjustment::Kind::Scale ? x * op.amount : x + op.amount;
    }
    values[a.column] = x;
  }
}

void SignalTable::adjust(const std::vector<ColumnAdjustment>& adjustments,
                         const std::string& where) {
  for (const ColumnAdjustment& op : adjustments) {
    const int c = column(op.column);
    if (c < 0)
      throw InputError(where + ": signal set " + name_ + " has no column \"" + op.column + "\"");
    auto it = std::find_if(adjusted_.begin(), adjusted_.end(),
                           [&](const Adjusted& a) { return a.column == static_cast<size_t>(c); });
    if (it == adjusted_.end()) {
      adjusted_.push_back({static_cast<size_t>(c), 0.0, {}});
      it = adjusted_.end() - 1;
    }
    if (op.kind == ColumnAdjustment::Kind::Shift) {
      it->shift += op.amount;
    } else {
      it->operations.push_back(op);
    }
  }
}

}  // namespace aeroloads
