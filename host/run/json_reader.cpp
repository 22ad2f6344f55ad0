#include "json_reader.h"

#include <cmath>

#include "host_error.h"
#include "strict_json.h"

namespace aeroloads {

Json parseDocument(std::string_view text, const std::filesystem::path& file) {
  try {
    return parseStrictJson(text);
  } catch (const JsonTextError& e) {
    throw InputError(file.string() + ": not valid JSON: " + e.what());
  }
}

void JsonReader::fail(const std::string& path, const std::string& message) const {
  throw InputError(file_.string() + ": " + (path.empty() ? "" : path + ": ") + message);
}

void JsonReader::onlyKeys(const Json& object, const std::string& path,
                          std::initializer_list<const char*> allowed) const {
  for (const auto& [key, value] : object.items()) {
    bool known = key == "comment";
    std::string list;
    for (const char* a : allowed) {
      known = known || key == a;
      list += std::string(list.empty() ? "" : ", ") + a;
    }
    if (!known) fail(join(path, shortened(key)), "unknown key (expected one of " + list + ")");
  }
}

const Json& JsonReader::required(const Json& parent, const std::string& path,
                                 const char* key) const {
  if (!parent.contains(key)) fail(join(path, key), "missing");
  return parent[key];
}

const Json& JsonReader::object(const Json& parent, const std::string& path, const char* key,
                               bool required) const {
  static const Json empty = Json::object();
  if (!parent.contains(key)) {
    if (required) fail(join(path, key), "missing (expected an object)");
    return empty;
  }
  const Json& value = parent[key];
  if (!value.is_object()) fail(join(path, key), "expected an object, got " + typeOf(value));
  return value;
}

double JsonReader::number(const Json& value, const std::string& path) const {
  if (!value.is_number()) fail(path, "expected a number, got " + typeOf(value));
  const double x = value.get<double>();
  if (!std::isfinite(x)) fail(path, "expected a finite number");
  return x;
}

std::string JsonReader::string(const Json& value, const std::string& path) const {
  if (!value.is_string()) fail(path, "expected a string, got " + typeOf(value));
  return value.get<std::string>();
}

bool JsonReader::boolean(const Json& value, const std::string& path) const {
  if (!value.is_boolean()) fail(path, "expected true or false, got " + typeOf(value));
  return value.get<bool>();
}

std::string JsonReader::shortened(const std::string& text) {
  return text.size() <= 80
             ? text
             : text.substr(0, 60) + "... (" + std::to_string(text.size()) + " characters)";
}

SourceSpec JsonReader::reference(const std::string& text, const std::string& path,
                                 const std::string& expected) const {
  const auto refuse = [&](const std::string& why) {
    fail(path, "\"" + shortened(text) + "\" is not a reference (expected " + expected + ")" + why);
  };
  const auto isNameCharacter = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  };
  const size_t dot = text.find('.');
  if (dot == std::string::npos || !isName(std::string_view(text).substr(0, dot))) refuse("");
  size_t end = dot + 1;
  while (end < text.size() && isNameCharacter(text[end])) ++end;
  if (end == dot + 1 || end - dot - 1 > kMaxNameLength) refuse("");
  SourceSpec source;
  source.owner = text.substr(0, dot);
  source.member = text.substr(dot + 1, end - dot - 1);
  source.text = text;
  if (end == text.size()) return source;
  if (text[end] == '.') {  // OWNER.MEMBER.ELEMENT: an element by its name
    const std::string_view element = std::string_view(text).substr(end + 1);
    if (!isName(element)) refuse("");
    source.elementName = std::string(element);
    return source;
  }
  if (text[end] != '[' || text.back() != ']' || end + 2 >= text.size()) refuse("");
  const std::string_view digits = std::string_view(text).substr(end + 1, text.size() - end - 2);
  int element = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') refuse("");
    if (element > (kMaxElementIndex - (c - '0')) / 10) {
      refuse(": element index beyond " + std::to_string(kMaxElementIndex));
    }
    element = element * 10 + (c - '0');
  }
  source.element = element;
  return source;
}

}  // namespace aeroloads
