#include "strict_json.h"

#include <set>
#include <string>
#include <vector>

namespace aeroloads {

namespace {

/// The library's messages start with its own tag, "[json.exception.parse_error.101] ".
std::string withoutLibraryTag(const std::string& message) {
  if (message.rfind("[json.exception.", 0) != 0) return message;
  const size_t end = message.find("] ");
  return end == std::string::npos ? message : message.substr(end + 2);
}

}  // namespace

nlohmann::ordered_json parseStrictJson(std::string_view text) {
  using Json = nlohmann::ordered_json;
  // The keys seen so far in each object being read, innermost last.
  std::vector<std::set<std::string>> keys;
  const Json::parser_callback_t check = [&keys](int depth, Json::parse_event_t event,
                                                Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        if (depth >= kMaxJsonDepth) {
          throw JsonTextError("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        }
        if (event == Json::parse_event_t::object_start) keys.emplace_back();
        break;
      case Json::parse_event_t::object_end: keys.pop_back(); break;
      case Json::parse_event_t::key:
        if (!keys.back().insert(parsed.get<std::string>()).second) {
          throw JsonTextError("duplicate key \"" + parsed.get<std::string>() + "\"");
        }
        break;
      default: break;
    }
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), check);
  } catch (const nlohmann::json::parse_error& e) {
    throw JsonTextError(withoutLibraryTag(e.what()));
  } catch (const nlohmann::json::out_of_range& e) {
    // The only range error of the parser: a number beyond the largest double ("1e400").
    throw JsonTextError(withoutLibraryTag(e.what()) + " (beyond the range of a double)");
  }
}

}  // namespace aeroloads
