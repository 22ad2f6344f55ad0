// sfhost info: what a block registers, for a person to read (or as JSON with --json).
//
// The block is bound, started under a variable-step solver (the checksum words are registered in
// mdlStart) and terminated again. A library block shows its parameters and the ports it has when
// made with their defaults; --list names every library block and plug-in there is.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "block_instance.h"
#include "commands.h"
#include "host_error.h"
#include "library_block.h"
#include "name_suggestion.h"
#include "number_text.h"

namespace aeroloads {

namespace {

std::string dimensionsText(const PortRecord& port) {
  if (port.numDimensions == 2) {
    return "matrix " + std::to_string(port.dims[0]) + "x" + std::to_string(port.dims[1]);
  }
  return "vector " + std::to_string(port.width);
}

nlohmann::ordered_json portJson(const PortRecord& port, bool input) {
  nlohmann::ordered_json j;
  const PortDescription* d = port.description;
  j["name"] = d != nullptr ? d->name : nullptr;
  j["unit"] = d != nullptr ? d->unit : nullptr;
  // One unit per element where the elements differ in unit; null where all are in "unit".
  j["units"] = nullptr;
  if (d != nullptr && d->elementUnits != nullptr) {
    j["units"] = std::vector<std::string>(d->elementUnits, d->elementUnits + port.width);
  }
  j["meaning"] = d != nullptr ? d->meaning : nullptr;
  j["elements"] = nullptr;
  if (d != nullptr && d->elementNames != nullptr) {
    j["elements"] = nlohmann::ordered_json::array();
    for (int e = 0; e < port.width; ++e) j["elements"].push_back(d->elementNames[e]);
  }
  j["stations"] = nullptr;
  if (d != nullptr && d->stationSet != nullptr) {
    j["stations"] = {{"set", d->stationSet}, {"coordinates", nullptr}};
    if (d->stationCoordinates != nullptr) {
      j["stations"]["coordinates"] =
          std::vector<double>(d->stationCoordinates, d->stationCoordinates + port.width);
    }
  }
  j["shape"] = port.numDimensions == 2 ? "matrix" : "vector";
  j["dimensions"] = port.numDimensions == 2
                        ? nlohmann::ordered_json::array({port.dims[0], port.dims[1]})
                        : nlohmann::ordered_json::array({port.width});
  j["width"] = port.width;
  j["dataType"] = dataTypeName(port.dataType);
  if (input) j["directFeedthrough"] = port.directFeedthrough != 0;
  j["sampleTime"] = port.sampleTime;
  j["offsetTime"] = port.offsetTime;
  return j;
}

/// Rows of text cells printed as columns, each as wide as its widest cell, two spaces indented.
class TextTable {
 public:
  void add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
  /// A line under the last row, indented to the second column (elements, stations).
  void note(const std::string& text) { notes_[rows_.size() - 1].push_back(text); }
  void print() const {
    std::vector<size_t> widths;
    for (const auto& row : rows_) {
      widths.resize(std::max(widths.size(), row.size()), 0);
      for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    for (size_t r = 0; r < rows_.size(); ++r) {
      std::string line = " ";
      for (size_t c = 0; c < rows_[r].size(); ++c) {
        line += " " + rows_[r][c];
        if (c + 1 < rows_[r].size()) line += std::string(widths[c] - rows_[r][c].size() + 1, ' ');
      }
      std::printf("%s\n", line.c_str());
      auto notes = notes_.find(r);
      if (notes == notes_.end()) continue;
      for (const std::string& text : notes->second) {
        std::printf("%s%s\n", std::string(widths[0] + 5, ' ').c_str(), text.c_str());
      }
    }
  }

 private:
  std::vector<std::vector<std::string>> rows_;
  std::map<size_t, std::vector<std::string>> notes_;
};

std::string orDash(const char* text) { return text != nullptr ? text : "-"; }

void printPorts(const char* title, const PortRecord* ports, int count, bool input) {
  std::printf("\n%s: %d\n", title, count);
  if (count == 0) return;
  TextTable table;
  std::vector<std::string> header = {"#", "name", "unit", "dimensions", "type"};
  if (input) header.push_back("feedthrough");
  header.push_back("meaning");
  table.add(header);
  for (int p = 0; p < count; ++p) {
    const PortRecord& port = ports[p];
    const PortDescription* d = port.description;
    std::vector<std::string> row = {std::to_string(p), orDash(d ? d->name : nullptr),
                                    orDash(d ? d->unit : nullptr), dimensionsText(port),
                                    dataTypeName(port.dataType)};
    if (input) row.push_back(port.directFeedthrough ? "direct" : "none");
    row.push_back(orDash(d ? d->meaning : nullptr));
    table.add(row);
    if (d != nullptr && (d->elementNames != nullptr || d->elementUnits != nullptr)) {
      // "0 p0 [m], 1 p1 [rad]": each element's name, and its unit where the elements differ.
      std::string names;
      for (int e = 0; e < port.width; ++e) {
        names += (e == 0 ? "" : ", ") + std::to_string(e);
        if (d->elementNames != nullptr) names += std::string(" ") + d->elementNames[e];
        if (d->elementUnits != nullptr) names += std::string(" [") + d->elementUnits[e] + "]";
      }
      table.note("elements: " + names);
    }
    if (d != nullptr && d->stationSet != nullptr) {
      std::string text = std::string("one element per station of ") + d->stationSet;
      if (d->stationCoordinates != nullptr) {
        text += ", at " + formatDecimal(d->stationCoordinates[0]) + " to " +
                formatDecimal(d->stationCoordinates[port.width - 1]) + " m from the nose";
      }
      table.note(text);
    }
  }
  table.print();
}

std::string hex32(uint32_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", word);
  return text;
}

/// A library block's port as a plug-in's port record, so that both print alike.
PortRecord recordOf(const LibraryPort& port) {
  PortRecord r{};
  r.numDimensions = 1;
  r.dims[0] = port.width;
  r.dims[1] = 1;
  r.width = port.width;
  r.dataType = SS_DOUBLE;
  r.directFeedthrough = port.directFeedthrough ? 1 : 0;
  r.description = &port.description;
  return r;
}

std::vector<PortRecord> recordsOf(const std::vector<LibraryPort>& ports) {
  std::vector<PortRecord> records;
  for (const LibraryPort& port : ports) records.push_back(recordOf(port));
  return records;
}

int libraryInfo(const InfoArgs& args) {
  const LibraryBlockInfo* info = nullptr;
  for (const LibraryBlockInfo& b : libraryBlocks()) info = b.name == args.block ? &b : info;
  // Every parameter has a default, or the ports depend on one the scenario must give.
  const bool makeable =
      std::all_of(info->parameters.begin(), info->parameters.end(),
                  [](const LibraryParameter& p) { return !p.defaultValue.empty(); });
  std::unique_ptr<LibraryBlock> block;
  if (makeable) block = makeLibraryBlock(info->name, nullptr, "(defaults)");
  const auto outputs = block ? recordsOf(block->outputPorts()) : std::vector<PortRecord>{};
  const auto inputs = block ? recordsOf(block->inputPorts()) : std::vector<PortRecord>{};

  if (args.json) {
    nlohmann::ordered_json j;
    j["name"] = info->name;
    j["library"] = true;
    j["summary"] = info->summary;
    j["parameters"] = nlohmann::ordered_json::array();
    for (const LibraryParameter& p : info->parameters) {
      j["parameters"].push_back(
          {{"name", p.name},
           {"unit", p.unit},
           {"meaning", p.meaning},
           {"required", p.defaultValue.empty()},
           {"default", p.defaultValue.empty() ? nlohmann::ordered_json()
                                              : nlohmann::ordered_json::parse(p.defaultValue)}});
    }
    j["outputs"] = nullptr;
    j["inputs"] = nullptr;
    if (block) {
      j["outputs"] = nlohmann::ordered_json::array();
      for (const PortRecord& r : outputs) j["outputs"].push_back(portJson(r, false));
      j["inputs"] = nlohmann::ordered_json::array();
      for (const PortRecord& r : inputs) j["inputs"].push_back(portJson(r, true));
    }
    j["eventTimes"] = nlohmann::ordered_json::array();
    j["states"] = nlohmann::ordered_json::array();
    if (block) {
      for (const BlockEventTime& event : block->eventTimes()) {
        j["eventTimes"].push_back({{"time", event.time}, {"what", event.what}});
      }
      for (int k = 0; k < block->numStates(); ++k) {
        const LibraryState& state = block->states()[k];
        j["states"].push_back(
            {{"name", state.name}, {"unit", state.unit}, {"initial", block->initialState()[k]}});
      }
    }
    std::cout << j.dump(2) << '\n';
    return 0;
  }
  std::printf("%s  (library block: %s)\n", info->name.c_str(), info->summary.c_str());
  std::printf("\nparameters: %zu (scenario key \"parameters\")\n", info->parameters.size());
  if (!info->parameters.empty()) {
    TextTable table;
    table.add({"name", "unit", "default", "meaning"});
    for (const LibraryParameter& p : info->parameters) {
      table.add({p.name, p.unit.empty() ? "-" : p.unit,
                 p.defaultValue.empty() ? "(required)" : p.defaultValue, p.meaning});
    }
    table.print();
  }
  if (!block) {
    std::printf("\nports: as the required parameters make them\n");
    return 0;
  }
  std::printf("\nwith the default parameters:\n");
  printPorts("output ports", outputs.data(), static_cast<int>(outputs.size()), false);
  printPorts("input ports", inputs.data(), static_cast<int>(inputs.size()), true);
  if (block->numStates() > 0) {
    std::printf("\ncontinuous states: %d (integrated by the run's solver)\n", block->numStates());
    TextTable table;
    table.add({"#", "name", "unit", "initial"});
    for (int k = 0; k < block->numStates(); ++k) {
      const LibraryState& state = block->states()[k];
      table.add(
          {std::to_string(k), state.name, state.unit, formatDecimal(block->initialState()[k])});
    }
    table.print();
  }
  if (!block->eventTimes().empty()) {
    std::printf("\nevent times: %zu (the solver steps onto each)\n", block->eventTimes().size());
    for (const BlockEventTime& event : block->eventTimes()) {
      std::printf("  %s s  %s\n", formatDecimal(event.time).c_str(), event.what);
    }
  }
  return 0;
}

/// The plug-ins on the search path, each name once (the first found, as findPlugin finds it).
std::vector<std::pair<std::string, std::filesystem::path>> pluginsOnPath(
    const std::filesystem::path& pluginDir) {
  std::vector<std::pair<std::string, std::filesystem::path>> found;
  for (const auto& dir : pluginSearchPath(pluginDir)) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      if (entry.path().extension() == pluginExtension()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      const std::string name = file.stem().string();
      const bool known =
          std::any_of(found.begin(), found.end(), [&](const auto& f) { return f.first == name; });
      if (!known) found.emplace_back(name, file);
    }
  }
  return found;
}

int listBlocks(const InfoArgs& args, const std::filesystem::path& pluginDir) {
  const auto plugins = pluginsOnPath(pluginDir);
  if (args.json) {
    nlohmann::ordered_json j;
    j["library"] = nlohmann::ordered_json::array();
    for (const LibraryBlockInfo& b : libraryBlocks()) {
      j["library"].push_back({{"name", b.name}, {"summary", b.summary}});
    }
    j["plugins"] = nlohmann::ordered_json::array();
    for (const auto& [name, file] : plugins) {
      j["plugins"].push_back({{"name", name}, {"file", file.string()}});
    }
    std::cout << j.dump(2) << '\n';
    return 0;
  }
  std::printf("library blocks: %zu (in a scenario: \"library\": NAME)\n", libraryBlocks().size());
  TextTable library;
  for (const LibraryBlockInfo& b : libraryBlocks()) library.add({b.name, b.summary});
  library.print();
  std::printf("\nplug-ins: %zu (in a scenario: \"plugin\": NAME)\n", plugins.size());
  TextTable files;
  for (const auto& [name, file] : plugins) files.add({name, file.string()});
  files.print();
  return 0;
}

/// The plug-in file of BLOCK. A name found nowhere gets the plug-in lookup's message (the
/// directories searched, the plug-in it may have meant, the plug-ins there); where no plug-in is
/// close but a library block is, the message names that block instead.
std::filesystem::path pluginFile(const std::string& block, const std::filesystem::path& pluginDir) {
  try {
    return findPlugin(block, pluginDir);
  } catch (const InputError& e) {
    std::string message = e.what();
    const std::string named = "no plug-in named ";
    const std::string suggestion = didYouMean(block, libraryBlockNames());
    if (suggestion.empty() || message.find("did you mean") != std::string::npos ||
        message.rfind(named, 0) != 0) {
      throw;
    }
    message.replace(0, named.size(), "no library block or plug-in named ");
    // didYouMean gives "; did you mean \"NAME\"?": a line of its own here, as for plug-ins.
    const std::string line = suggestion.substr(2) + " (a library block: sfhost info --list)\n";
    const size_t there = message.find("\nplug-ins there:");
    message.insert(there == std::string::npos ? message.size() : there + 1, line);
    throw InputError(message);
  }
}

}  // namespace

int runInfo(const InfoArgs& args, const std::filesystem::path& pluginDir) {
  if (args.list) return listBlocks(args, pluginDir);
  if (args.block.empty()) throw InputError("info: expected BLOCK or --list");
  if (isLibraryBlock(args.block)) return libraryInfo(args);
  const auto plugin = Plugin::load(pluginFile(args.block, pluginDir));
  BlockInstance block(plugin);
  block.bind();
  block.initializeSampleTimes();
  if (!block.start()) throw HostError(block.errorStatus());
  const SimStruct& S = block.record();

  nlohmann::ordered_json j;
  j["name"] = plugin->name();
  j["file"] = plugin->file().string();
  j["outputs"] = nlohmann::ordered_json::array();
  for (int p = 0; p < block.numOutputs(); ++p)
    j["outputs"].push_back(portJson(S.outputs[p], false));
  j["inputs"] = nlohmann::ordered_json::array();
  for (int p = 0; p < block.numInputs(); ++p) j["inputs"].push_back(portJson(S.inputs[p], true));
  j["dwork"] = nlohmann::ordered_json::array();
  for (int i = 0; i < ssGetNumDWork(&S); ++i) {
    j["dwork"].push_back({{"name", S.dwork[i].name},
                          {"width", S.dwork[i].width},
                          {"dataType", dataTypeName(S.dwork[i].dataType)},
                          {"dataTypeId", S.dwork[i].dataType}});
  }
  j["nonsampledZeroCrossings"] = ssGetNumNonsampledZCs(&S);
  j["sampleTimes"] = nlohmann::ordered_json::array();
  for (int i = 0; i < S.numSampleTimes; ++i) {
    j["sampleTimes"].push_back({S.sampleTimes[i], S.offsetTimes[i]});
  }
  j["options"] = ssGetOptions(&S);
  j["checksums"] = {ssGetChecksumVal(&S, 0), ssGetChecksumVal(&S, 1), ssGetChecksumVal(&S, 2),
                    ssGetChecksumVal(&S, 3)};
  j["hasParameterRecord"] = ssGetParameterRecord(&S) != nullptr;
  j["tableAxes"] = nlohmann::ordered_json::array();
  for (const TableAxisDescription& axis : block.tableAxes()) {
    j["tableAxes"].push_back({{"name", axis.name},
                              {"unit", axis.unit},
                              {"meaning", axis.meaning},
                              {"low", axis.low},
                              {"high", axis.high}});
  }
  j["eventTimes"] = nlohmann::ordered_json::array();
  for (const BlockEventTime& event : block.eventTimes()) {
    j["eventTimes"].push_back({{"time", event.time}, {"what", event.what}});
  }
  block.terminate();

  if (args.json) {
    std::cout << j.dump(2) << '\n';
    return 0;
  }
  std::printf("%s  (%s)\n", plugin->name().c_str(), plugin->file().string().c_str());
  printPorts("output ports", S.outputs, block.numOutputs(), false);
  printPorts("input ports", S.inputs, block.numInputs(), true);
  std::printf("\nwork vectors: %d\n", ssGetNumDWork(&S));
  for (int i = 0; i < ssGetNumDWork(&S); ++i) {
    std::printf("  %-8s width %-3d %s (%d)\n", S.dwork[i].name, S.dwork[i].width,
                dataTypeName(S.dwork[i].dataType).c_str(), S.dwork[i].dataType);
  }
  std::printf("\nnonsampled zero-crossing signals: %d\n", ssGetNumNonsampledZCs(&S));
  for (int i = 0; i < S.numSampleTimes; ++i) {
    std::printf("sample time %d: period %s, offset %s\n", i,
                formatDecimal(S.sampleTimes[i]).c_str(), formatDecimal(S.offsetTimes[i]).c_str());
  }
  std::printf("options word: %s\n", hex32(ssGetOptions(&S)).c_str());
  std::printf("checksum words:");
  for (int i = 0; i < 4; ++i) std::printf(" %s", hex32(ssGetChecksumVal(&S, i)).c_str());
  std::printf("\nparameter record: %s\n", ssGetParameterRecord(&S) != nullptr ? "yes" : "none");

  if (!block.tableAxes().empty()) {
    std::printf("\ntable axes: %zu (a value outside is extrapolated; sfhost run reports it)\n",
                block.tableAxes().size());
    TextTable axes;
    axes.add({"name", "unit", "data from", "to", "meaning"});
    for (const TableAxisDescription& axis : block.tableAxes()) {
      axes.add(
          {axis.name, axis.unit, formatDecimal(axis.low), formatDecimal(axis.high), axis.meaning});
    }
    axes.print();
  }
  if (!block.eventTimes().empty()) {
    std::printf("\nevent times: %zu (the solver steps onto each)\n", block.eventTimes().size());
    for (const BlockEventTime& event : block.eventTimes()) {
      std::printf("  %s s  %s\n", formatDecimal(event.time).c_str(), event.what);
    }
  }
  return 0;
}

}  // namespace aeroloads
