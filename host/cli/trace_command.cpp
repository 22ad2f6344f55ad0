// sfhost trace: replays host calls read as JSON Lines and writes the block's outputs and
// zero-crossing signals after each call.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "block_instance.h"
#include "commands.h"
#include "host_error.h"
#include "number_text.h"
#include "strict_json.h"

namespace aeroloads {

namespace {

using Json = nlohmann::ordered_json;

/// A call line holds at most a few hundred numbers; one longer than this is not a call.
constexpr size_t kMaxCallLineBytes = 1u << 20;

/// A malformed call line: reported as "line N: reason", exit status 2.
struct LineError {
  std::string reason;
};

/// JSON reads "-0" as the integer 0, which has no sign; a call line means negative zero by it.
/// Rewrites each bare "-0" token outside strings as "-0.0" before the line is parsed.
std::string keepSignOfIntegerZero(const std::string& line) {
  std::string out;
  out.reserve(line.size() + 8);
  bool inString = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    out += c;
    if (inString) {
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
      if (next != '.' && next != 'e' && next != 'E' && !(next >= '0' && next <= '9')) {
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
    throw LineError{what + ": \"" + value.get<std::string>() +
                    "\" is not a number (use a JSON number, \"nan\", \"inf\", \"-inf\" or \"0x\" "
                    "and 16 hex digits)"};
  }
  throw LineError{what + ": expected a number, got " + std::string(value.type_name())};
}

void readCall(const Json& call, BlockInstance& block, double& t, bool& major) {
  if (!call.is_object()) throw LineError{"expected a JSON object"};
  for (const auto& [key, value] : call.items()) {
    if (key != "t" && key != "major" && key != "inputs") {
      throw LineError{"unknown key \"" + key + "\" (expected t, major, inputs)"};
    }
  }
  if (!call.contains("t")) throw LineError{"missing \"t\""};
  readNumber(call["t"], "t", t);
  if (call.contains("major")) {
    if (!call["major"].is_boolean()) throw LineError{"major: expected true or false"};
    major = call["major"].get<bool>();
  } else {
    major = true;
  }
  if (!call.contains("inputs")) return;  // the previous values stay
  const auto& inputs = call["inputs"];
  if (!inputs.is_array() || static_cast<int>(inputs.size()) != block.numInputs()) {
    throw LineError{"inputs: expected an array of " + std::to_string(block.numInputs()) +
                    " port arrays"};
  }
  // Check every element before changing any, so that a bad line leaves the inputs as they were.
  std::vector<std::vector<double>> values(block.numInputs());
  for (int p = 0; p < block.numInputs(); ++p) {
    const auto& port = inputs[p];
    const size_t width = block.input(p).size();
    if (!port.is_array() || port.size() != width) {
      throw LineError{"inputs[" + std::to_string(p) + "]: expected " + std::to_string(width) +
                      " numbers"};
    }
    values[p].resize(width);
    for (size_t e = 0; e < width; ++e) {
      readNumber(port[e], "inputs[" + std::to_string(p) + "][" + std::to_string(e) + "]",
                 values[p][e]);
    }
  }
  for (int p = 0; p < block.numInputs(); ++p) {
    std::copy(values[p].begin(), values[p].end(), block.input(p).begin());
  }
}

void writeArray(std::string& line, std::span<const double> values, bool hex) {
  line += '[';
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line += ", ";
    line += formatJsonNumber(values[i], hex);
  }
  line += ']';
}

std::string resultLine(const BlockInstance& block, double t, bool hex) {
  std::string line = "{\"t\": " + formatJsonNumber(t, hex) + ", \"outputs\": [";
  for (int p = 0; p < block.numOutputs(); ++p) {
    if (p > 0) line += ", ";
    writeArray(line, block.output(p), hex);
  }
  line += ']';
  if (!block.zeroCrossingSignals().empty()) {
    line += ", \"zc\": ";
    writeArray(line, block.zeroCrossingSignals(), hex);
  }
  line += '}';
  return line;
}

enum class LineRead { Line, TooLong, End };

/// One line without its newline, read up to `limit` bytes: a stream without newlines (a device,
/// a corrupt file) never grows the line without bound.
LineRead readLine(std::istream& in, std::string& line, size_t limit) {
  line.clear();
  std::streambuf* buffer = in.rdbuf();
  while (true) {
    const int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      return line.empty() ? LineRead::End : LineRead::Line;
    }
    if (c == '\n') return LineRead::Line;
    if (line.size() == limit) return LineRead::TooLong;
    line += static_cast<char>(c);
  }
}

void failOnBlockError(const BlockInstance& block, bool succeeded = true) {
  if (!succeeded || block.errorStatus() != nullptr) throw HostError(block.errorStatus());
}

}  // namespace

int runTrace(const TraceArgs& args, const std::filesystem::path& pluginDir) {
  std::ifstream file;
  if (!args.callsFile.empty()) {
    // A FIFO is fine (calls are read as they come); a directory would read as no calls at all.
    std::error_code ec;
    if (std::filesystem::is_directory(args.callsFile, ec)) {
      throw InputError("cannot read calls file " + args.callsFile + ": is a directory");
    }
    file.open(args.callsFile);
    if (!file) {
      throw InputError("cannot read calls file " + args.callsFile + ": " + std::strerror(errno));
    }
  }
  std::istream& calls = args.callsFile.empty() ? std::cin : file;

  const auto plugin = Plugin::load(findPlugin(args.block, pluginDir));
  InstanceOptions options;
  options.variableStepSolver = !args.fixedStep;
  BlockInstance block(plugin, options);
  block.bind();
  block.initializeSampleTimes();
  failOnBlockError(block);
  if (!block.start()) throw HostError(block.errorStatus());

  std::string text;
  int lineNumber = 0;
  const auto malformed = [&](const std::string& reason) {
    std::fflush(stdout);
    std::fprintf(stderr, "line %d: %s\n", lineNumber, reason.c_str());
    return 2;
  };
  while (true) {
    const LineRead read = readLine(calls, text, kMaxCallLineBytes);
    if (read == LineRead::End) break;
    ++lineNumber;
    if (read == LineRead::TooLong) {
      return malformed("longer than " + std::to_string(kMaxCallLineBytes) + " bytes");
    }
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;  // blank line
    double t = 0.0;
    bool major = true;
    try {
      readCall(parseStrictJson(keepSignOfIntegerZero(text)), block, t, major);
    } catch (const JsonTextError& e) {
      return malformed(e.what());
    } catch (const LineError& e) {
      return malformed(e.reason);
    }
    failOnBlockError(block, block.step(t, major));
    std::printf("%s\n", resultLine(block, t, args.hex).c_str());
    // Each line goes out as it is made, and a failed write stops the replay.
    flushStandardOutput();
  }
  block.terminate();
  return 0;
}

}  // namespace aeroloads
