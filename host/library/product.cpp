// product: y = a b, element by element: y[i] = a[i] * b[i], one multiplication per element. An
// input of one element multiplies every element of the other (a dynamic pressure times each
// station's strip area). With "operation": "divide", y[i] = a[i] / b[i] instead (a Mach number from
// the airspeed and the speed of sound), one division per element, by IEEE rules (x / 0 is an
// infinity, 0 / 0 NaN).
#include <memory>

#include "signal_block.h"

namespace aeroloads {

namespace {

class Product final : public SignalBlock {
 public:
  Product(int width, const std::vector<int>& widths, const std::vector<std::string>& units,
          bool divide, const LibraryParameters& p)
      : SignalBlock("product",
                    {{"a", "the first factor", widths[0], units[0]},
                     {"b", divide ? "the divisor" : "the second factor", widths[1], units[1]}},
                    width, p),
        divide_(divide) {}

  void outputs(double, bool) override {
    std::span<double> y = out(0);
    if (divide_) {
      for (int i = 0; i < width(); ++i) y[i] = element(0, i) / element(1, i);
    } else {
      for (int i = 0; i < width(); ++i) y[i] = element(0, i) * element(1, i);
    }
  }

 private:
  bool divide_;
};

}  // namespace

std::unique_ptr<LibraryBlock> makeProduct(const LibraryParameters& p) {
  const int width = p.count("width", 1, kMaxSignalWidth);
  const std::vector<int> widths = signalInputWidths(p, "inputWidths", 2, width);
  const std::vector<std::string> units = p.units("inputUnits", 2);
  const std::string operation = p.text("operation");
  if (operation != "multiply" && operation != "divide") {
    p.fail("operation", "expected \"multiply\" or \"divide\", got \"" + operation + "\"");
  }
  return std::make_unique<Product>(width, widths, units, operation == "divide", p);
}

}  // namespace aeroloads
