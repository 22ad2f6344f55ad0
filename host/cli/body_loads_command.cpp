// sfhost body-loads: the shear force and bending moment along the body of every per-station load
// a run logged, row by row, as JSON for the report and for scripts.
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "body_loads.h"
#include "commands.h"
#include "host_error.h"
#include "number_text.h"
#include "results_reader.h"

namespace aeroloads {

namespace {

// Appends to the caller's string, so that one buffer grows into the whole document. The comma goes
// before each value but the first, and an empty vector gives [].
void appendNumbers(std::string& out, const std::vector<double>& values) {
  out += '[';
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    out += formatJsonNumber(values[i], false);
  }
  out += ']';
}

// The result carries its own quotation marks and escapes, so callers add none. The library throws
// on text that is not valid UTF-8.
std::string jsonString(const std::string& s) { return nlohmann::json(s).dump(); }

}  // namespace

// Chooses the signals, builds the whole JSON text in memory and writes it in one go. Bad names
// throw before the output file is opened, so they leave an existing file as it was.
int runBodyLoads(const BodyLoadsArgs& args) {
  const RunResults results = readRunResults(args.resultsDir);
  std::vector<const ResultSignal*> chosen;
  for (const ResultSignal& s : results.signals) {
    const bool named =
        std::find(args.signals.begin(), args.signals.end(), s.column) != args.signals.end();
    // Without names, the station loads are taken; with names, exactly those columns, even ones the
    // two checks below then refuse. The output follows the order of the results, not of the
    // arguments, and a name given twice yields one entry.
    if (args.signals.empty() ? isStationLoad(s) : named) chosen.push_back(&s);
    if (named && !s.stations) {
      throw InputError(s.column + " is not given at body stations (signals.json gives it no " +
                       "station coordinates)");
    }
    if (named && !s.derivedFrom.empty()) {
      throw InputError(s.column + " is the " + s.derivedQuantity + " of " + s.derivedFrom +
                       ", logged by the run: name the load");
    }
  }
  // The loop above walks the logged signals and can't notice a name that matched none of them,
  // hence this second pass over the names.
  for (const std::string& name : args.signals) {
    const bool found = std::any_of(chosen.begin(), chosen.end(),
                                   [&](const ResultSignal* s) { return s->column == name; });
    if (!found) throw InputError("the results in " + args.resultsDir + " log no signal " + name);
  }

  std::FILE* out = stdout;
  if (!args.outputFile.empty()) {
    out = std::fopen(args.outputFile.c_str(), "w");
    if (out == nullptr) throw InputError("cannot write " + args.outputFile);
  }
  std::string text = "{\"directory\":" + jsonString(args.resultsDir) +
                     ",\"scenario\":" + jsonString(results.scenario) + ",\"times\":";
  appendNumbers(text, results.times);
  text += ",\"signals\":[";
  for (size_t s = 0; s < chosen.size(); ++s) {
    const ResultSignal& signal = *chosen[s];
    const BodyLoadHistory h = bodyLoadHistory(results, signal);
    text += std::string(s > 0 ? "," : "") + "\n{\"column\":" + jsonString(signal.column) +
            ",\"meaning\":" + jsonString(signal.meaning) +
            ",\"shearUnit\":" + jsonString(signal.unit) +
            ",\"bendingUnit\":" + jsonString(signal.unit + " m") + ",\"coordinates\":";
    appendNumbers(text, signal.stations->coordinates);
    text += ",\"active\":[";
    for (size_t row = 0; row < h.active.size(); ++row) {
      text += (row > 0 ? "," : "") + std::to_string(h.active[row]);
    }
    // Each part first closes the array before it: "]" ends active, then shear, and the "]}" after
    // the loop ends bending and the signal's object.
    for (const char* part : {"shear", "bending"}) {
      text += std::string("],\n\"") + part + "\":[";
      for (size_t row = 0; row < h.diagrams.size(); ++row) {
        if (row > 0) text += ',';
        appendNumbers(text, part[0] == 's' ? h.diagrams[row].shear : h.diagrams[row].bending);
      }
    }
    text += "]}";
  }
  text += "]}\n";
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // Buffered data may fail to reach the disk only at the flush or close, so their result counts
  // too. It is taken before the test below, so the file is closed even after a short write; stdout
  // is flushed but left open.
  const bool closed = out == stdout ? std::fflush(out) == 0 : std::fclose(out) == 0;
  if (!written || !closed) {
    throw HostError("sfhost body-loads: could not write " +
                    (args.outputFile.empty() ? std::string("standard output") : args.outputFile));
  }
  return 0;
}

}  // namespace aeroloads
