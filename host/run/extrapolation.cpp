#include "extrapolation.h"

#include "number_text.h"

namespace aeroloads {

std::vector<Extrapolation> extrapolationsOf(Diagram& diagram) {
  std::vector<Extrapolation> entries;
  for (int i = 0; i < diagram.numInstances(); ++i) {
    if (diagram.isLibraryBlock(i)) continue;  // no tables: nothing to extrapolate
    const BlockInstance& block = diagram.block(i);
    const auto axes = block.tableAxes();
    for (size_t a = 0; a < axes.size() && a < block.outOfRange().size(); ++a) {
      const OutOfRangeCount& count = block.outOfRange()[a];
      if (count.evaluations == 0) continue;
      entries.push_back({diagram.instanceName(i), diagram.pluginName(i), axes[a].name, axes[a].unit,
                         axes[a].low, axes[a].high, count});
    }
  }
  return entries;
}

std::vector<std::string> extrapolationLines(const std::vector<Extrapolation>& entries) {
  std::vector<std::string> lines;
  for (const Extrapolation& e : entries) {
    const std::string unit = e.unit == "1" ? "" : " " + e.unit;
    const OutOfRangeCount& c = e.count;
    lines.push_back(
        e.instance + " (" + e.plugin + ") " + e.axis + ": " + std::to_string(c.evaluations) +
        (c.evaluations == 1 ? " evaluation" : " evaluations") + " outside " +
        formatDecimal(e.dataLow) + " to " + formatDecimal(e.dataHigh) + unit +
        ", from t = " + formatDecimal(c.firstTime) + " to " + formatDecimal(c.lastTime) +
        " s, values " + formatDecimal(c.lowest) + " to " + formatDecimal(c.highest) + unit);
  }
  return lines;
}

std::string extrapolationCsv(const std::vector<Extrapolation>& entries) {
  std::string text =
      "instance,plugin,axis,unit,dataLow,dataHigh,evaluations,firstTime,lastTime,lowest,highest\n";
  for (const Extrapolation& e : entries) {
    const OutOfRangeCount& c = e.count;
    text += e.instance + "," + e.plugin + "," + e.axis + "," + e.unit + "," +
            formatDecimal(e.dataLow) + "," + formatDecimal(e.dataHigh) + "," +
            std::to_string(c.evaluations) + "," + formatDecimal(c.firstTime) + "," +
            formatDecimal(c.lastTime) + "," + formatDecimal(c.lowest) + "," +
            formatDecimal(c.highest) + "\n";
  }
  return text;
}

}  // namespace aeroloads
