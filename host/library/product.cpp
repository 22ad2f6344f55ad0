// product: y = a b, element by element: y[i] = a[i] * b[i], one multiplication per element. An
// input of one element multiplies every element of the other (a dynamic pressure times each
// station's strip area).
#include <memory>

#include "signal_block.h"

namespace aeroloads {

namespace {

class Product final : public SignalBlock {
 public:
  Product(int width, const std::vector<int>& widths, const std::vector<std::string>& units,
          const LibraryParameters& p)
      : SignalBlock("product",
                    {{"a", "the first factor", widths[0], units[0]},
                     {"b", "the second factor", widths[1], units[1]}},
                    width, p) {}

  void outputs(double, bool) override {
    std::span<double> y = out(0);
    for (int i = 0; i < width(); ++i) y[i] = element(0, i) * element(1, i);
  }
};

}  // namespace

std::unique_ptr<LibraryBlock> makeProduct(const LibraryParameters& p) {
  const int width = p.count("width", 1, kMaxSignalWidth);
  const std::vector<int> widths = signalInputWidths(p, "inputWidths", 2, width);
  const std::vector<std::string> units = p.units("inputUnits", 2);
  return std::make_unique<Product>(width, widths, units, p);
}

}  // namespace aeroloads
