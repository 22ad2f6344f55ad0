// Reading and checking one table file.
//
// The shape is not declared in the file: it is read from the axis columns. Axis d repeats each
// of its breakpoints for one block of the axes before it (its stride) and starts again at its
// first breakpoint after its last one, so its breakpoints are the values found every stride rows
// up to the first repetition of the first one. The last axis simply runs to the end. Every row is
// then checked against the grid those breakpoints make.
#include "csv_table.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace aeroloads {
namespace {

bool isIdentifier(const std::string& text) {
  if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  for (char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

std::vector<std::string> splitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, ',')) fields.push_back(field);
  if (!line.empty() && line.back() == ',') fields.emplace_back();
  return fields;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

std::string numberText(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Collects the first error; every check returns false once one is set.
class Checker {
 public:
  explicit Checker(std::string table) : table_(std::move(table)) {}
  bool fail(const std::string& where, const std::string& reason) {
    message_ = table_ + ": " + where + ": " + reason;
    return false;
  }
  const std::string& message() const { return message_; }

 private:
  std::string table_;
  std::string message_;
};

std::string elementPlace(const std::string& column, size_t element, size_t line) {
  return column + ", element " + std::to_string(element) + " (line " + std::to_string(line) + ")";
}

// A value that could not be read; reported once the grid is known, with its position in it.
struct BadValue {
  size_t element;
  std::string reason;
};

struct Rows {
  std::vector<std::string> columns;        // axis names, then "value"
  std::vector<std::vector<double>> cells;  // per column, one number per element
  std::vector<size_t> lines;               // file line of each element
  std::optional<BadValue> badValue;        // the first one
};

// Why a field is not a finite number, or nothing when it is one.
std::optional<std::string> parseNumber(const std::string& field, double& value) {
  if (field.empty()) return "missing value";
  const char* end = field.data() + field.size();
  const auto parsed = std::from_chars(field.data(), end, value);
  if (parsed.ec == std::errc::result_out_of_range) return "'" + field + "' is not finite";
  if (parsed.ec != std::errc() || parsed.ptr != end) return "'" + field + "' is not a number";
  if (!std::isfinite(value)) return "'" + field + "' is not finite";
  return std::nullopt;
}

bool readRows(std::istream& in, Rows& rows, Checker& check) {
  std::string line;
  size_t lineNumber = 0;
  bool haveHeader = false;
  while (std::getline(in, line)) {
    ++lineNumber;
    const std::string text = trimmed(line);
    if (!haveHeader && (text.empty() || text[0] == '#')) continue;
    if (!haveHeader) {
      for (const auto& field : splitFields(text)) rows.columns.push_back(trimmed(field));
      if (rows.columns.size() < 2 || rows.columns.back() != "value") {
        return check.fail("header (line " + std::to_string(lineNumber) + ")",
                          "expected the axis names followed by a column named value");
      }
      for (size_t c = 0; c + 1 < rows.columns.size(); ++c) {
        const auto& name = rows.columns[c];
        if (!isIdentifier(name)) {
          return check.fail("axis " + std::to_string(c), "'" + name + "' is not a name");
        }
        for (size_t other = 0; other < c; ++other) {
          if (rows.columns[other] == name) return check.fail("axis " + name, "named twice");
        }
      }
      rows.cells.resize(rows.columns.size());
      haveHeader = true;
      continue;
    }
    const size_t element = rows.lines.size();
    if (text.empty()) {
      return check.fail(
          "element " + std::to_string(element) + " (line " + std::to_string(lineNumber) + ")",
          "missing row");
    }
    auto fields = splitFields(text);
    const size_t axisCount = rows.columns.size() - 1;
    if (fields.size() < axisCount) {
      return check.fail(elementPlace("axis " + rows.columns[fields.size()], element, lineNumber),
                        "missing value");
    }
    if (fields.size() > rows.columns.size()) {
      return check.fail(elementPlace("value", element, lineNumber), "more fields than columns");
    }
    fields.resize(rows.columns.size());  // a row without its value field: an empty value
    for (size_t c = 0; c < fields.size(); ++c) {
      double number = 0.0;
      const auto problem = parseNumber(trimmed(fields[c]), number);
      if (problem && c < axisCount) {
        return check.fail(elementPlace("axis " + rows.columns[c], element, lineNumber), *problem);
      }
      if (problem && !rows.badValue) rows.badValue = BadValue{element, *problem};
      rows.cells[c].push_back(number);
    }
    rows.lines.push_back(lineNumber);
  }
  if (!haveHeader) return check.fail("header", "no header row");
  if (rows.lines.empty()) return check.fail("value", "no elements");
  return true;
}

bool findAxes(const Rows& rows, std::vector<TableAxis>& axes, Checker& check) {
  const size_t count = rows.lines.size();
  const size_t dimensions = rows.columns.size() - 1;
  size_t stride = 1;
  for (size_t d = 0; d < dimensions; ++d) {
    const auto& column = rows.cells[d];
    TableAxis axis{rows.columns[d], {}};
    const std::string place = "axis " + axis.name;
    size_t n = 1;
    if (d + 1 == dimensions) {
      n = (count + stride - 1) / stride;
    } else {
      while (n * stride < count && column[n * stride] != column[0]) ++n;
    }
    for (size_t i = 0; i < n; ++i) axis.breakpoints.push_back(column[i * stride]);
    if (n < 2) {
      if (stride < count) {
        return check.fail(place + ", index 1", "breakpoint " + numberText(column[stride]) +
                                                   " is not greater than breakpoint 0 (" +
                                                   numberText(column[0]) + ")");
      }
      return check.fail(place, "fewer than two breakpoints");
    }
    for (size_t i = 1; i < n; ++i) {
      if (!(axis.breakpoints[i] > axis.breakpoints[i - 1])) {
        return check.fail(place + ", index " + std::to_string(i),
                          "breakpoint " + numberText(axis.breakpoints[i]) +
                              " is not greater than breakpoint " + std::to_string(i - 1) + " (" +
                              numberText(axis.breakpoints[i - 1]) + ")");
      }
    }
    axes.push_back(std::move(axis));
    stride *= n;
  }
  return true;
}

// Run after the grid check, so that a row missing inside the grid is named where it is missing.
bool checkCount(const Rows& rows, const std::vector<TableAxis>& axes, Checker& check) {
  const size_t count = rows.lines.size();
  size_t stride = 1;
  for (size_t d = 0; d + 1 < axes.size(); ++d) stride *= axes[d].breakpoints.size();
  const size_t n = axes.back().breakpoints.size();
  if (n * stride == count) return true;
  return check.fail("axis " + axes.back().name + ", index " + std::to_string(n - 1),
                    "incomplete: " + std::to_string(count - (n - 1) * stride) + " of " +
                        std::to_string(stride) + " elements");
}

bool checkGrid(const Rows& rows, const std::vector<TableAxis>& axes, Checker& check) {
  for (size_t element = 0; element < rows.lines.size(); ++element) {
    size_t stride = 1;
    for (size_t d = 0; d < axes.size(); ++d) {
      const auto& bp = axes[d].breakpoints;
      const size_t i = (element / stride) % bp.size();
      const double found = rows.cells[d][element];
      if (found != bp[i]) {
        return check.fail(elementPlace("axis " + axes[d].name, element, rows.lines[element]),
                          "found " + numberText(found) + ", expected breakpoint " +
                              std::to_string(i) + " (" + numberText(bp[i]) +
                              "): incomplete or out-of-order grid");
      }
      stride *= bp.size();
    }
  }
  return true;
}

// "value at mach index 3, angle_deg index 0 (element 3, line 5)".
std::string valuePlace(const std::vector<TableAxis>& axes, size_t element,
                       const std::vector<size_t>& lines) {
  std::string place = "value at";
  size_t stride = 1;
  for (size_t d = 0; d < axes.size(); ++d) {
    const size_t n = axes[d].breakpoints.size();
    place +=
        (d == 0 ? " " : ", ") + axes[d].name + " index " + std::to_string((element / stride) % n);
    stride *= n;
  }
  return place + " (element " + std::to_string(element) + ", line " +
         std::to_string(lines[element]) + ")";
}

}  // namespace

std::optional<Table> readTable(const std::string& path, std::string& error) {
  Table table;
  table.name = std::filesystem::path(path).stem().string();
  Checker check(table.name);
  std::ifstream in(path);
  Rows rows;
  if (!isIdentifier(table.name)) {
    check.fail("file " + path, "the file name is not a table name");
  } else if (!in) {
    check.fail("file " + path, "cannot be read");
  } else if (readRows(in, rows, check) && findAxes(rows, table.axes, check) &&
             checkGrid(rows, table.axes, check) && checkCount(rows, table.axes, check)) {
    if (!rows.badValue) {
      table.values = std::move(rows.cells.back());
      return table;
    }
    check.fail(valuePlace(table.axes, rows.badValue->element, rows.lines), rows.badValue->reason);
  }
  error = check.message();
  return std::nullopt;
}

}  // namespace aeroloads
