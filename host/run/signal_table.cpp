#include "signal_table.h"

#if AEROLOADS_HAVE_MATIO
#include <matio.h>
#endif

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "host_error.h"
#include "number_text.h"

namespace aeroloads {

namespace {

struct Columns {
  std::vector<std::string> names;  // names[0] is the time column
  std::vector<std::vector<double>> values;
};

std::vector<std::string> splitCsv(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t comma = line.find(',', start);
    std::string field = line.substr(start, comma == std::string::npos ? std::string::npos
                                                                       : comma - start);
    const size_t first = field.find_first_not_of(" \t\r");
    const size_t last = field.find_last_not_of(" \t\r");
    fields.push_back(first == std::string::npos ? "" : field.substr(first, last - first + 1));
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

Columns readCsv(const std::filesystem::path& file, const std::string& where) {
  std::ifstream in(file);
  if (!in) throw InputError(where + ": cannot read " + file.string());
  Columns table;
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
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
      table.names = fields;
      table.values.assign(fields.size(), {});
      continue;
    }
    if (fields.size() != table.names.size()) {
      throw InputError(at + ": expected " + std::to_string(table.names.size()) + " fields, got " +
                       std::to_string(fields.size()));
    }
    for (size_t c = 0; c < fields.size(); ++c) {
      double x;
      if (auto special = parseNumberString(fields[c])) {
        x = *special;
      } else {
        char* end = nullptr;
        errno = 0;
        x = std::strtod(fields[c].c_str(), &end);
        if (fields[c].empty() || *end != '\0' || errno == ERANGE) {
          throw InputError(at + ": field " + std::to_string(c + 1) + " (" + table.names[c] +
                           "): \"" + fields[c] + "\" is not a number");
        }
      }
      table.values[c].push_back(x);
    }
  }
  if (table.names.empty()) throw InputError(where + ": " + file.string() + " has no header line");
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

/// A real double vector's elements, or an error naming the variable.
std::vector<double> vectorOf(matvar_t* var, const std::string& at) {
  const std::string name = var->name != nullptr ? var->name : "?";
  if (var->class_type != MAT_C_DOUBLE || var->isComplex || var->rank != 2 ||
      (var->dims[0] != 1 && var->dims[1] != 1)) {
    throw InputError(at + ": variable " + name + ": expected a real double vector");
  }
  const auto* data = static_cast<const double*>(var->data);
  return std::vector<double>(data, data + var->dims[0] * var->dims[1]);
}

Columns readMat(const std::filesystem::path& file, const std::string& where) {
  const std::string at = where + ": " + file.string();
  MatFile mat(Mat_Open(file.string().c_str(), MAT_ACC_RDONLY));
  if (mat.mat == nullptr) throw InputError(at + ": cannot read it as a MAT file");
  Columns table;
  table.names.push_back("time");
  table.values.emplace_back();
  bool haveTime = false;
  while (true) {
    MatVar info(Mat_VarReadNextInfo(mat.mat));
    if (info.var == nullptr) break;
    MatVar var(Mat_VarRead(mat.mat, info.var->name));
    if (var.var == nullptr) throw InputError(at + ": cannot read variable " + info.var->name);
    std::vector<double> values = vectorOf(var.var, at);
    if (std::string(info.var->name) == "time") {
      table.values[0] = std::move(values);
      haveTime = true;
    } else {
      table.names.push_back(info.var->name);
      table.values.push_back(std::move(values));
    }
  }
  if (!haveTime) throw InputError(at + ": expected a vector variable \"time\"");
  if (table.names.size() < 2) throw InputError(at + ": expected at least one signal variable");
  for (size_t c = 1; c < table.names.size(); ++c) {
    if (table.values[c].size() != table.values[0].size()) {
      throw InputError(at + ": variable " + table.names[c] + " has " +
                       std::to_string(table.values[c].size()) + " values, time has " +
                       std::to_string(table.values[0].size()));
    }
  }
  return table;
}
#else
// A build without matio (the Windows build) refuses MAT signal files by name.
Columns readMat(const std::filesystem::path& file, const std::string& where) {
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
  const std::string key = scenario.file.string() + ": " + entry.path + ".file";
  Columns table = isMatFile(entry.file) ? readMat(entry.file, key) : readCsv(entry.file, key);

  const std::vector<double>& times = table.values[0];
  if (times.empty()) throw InputError(key + ": " + entry.file.string() + " has no rows");
  for (size_t i = 0; i < times.size(); ++i) {
    if (!std::isfinite(times[i]) || (i > 0 && times[i] < times[i - 1])) {
      throw InputError(key + ": " + entry.file.string() + ": time " + std::to_string(i) +
                       " (" + formatDecimal(times[i]) +
                       ") is not finite or is below the time before it (expected "
                       "non-decreasing times)");
    }
  }
  if (times.front() > scenario.start || times.back() < scenario.stop) {
    throw InputError(key + ": " + entry.file.string() + " covers " + formatDecimal(times.front()) +
                     " to " + formatDecimal(times.back()) + " s, the run needs " +
                     formatDecimal(scenario.start) + " to " + formatDecimal(scenario.stop) + " s");
  }
  for (const std::string& held : entry.hold) {
    bool found = false;
    for (size_t c = 1; c < table.names.size(); ++c) found = found || table.names[c] == held;
    if (!found) {
      throw InputError(scenario.file.string() + ": " + entry.path + ".hold: " +
                       entry.file.string() + " has no column \"" + held + "\"");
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

void SignalTable::valuesAt(double t, std::vector<double>& values) {
  const size_t last = times_.size() - 1;
  // Walk from the last interval: the solver moves forward in small steps and bisects back.
  while (cursor_ > 0 && times_[cursor_] > t) --cursor_;
  while (cursor_ < last && times_[cursor_ + 1] <= t) ++cursor_;
  values.resize(columns_.size());
  const size_t i = cursor_;
  for (size_t c = 0; c < columns_.size(); ++c) {
    const std::vector<double>& v = values_[c];
    if (hold_[c] || i == last || t <= times_[i]) {
      values[c] = v[i];
    } else {
      const double fraction = (t - times_[i]) / (times_[i + 1] - times_[i]);
      values[c] = v[i] + (v[i + 1] - v[i]) * fraction;
    }
  }
}

}  // namespace aeroloads
