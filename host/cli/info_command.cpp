// sfhost info: what a block registers, for a person to read (or as JSON with --json).
//
// The block is bound, started under a variable-step solver (the checksum words are registered in
// mdlStart) and terminated again.
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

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
  for (int p = 0; p < block.numOutputs(); ++p) j["outputs"].push_back(portJson(S.outputs[p], false));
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
  block.terminate();

  if (args.json) {
    std::cout << j.dump(2) << '\n';
    return 0;
  }
  std::printf("%s  (%s)\n", plugin->name().c_str(), plugin->file().string().c_str());
  std::printf("\noutput ports: %d\n", block.numOutputs());
  for (int p = 0; p < block.numOutputs(); ++p) {
    std::printf("  %2d  %-14s %s\n", p, dimensionsText(S.outputs[p]).c_str(),
                dataTypeName(S.outputs[p].dataType).c_str());
  }
  std::printf("\ninput ports: %d\n", block.numInputs());
  for (int p = 0; p < block.numInputs(); ++p) {
    std::printf("  %2d  %-14s %-7s %s\n", p, dimensionsText(S.inputs[p]).c_str(),
                dataTypeName(S.inputs[p].dataType).c_str(),
                S.inputs[p].directFeedthrough ? "direct feedthrough" : "no feedthrough");
  }
  std::printf("\nwork vectors: %d\n", ssGetNumDWork(&S));
  for (int i = 0; i < ssGetNumDWork(&S); ++i) {
    std::printf("  %-8s width %-3d %s (%d)\n", S.dwork[i].name, S.dwork[i].width,
                dataTypeName(S.dwork[i].dataType).c_str(), S.dwork[i].dataType);
  }
  std::printf("\nnonsampled zero-crossing signals: %d\n", ssGetNumNonsampledZCs(&S));
  for (int i = 0; i < S.numSampleTimes; ++i) {
    std::printf("sample time %d: period %s, offset %s\n", i, formatDecimal(S.sampleTimes[i]).c_str(),
                formatDecimal(S.offsetTimes[i]).c_str());
  }
  std::printf("options word: %s\n", hex32(ssGetOptions(&S)).c_str());
  std::printf("checksum words:");
  for (int i = 0; i < 4; ++i) std::printf(" %s", hex32(ssGetChecksumVal(&S, i)).c_str());
  std::printf("\nparameter record: %s\n", ssGetParameterRecord(&S) != nullptr ? "yes" : "none");
  return 0;
}

}  // namespace aeroloads
