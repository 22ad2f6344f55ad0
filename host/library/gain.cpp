// gain: y = k u, element by element: y[i] = k[i] * u[i], one multiplication per element. k is
// one number for every element or one per element.
#include <memory>

#include "signal_block.h"

namespace aeroloads {

namespace {

class Gain final : public SignalBlock {
 public:
  Gain(int width, std::vector<double> gain, const LibraryParameters& p)
      : SignalBlock("gain", {{"u", "the signal scaled", width, p.unit("inputUnit")}}, width, p),
        gain_(std::move(gain)) {}

  void outputs(double, bool) override {
    std::span<double> y = out(0);
    for (int i = 0; i < width(); ++i) y[i] = gain_[i] * in(0, i);
  }

 private:
  std::vector<double> gain_;
};

}  // namespace

std::unique_ptr<LibraryBlock> makeGain(const LibraryParameters& p) {
  const int width = p.count("width", 1, kMaxSignalWidth);
  return std::make_unique<Gain>(width, p.numbers("gain", width), p);
}

}  // namespace aeroloads
