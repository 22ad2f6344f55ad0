// integrator: x' = u element by element, y = x. Each element starts at its initial value (one
// number for every element, or one per element). The input is no direct feedthrough: the output
// reads only the state, so an integrator breaks any loop it stands in.
#include <memory>

#include "library_block.h"
#include "library_parameters.h"
#include "signal_block.h"

namespace aeroloads {

namespace {

class IntegratorBlock final : public LibraryBlock {
 public:
  IntegratorBlock(int width, const std::vector<double>& initial, const LibraryParameters& p)
      : LibraryBlock("integrator", {{PortDescription{}, width, false}},
                     {{PortDescription{}, width, true}}) {
    const std::string unit = p.unit("unit");
    PortDescription& u = describeInput(0);
    u.name = "u";
    u.unit = keep(p.unit("inputUnit"));
    u.meaning = "the rate integrated";
    PortDescription& y = describeOutput(0);
    y.name = keep(p.portName("name"));
    y.unit = keep(unit);
    y.meaning = keep(p.text("meaning"));
    for (int i = 0; i < width; ++i) {
      declareState(std::string(y.name) + "[" + std::to_string(i) + "]", unit, initial[i]);
    }
  }

  void outputs(double, bool) override {
    std::span<double> y = out(0);
    std::span<const double> x = state();
    for (size_t i = 0; i < y.size(); ++i) y[i] = x[i];
  }

  void derivatives(double, std::span<const double>, std::span<double> xdot) const override {
    for (size_t i = 0; i < xdot.size(); ++i) xdot[i] = in(0, static_cast<int>(i));
  }
};

}  // namespace

std::unique_ptr<LibraryBlock> makeIntegrator(const LibraryParameters& p) {
  const int width = p.count("width", 1, kMaxSignalWidth);
  return std::make_unique<IntegratorBlock>(width, p.numbers("initial", width), p);
}

}  // namespace aeroloads
