/*
 * Turns a scenario's JSON parameters into checked C++ values. Construction refuses undeclared
 * keys, then merges the given values with the parsed defaults into one object, so the readers find
 * every declared key there. Each typed reader fetches its value, checks kind and range, and throws
 * InputError with the key path when it does not fit. A nested object goes through the same
 * construction under a longer path.
 */
#include "library_parameters.h"

#include <algorithm>

#include "host_error.h"
#include "name_suggestion.h"

namespace aeroloads {

namespace {

// Whole numbers are tested first, because is_number() is true for them too. JSON 3.0 is stored as
// a floating value, so it reports "a number".
std::string typeOf(const nlohmann::json& value) {
  if (value.is_number_integer()) return "a whole number";
  if (value.is_number()) return "a number";
  if (value.is_string()) return "a string";
  if (value.is_boolean()) return "true or false";
  if (value.is_array()) return "an array";
  if (value.is_object()) return "an object";
  return "null";
}

}  // namespace

LibraryParameters::LibraryParameters(const LibraryBlockInfo& info, const nlohmann::json& given,
                                     std::string path)
    : LibraryParameters(info, given, std::move(path) + ".parameters", Prefix{}) {}

// An absent name, or a parameter that is not an object, yields null, which the constructor takes
// as nothing given; parameters the shape requires are then reported missing under the nested path.
// The constructor copies the local JSON, so only the shape has to outlive the result.
LibraryParameters LibraryParameters::nested(const LibraryBlockInfo& shape, const std::string& key,
                                            const std::string& name) const {
  const nlohmann::json& object = value(key);
  const nlohmann::json given =
      object.is_object() && object.contains(name) ? object[name] : nlohmann::json();
  return LibraryParameters(shape, given, pathOf(key) + "." + name, Prefix{});
}

// The empty Prefix tag tells this constructor from the public one, whose third argument is also a
// string. The prefix is used as it stands, without ".parameters" added.
LibraryParameters::LibraryParameters(const LibraryBlockInfo& info, const nlohmann::json& given,
                                     std::string prefix, Prefix)
    : info_(info), values_(nlohmann::json::object()), prefix_(std::move(prefix)) {
  if (!given.is_null() && !given.is_object()) {
    throw InputError(prefix_ + ": expected an object of parameters, got " + typeOf(given));
  }
  given_ = given.is_null() ? nlohmann::json::object() : given;
  std::vector<std::string> names;
  for (const LibraryParameter& p : info_.parameters) names.push_back(p.name);
  // Unknown keys are refused before missing ones are looked for, so a misspelt required parameter
  // is reported as the key that was written.
  for (const auto& [key, value] : given_.items()) {
    if (std::find(names.begin(), names.end(), key) == names.end()) {
      fail(key, "unknown parameter of " + info_.name + didYouMean(key, names) +
                    " (its parameters: " + listOf(names) + ")");
    }
  }
  for (const LibraryParameter& p : info_.parameters) {
    // A key given as null counts as given: it keeps its null and does not fall back to the
    // default.
    if (given_.contains(p.name)) {
      values_[p.name] = given_[p.name];
    } else if (p.defaultValue.empty()) {
      fail(p.name, "missing (" + info_.name + " needs " + p.meaning + ")");
    } else {
      values_[p.name] = nlohmann::json::parse(p.defaultValue);
    }
  }
}

// at() throws the JSON library's own exception, not InputError, for an undeclared key, so a block
// may read only what its entry declares.
const nlohmann::json& LibraryParameters::value(const std::string& key) const {
  return values_.at(key);
}

bool LibraryParameters::given(const std::string& key) const { return given_.contains(key); }

std::string LibraryParameters::pathOf(const std::string& key) const { return prefix_ + "." + key; }

void LibraryParameters::fail(const std::string& key, const std::string& message) const {
  throw InputError(pathOf(key) + ": " + message);
}

double LibraryParameters::number(const std::string& key) const {
  const nlohmann::json& v = value(key);
  if (!v.is_number()) fail(key, "expected a number, got " + typeOf(v));
  return v.get<double>();
}

int LibraryParameters::count(const std::string& key, int low, int high) const {
  const nlohmann::json& v = value(key);
  const std::string expected =
      "expected a whole number from " + std::to_string(low) + " to " + std::to_string(high);
  // The stored kind decides, not the value: 3 passes, while 3.0 is refused as "a number".
  if (!v.is_number_integer()) fail(key, expected + ", got " + typeOf(v));
  const long long n = v.get<long long>();
  if (n < low || n > high) fail(key, expected + ", got " + std::to_string(n));
  return static_cast<int>(n);
}

std::string LibraryParameters::text(const std::string& key) const {
  const nlohmann::json& v = value(key);
  if (!v.is_string()) fail(key, "expected a string, got " + typeOf(v));
  return v.get<std::string>();
}

std::vector<double> LibraryParameters::numbers(const std::string& key, int width) const {
  const nlohmann::json& v = value(key);
  // A single number is spread over the elements: 2 with width 3 gives {2, 2, 2}. An array is never
  // spread, so even one entry is refused at width 3.
  if (v.is_number()) return std::vector<double>(width, v.get<double>());
  const std::string expected = "expected a number, or an array of " + std::to_string(width) +
                               (width == 1 ? " number" : " numbers") + " (one per element)";
  if (!v.is_array()) fail(key, expected + ", got " + typeOf(v));
  if (static_cast<int>(v.size()) != width) {
    fail(key, expected + ", got " + std::to_string(v.size()));
  }
  std::vector<double> values;
  for (size_t i = 0; i < v.size(); ++i) {
    if (!v[i].is_number()) {
      // Thrown here rather than through fail(), so that the index follows the key in the path, as
      // in "gain[2]: expected a number".
      throw InputError(pathOf(key) + "[" + std::to_string(i) + "]: expected a number, got " +
                       typeOf(v[i]));
    }
    values.push_back(v[i].get<double>());
  }
  return values;
}

std::vector<int> LibraryParameters::counts(const std::string& key, size_t n, int low,
                                           int high) const {
  const nlohmann::json& v = value(key);
  const std::string expected = "expected an array of " + std::to_string(n) +
                               " whole numbers, each " + std::to_string(low) + " to " +
                               std::to_string(high);
  if (!v.is_array()) fail(key, expected + ", got " + typeOf(v));
  if (v.size() != n) fail(key, expected + ", got " + std::to_string(v.size()) + " entries");
  std::vector<int> values;
  for (size_t i = 0; i < n; ++i) {
    const bool whole = v[i].is_number_integer();
    // The kind is tested first, so get<long long>() runs only on integers; the message makes the
    // same split between value and kind.
    if (!whole || v[i].get<long long>() < low || v[i].get<long long>() > high) {
      throw InputError(pathOf(key) + "[" + std::to_string(i) + "]: " + expected + ", got " +
                       (whole ? std::to_string(v[i].get<long long>()) : typeOf(v[i])));
    }
    values.push_back(v[i].get<int>());
  }
  return values;
}

namespace {

/// Why `unit` cannot be a port's unit, or "" if it can: the unit lands in CSV headers and MAT
/// text, so it stays short and printable.
std::string unitProblem(const std::string& unit) {
  constexpr size_t kLongest = 32;
  if (unit.empty()) return "expected a unit symbol such as \"N\" or \"1\", got an empty string";
  if (unit.size() > kLongest) return "expected a unit of at most 32 characters";
  for (const char c : unit) {
    // Bytes outside ASCII fail as well: as signed chars they fall below the space, as unsigned
    // ones above '~'.
    if (c < ' ' || c > '~' || c == '"' || c == ',') {
      return "expected a unit of printable characters without quotes or commas";
    }
  }
  return "";
}

}  // namespace

std::string LibraryParameters::unit(const std::string& key) const {
  const std::string u = text(key);
  if (const std::string problem = unitProblem(u); !problem.empty()) fail(key, problem);
  return u;
}

std::vector<std::string> LibraryParameters::units(const std::string& key, size_t n) const {
  const nlohmann::json& v = value(key);
  const std::string expected = "expected an array of " + std::to_string(n) + " unit strings";
  if (!v.is_array()) fail(key, expected + ", got " + typeOf(v));
  if (v.size() != n) fail(key, expected + ", got " + std::to_string(v.size()) + " entries");
  std::vector<std::string> values;
  for (size_t i = 0; i < n; ++i) {
    const std::string at = pathOf(key) + "[" + std::to_string(i) + "]: ";
    if (!v[i].is_string()) throw InputError(at + "expected a string, got " + typeOf(v[i]));
    const std::string u = v[i].get<std::string>();
    if (const std::string problem = unitProblem(u); !problem.empty()) {
      throw InputError(at + problem);
    }
    values.push_back(u);
  }
  return values;
}

std::string LibraryParameters::portName(const std::string& key) const {
  const std::string name = text(key);
  constexpr size_t kLongest = 64;
  bool ok = !name.empty() && name.size() <= kLongest && name[0] >= 'a' && name[0] <= 'z';
  for (const char c : name) {
    ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
  }
  // True for a y followed by digits alone: "y1" and "y12" are refused, while plain "y" and "y1a"
  // pass.
  const bool portNumber = name.size() > 1 && name[0] == 'y' &&
                          name.find_first_not_of("0123456789", 1) == std::string::npos;
  if (!ok || portNumber) {
    fail(key, "expected a port name of letters and digits starting with a small letter, at most " +
                  std::to_string(kLongest) + " characters, not of the form yN, got \"" +
                  name.substr(0, kLongest) + "\"");
  }
  return name;
}

}  // namespace aeroloads
