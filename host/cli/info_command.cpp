// sfhost info: what a block registers, for a person to read (or as JSON with --json).
//
// The block is bound, started under a variable-step solver (the checksum words are registered in
// mdlStart) and terminated again.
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

}  // namespace

int runInfo(const InfoArgs& args, const std::filesystem::path& pluginDir) {
  const auto plugin = Plugin::load(findPlugin(args.block, pluginDir));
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
