// Reading a JSON document a user wrote (a scenario, a campaign file): the text parsed strictly,
// then every check naming the key path where it failed, as "FILE: PATH: what was expected".
#pragma once

#include <filesystem>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "scenario.h"

namespace aeroloads {

using Json = nlohmann::ordered_json;

/// The document in `text`, parsed as the host reads JSON from users (unique keys, bounded nesting,
/// numbers within a double's range). Throws InputError "FILE: not valid JSON: REASON".
Json parseDocument(std::string_view text, const std::filesystem::path& file);

/// The checks a reader of one document makes on its values. Readers derive from it and add
/// what their document means.
class JsonReader {
 public:
  explicit JsonReader(const std::filesystem::path& file) : file_(file) {}

  /// Throws InputError "FILE: PATH: MESSAGE" (the path left out where it is empty).
  [[noreturn]] void fail(const std::string& path, const std::string& message) const;

  /// Refuses every key of `object` but "comment" and the `allowed` ones, listing those.
  void onlyKeys(const Json& object, const std::string& path,
                std::initializer_list<const char*> allowed) const;
  /// parent[key], which must be present.
  const Json& required(const Json& parent, const std::string& path, const char* key) const;
  /// parent[key] as an object; an empty one where it is absent and not `required`.
  const Json& object(const Json& parent, const std::string& path, const char* key,
                     bool required) const;
  /// A finite number.
  double number(const Json& value, const std::string& path) const;
  std::string string(const Json& value, const std::string& path) const;
  bool boolean(const Json& value, const std::string& path) const;

  /// OWNER.MEMBER, OWNER.MEMBER.ELEMENT or OWNER.MEMBER[ELEMENT], scanned by hand (the text is the
  /// user's and may be of any length). Text that is none of these fails with `expected` after it.
  SourceSpec reference(const std::string& text, const std::string& path,
                       const std::string& expected) const;

  static std::string join(const std::string& path, const std::string& key) {
    return path.empty() ? key : path + "." + key;
  }
  static std::string typeOf(const Json& value) { return value.type_name(); }
  /// A long text as the start of it, for messages.
  static std::string shortened(const std::string& text);

 private:
  std::filesystem::path file_;
};

}  // namespace aeroloads
