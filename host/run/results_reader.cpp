#include "results_reader.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "host_error.h"

namespace aeroloads {

int StationLayout::activeAt(double t) const {
  int count = static_cast<int>(coordinates.size());
  for (const ActiveCount& a : activeCounts) {
    if (a.from <= t) count = a.count;
  }
  return count;
}

namespace {

using Json = nlohmann::json;

class SignalsReader {
 public:
  explicit SignalsReader(std::filesystem::path file) : file_(std::move(file)) {}

  [[noreturn]] void fail(const std::string& path, const std::string& message) const {
    throw InputError(file_.string() + ": " + path + ": " + message);
  }

  const Json& member(const Json& object, const std::string& path, const char* key) const {
    if (!object.contains(key)) fail(path + "." + key, "missing");
    return object[key];
  }
  std::string text(const Json& object, const std::string& path, const char* key) const {
    const Json& v = member(object, path, key);
    if (v.is_null()) return "";
    if (!v.is_string()) fail(path + "." + key, "expected a string");
    return v.get<std::string>();
  }
  double number(const Json& v, const std::string& path) const {
    if (!v.is_number()) fail(path, "expected a number");
    return v.get<double>();
  }

  RunResults read() const {
    std::ifstream in(file_);
    if (!in) {
      throw InputError(file_.string() +
                       ": cannot be read (a results directory holds it beside outputs.csv)");
    }
    Json j;
    try {
      j = Json::parse(in);
    } catch (const Json::exception& e) {  // a syntax error, or a number beyond a double
      throw InputError(file_.string() + ": not JSON: " + e.what());
    }
    if (!j.is_object()) fail("top level", "expected an object");
    RunResults r;
    r.scenario = text(j, "top level", "scenario");
    r.description = j.contains("description") && j["description"].is_string()
                        ? j["description"].get<std::string>()
                        : "";
    r.start = number(member(j, "top level", "start"), "start");
    r.stop = number(member(j, "top level", "stop"), "stop");
    const Json& signals = member(j, "top level", "signals");
    if (!signals.is_array()) fail("signals", "expected an array");
    for (size_t i = 0; i < signals.size(); ++i) {
      r.signals.push_back(signal(signals[i], "signals[" + std::to_string(i) + "]"));
    }
    if (j.contains("events")) {
      const Json& events = j["events"];
      if (!events.is_array()) fail("events", "expected an array");
      for (size_t i = 0; i < events.size(); ++i) {
        const std::string path = "events[" + std::to_string(i) + "]";
        r.events.push_back({number(member(events[i], path, "time"), path + ".time"),
                            text(events[i], path, "instance"), text(events[i], path, "what")});
      }
    }
    return r;
  }

 private:
  ResultSignal signal(const Json& s, const std::string& path) const {
    if (!s.is_object()) fail(path, "expected an object");
    ResultSignal r;
    r.column = text(s, path, "column");
    r.owner = text(s, path, "owner");
    r.name = text(s, path, "name");
    r.unit = text(s, path, "unit");
    r.meaning =
        s.contains("meaning") && s["meaning"].is_string() ? s["meaning"].get<std::string>() : "";
    const Json& width = member(s, path, "width");
    if (!width.is_number_integer() || width.get<int>() < 1) {
      fail(path + ".width", "expected a whole number of at least 1");
    }
    r.width = width.get<int>();
    if (s.contains("elements") && !s["elements"].is_null()) {
      const Json& e = s["elements"];
      if (!e.is_array() || static_cast<int>(e.size()) != r.width) {
        fail(path + ".elements", "expected " + std::to_string(r.width) + " names");
      }
      for (const Json& name : e)
        r.elements.push_back(name.is_string() ? name.get<std::string>() : "");
    }
    if (s.contains("units") && !s["units"].is_null()) {
      const Json& u = s["units"];
      if (!u.is_array() || static_cast<int>(u.size()) != r.width) {
        fail(path + ".units", "expected " + std::to_string(r.width) + " units, one per element");
      }
      for (size_t e = 0; e < u.size(); ++e) {
        if (!u[e].is_string())
          fail(path + ".units[" + std::to_string(e) + "]", "expected a string");
        r.units.push_back(u[e].get<std::string>());
      }
    }
    if (s.contains("stations") && !s["stations"].is_null()) {
      r.stations = stations(s["stations"], path + ".stations", r.width);
    }
    if (s.contains("derived") && !s["derived"].is_null()) {
      const std::string at = path + ".derived";
      r.derivedFrom = text(member(s, path, "derived"), at, "load");
      r.derivedQuantity = text(s["derived"], at, "quantity");
    }
    return r;
  }

  StationLayout stations(const Json& s, const std::string& path, int width) const {
    StationLayout layout;
    const Json& c = member(s, path, "coordinates");
    if (!c.is_array() || static_cast<int>(c.size()) != width) {
      fail(path + ".coordinates", "expected " + std::to_string(width) + " numbers");
    }
    for (size_t i = 0; i < c.size(); ++i) {
      const std::string at = path + ".coordinates[" + std::to_string(i) + "]";
      const double x = number(c[i], at);
      // The sums of shear and bending run from the nose aft: a station out of order or at no
      // finite place would give a diagram of no body.
      if (!std::isfinite(x)) fail(at, "expected a finite coordinate in metres");
      if (i > 0 && !(x > layout.coordinates.back())) {
        fail(at, "the station coordinates must increase strictly from the nose aft (" +
                     std::to_string(x) + " after " + std::to_string(layout.coordinates.back()) +
                     ")");
      }
      layout.coordinates.push_back(x);
    }
    if (s.contains("activeCounts")) {
      const Json& a = s["activeCounts"];
      if (!a.is_array()) fail(path + ".activeCounts", "expected an array");
      for (size_t i = 0; i < a.size(); ++i) {
        const std::string p = path + ".activeCounts[" + std::to_string(i) + "]";
        const Json& count = member(a[i], p, "count");
        if (!count.is_number_integer() || count.get<int>() < 0 || count.get<int>() > width) {
          fail(p + ".count", "expected a whole number from 0 to " + std::to_string(width));
        }
        const double from = number(member(a[i], p, "from"), p + ".from");
        if (!std::isfinite(from)) fail(p + ".from", "expected a finite time in seconds");
        layout.activeCounts.push_back({from, count.get<int>()});
      }
    }
    return layout;
  }

  std::filesystem::path file_;
};

std::vector<std::string> splitCsv(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, ',')) fields.push_back(field);
  if (!line.empty() && line.back() == ',') fields.emplace_back();
  return fields;
}

/// The header column of a signal's first element: the column name itself, or followed by its
/// unit (" ["), an element index ("[") or an element name (".").
int firstColumnOf(const std::vector<std::string>& header, const std::string& column) {
  for (size_t i = 0; i < header.size(); ++i) {
    const std::string& h = header[i];
    if (h.compare(0, column.size(), column) != 0) continue;
    if (h.size() == column.size() || h[column.size()] == ' ' || h[column.size()] == '[' ||
        h[column.size()] == '.') {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool parseNumber(const std::string& text, double& x) {
  const char* first = text.data();
  const char* last = first + text.size();
  while (first < last && *first == ' ') ++first;
  if (first < last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, x);
  return ec == std::errc() && end == last;
}

/// Reads the next line of `in` into `line` (its end of line dropped), refusing one longer than
/// kMaxResultLineBytes as soon as it passes the limit, so that a file of no line ends is never
/// held whole. False at the end of the file.
bool readLine(std::istream& in, std::string& line, const std::filesystem::path& file,
              long lineNumber) {
  line.clear();
  std::streambuf& buffer = *in.rdbuf();
  for (;;) {
    const int c = buffer.sbumpc();
    if (c == std::char_traits<char>::eof()) break;
    if (c == '\n') return true;
    if (line.size() == kMaxResultLineBytes) {
      throw InputError(file.string() + ": line " + std::to_string(lineNumber) + ": longer than " +
                       std::to_string(kMaxResultLineBytes) +
                       " bytes (no row of a run is that long)");
    }
    line.push_back(static_cast<char>(c));
  }
  return !line.empty();
}

void dropCarriageReturn(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

void readOutputs(const std::filesystem::path& file, RunResults& r) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw InputError(file.string() + ": cannot be read");
  std::string line;
  // Room for the longest line at once: a line growing to the limit is then never copied (which
  // would hold it twice); pages of it no line reaches are never touched.
  line.reserve(kMaxResultLineBytes);
  if (!readLine(in, line, file, 1)) throw InputError(file.string() + ": empty (no header line)");
  dropCarriageReturn(line);
  const std::vector<std::string> header = splitCsv(line);
  if (header.empty() || header[0].compare(0, 4, "time") != 0) {
    throw InputError(file.string() + ": line 1: expected the header, starting with the time " +
                     "column (\"time [s]\")");
  }
  r.rowWidth = static_cast<int>(header.size());
  std::vector<bool> used(header.size(), false);
  used[0] = true;
  for (ResultSignal& s : r.signals) {
    s.firstColumn = firstColumnOf(header, s.column);
    if (s.firstColumn < 1 || s.firstColumn + s.width > r.rowWidth) {
      throw InputError(file.string() + ": no " + std::to_string(s.width) + " columns of " +
                       s.column + " in the header, which signals.json describes");
    }
    for (int k = 0; k < s.width; ++k) used[s.firstColumn + k] = true;
  }
  for (long lineNumber = 2; readLine(in, line, file, lineNumber); ++lineNumber) {
    dropCarriageReturn(line);
    if (line.empty()) continue;
    const std::vector<std::string> fields = splitCsv(line);
    if (fields.size() != header.size()) {
      throw InputError(file.string() + ": line " + std::to_string(lineNumber) + ": " +
                       std::to_string(fields.size()) + " fields, the header has " +
                       std::to_string(header.size()));
    }
    for (size_t i = 0; i < fields.size(); ++i) {
      double x = std::numeric_limits<double>::quiet_NaN();
      // Columns no signal describes (a row marker, say) may hold text.
      if (!parseNumber(fields[i], x) && used[i]) {
        throw InputError(file.string() + ": line " + std::to_string(lineNumber) + ": column " +
                         header[i] + ": not a number: " + fields[i]);
      }
      r.rows.push_back(x);
    }
    const double t = r.rows[r.rows.size() - header.size()];
    // Rows are logged as time goes on; the active stations of a row are looked up by its time.
    if (!std::isfinite(t)) {
      throw InputError(file.string() + ": line " + std::to_string(lineNumber) +
                       ": the time is not a finite number: " + fields[0]);
    }
    if (!r.times.empty() && t < r.times.back()) {
      throw InputError(file.string() + ": line " + std::to_string(lineNumber) + ": the time " +
                       fields[0] + " is before the time of the row above");
    }
    r.times.push_back(t);
  }
}

}  // namespace

/// Refuses a directory whose files are not one run's whole set: no complete marker and a
/// .partial file beside them (a run going on there, or killed before its commit ended). Without
/// either, the files are whole (results of a host that wrote no marker).
void checkComplete(const std::filesystem::path& directory) {
  std::error_code ec;
  if (std::filesystem::exists(directory / kCompleteMarker, ec)) return;
  for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 8 && name.compare(name.size() - 8, 8, ".partial") == 0) {
      throw InputError(directory.string() + ": not the whole results of a run: no " +
                       kCompleteMarker + " marker, and " + name +
                       " beside the files (a run is writing them, or was killed before they were "
                       "all in place; run the scenario again)");
    }
  }
}

RunResults readRunResults(const std::filesystem::path& directory) {
  checkComplete(directory);
  RunResults r = SignalsReader(directory / "signals.json").read();
  r.directory = directory;
  readOutputs(directory / "outputs.csv", r);
  return r;
}

}  // namespace aeroloads
