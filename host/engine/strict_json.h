// JSON as the host reads it from users: every object's keys unique, nesting bounded, every number
// within the range of a double. The JSON library alone takes the last of two equal keys and
// throws its own exception types; here every refusal is one error with a reason.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

namespace aeroloads {

/// Objects and arrays nested deeper than this are refused (a scenario needs five levels).
constexpr int kMaxJsonDepth = 64;

/// Malformed or refused JSON text; what() is the reason, with the byte offset or key where known.
class JsonTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Parses `text` as one JSON value, keeping the order of object keys. Throws JsonTextError for
/// malformed text, a repeated key in one object ("duplicate key \"t\""), nesting deeper than
/// kMaxJsonDepth and a number whose magnitude is beyond the largest double.
nlohmann::ordered_json parseStrictJson(std::string_view text);

}  // namespace aeroloads
