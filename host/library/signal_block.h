// What the general signal blocks (gain, product, sum) share: one output port of `width`
// elements whose name, unit and meaning the scenario may give ("name", "unit", "meaning"), and
// inputs each either as wide as the output or of one element, which then serves every element.
#pragma once

#include <string>
#include <vector>

#include "library_block.h"
#include "library_parameters.h"

namespace aeroloads {

/// The limits of a signal block's widths: a body-station vector is well inside them.
constexpr int kMaxSignalWidth = 100000;

/// Input widths from the parameter `key` ([1, 79]); null: every input as wide as the output.
std::vector<int> signalInputWidths(const LibraryParameters& p, const std::string& key,
                                   size_t inputs, int width);

class SignalBlock : public LibraryBlock {
 protected:
  /// `inputs`: each input's name, meaning and width (1 or `width`); its unit comes from
  /// `inputUnits`. The output takes "name", "unit" and "meaning" from the parameters.
  struct Input {
    const char* name;
    const char* meaning;
    int width;
    std::string unit;
  };
  SignalBlock(const std::string& block, const std::vector<Input>& inputs, int width,
              const LibraryParameters& p)
      : LibraryBlock(block, ports(inputs), {{PortDescription{}, width, true}}) {
    for (size_t k = 0; k < inputs.size(); ++k) {
      PortDescription& d = describeInput(static_cast<int>(k));
      d.name = inputs[k].name;
      d.meaning = inputs[k].meaning;
      d.unit = keep(inputs[k].unit);
      broadcast_.push_back(inputs[k].width == 1);
    }
    PortDescription& y = describeOutput(0);
    y.name = keep(p.portName("name"));
    y.unit = keep(p.unit("unit"));
    y.meaning = keep(p.text("meaning"));
  }

  /// Element i of input `port`: its only element where the port has one.
  double element(int port, int i) const { return in(port, broadcast_[port] ? 0 : i); }
  int width() const { return outputPorts()[0].width; }

 private:
  static std::vector<LibraryPort> ports(const std::vector<Input>& inputs) {
    std::vector<LibraryPort> out;
    for (const Input& input : inputs) out.push_back({PortDescription{}, input.width, true});
    return out;
  }
  std::vector<bool> broadcast_;
};

}  // namespace aeroloads
