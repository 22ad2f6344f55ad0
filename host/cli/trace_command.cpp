// sfhost trace: replays host calls read as JSON Lines and writes the block's outputs and
// zero-crossing signals after each call.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "block_instance.h"
#include "call_line.h"
#include "commands.h"
#include "host_error.h"
#include "number_text.h"

namespace aeroloads {

namespace {

/// A call line holds at most a few hundred numbers; one longer than this is not a call.
constexpr size_t kMaxCallLineBytes = 1u << 20;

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

  InstanceOptions options;
  options.variableStepSolver = !args.fixedStep;
  const auto started = startBlock(Plugin::load(findPlugin(args.block, pluginDir)), options);
  BlockInstance& block = *started;

  std::vector<size_t> widths;
  for (int p = 0; p < block.numInputs(); ++p) widths.push_back(block.input(p).size());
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
    HostCall call;
    try {
      call = parseCallLine(text, widths);
    } catch (const CallLineError& e) {
      return malformed(e.what());
    }
    if (call.hasInputs) {
      for (int p = 0; p < block.numInputs(); ++p) {
        std::copy(call.inputs[p].begin(), call.inputs[p].end(), block.input(p).begin());
      }
    }
    if (!block.step(call.t, call.major)) throw HostError(block.errorStatus());
    std::printf("%s\n", resultLine(block, call.t, args.hex).c_str());
    // Each line goes out as it is made, and a failed write stops the replay.
    flushStandardOutput();
  }
  block.terminate();
  return 0;
}

}  // namespace aeroloads
