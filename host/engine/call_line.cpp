/*
 * Turns one line of text into a HostCall in three passes: the text is patched so that a bare
 * negative zero keeps its sign, the strict parser builds a JSON tree, and the tree is checked
 * against the port widths while its numbers are copied out. Malformed JSON and failed checks both
 * leave as CallLineError, and a bad number is named by its place, such as inputs[1][2]. The result
 * grows in a local object, so a throw hands the caller nothing partial.
 */
#include "call_line.h"

#include <string>

#include "number_text.h"
#include "strict_json.h"

namespace aeroloads {

namespace {

using Json = nlohmann::ordered_json;

/// JSON reads "-0" as the integer 0, which has no sign; a call line means negative zero by it.
/// Rewrites each bare "-0" token outside strings as "-0.0" before the line is parsed.
std::string keepSignOfIntegerZero(std::string_view line) {
  std::string out;
  // Each rewritten zero adds two characters, so the spare 8 cover four of them; beyond that the
  // string just grows.
  out.reserve(line.size() + 8);
  bool inString = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    out += c;
    if (inString) {
      // A backslash takes the next character with it, so an escaped quote does not end the string
      // early.
      if (c == '\\' && i + 1 < line.size()) {
        out += line[++i];
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '-' && i + 1 < line.size() && line[i + 1] == '0' &&
               (i == 0 || (line[i - 1] != 'e' && line[i - 1] != 'E'))) {
      // (A '-' after an exponent mark is the exponent's sign: "1e-0" is 1.0.)
      const char next = i + 2 < line.size() ? line[i + 2] : ' ';
      // With a point, exponent mark or digit after the 0, the token is not a bare "-0" and passes
      // unchanged, as in "-0.5".
      if (next != '.' && next != 'e' && next != 'E' && !(next >= '0' && next <= '9')) {
        // The '-' is already in `out`, so "0.0" completes the token and the extra step skips the
        // original 0: "[-0,1]" becomes "[-0.0,1]".
        out += "0.0";
        ++i;
      }
    }
  }
  return out;
}

/// Stores the number in `out` as bits: a "0x" value reaches the block exactly, signalling NaNs
/// included, on every build.
void readNumber(const Json& value, const std::string& what, double& out) {
  if (value.is_number()) {
    out = value.get<double>();
    return;
  }
  if (value.is_string()) {
    if (auto bits = parseNumberBits(value.get<std::string>())) {
      storeBits(*bits, out);
      return;
    }
    throw CallLineError(what + ": \"" + value.get<std::string>() +
                        "\" is not a number (use a JSON number, \"nan\", \"inf\", \"-inf\" or "
                        "\"0x\" and 16 hex digits)");
  }
  throw CallLineError(what + ": expected a number, got " + std::string(value.type_name()));
}

}  // namespace

HostCall parseCallLine(std::string_view line, const std::vector<size_t>& inputWidths) {
  Json call;
  try {
    call = parseStrictJson(keepSignOfIntegerZero(line));
  } catch (const JsonTextError& e) {
    throw CallLineError(e.what());
  }
  if (!call.is_object()) throw CallLineError("expected a JSON object");
  for (const auto& [key, value] : call.items()) {
    // Without this check a misspelt "input" would count as absent inputs and silently keep the
    // previous values.
    if (key != "t" && key != "major" && key != "inputs") {
      throw CallLineError("unknown key \"" + key + "\" (expected t, major, inputs)");
    }
  }
  HostCall result;
  if (!call.contains("t")) throw CallLineError("missing \"t\"");
  readNumber(call["t"], "t", result.t);
  if (call.contains("major")) {
    if (!call["major"].is_boolean()) throw CallLineError("major: expected true or false");
    result.major = call["major"].get<bool>();
  }
  if (!call.contains("inputs")) return result;
  const auto& inputs = call["inputs"];
  if (!inputs.is_array() || inputs.size() != inputWidths.size()) {
    throw CallLineError("inputs: expected an array of " + std::to_string(inputWidths.size()) +
                        " port arrays");
  }
  // Set even for a block without input ports, whose "inputs" must then be an empty array.
  result.hasInputs = true;
  result.inputs.resize(inputWidths.size());
  for (size_t p = 0; p < inputWidths.size(); ++p) {
    const auto& port = inputs[p];
    const size_t width = inputWidths[p];
    if (!port.is_array() || port.size() != width) {
      throw CallLineError("inputs[" + std::to_string(p) + "]: expected " + std::to_string(width) +
                          " numbers");
    }
    result.inputs[p].resize(width);
    for (size_t e = 0; e < width; ++e) {
      readNumber(port[e], "inputs[" + std::to_string(p) + "][" + std::to_string(e) + "]",
                 result.inputs[p][e]);
    }
  }
  return result;
}

}  // namespace aeroloads
