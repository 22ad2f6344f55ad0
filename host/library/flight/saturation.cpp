// saturation: y = min(max(u, lower), upper) element by element: u itself between the limits,
// the limit it passes beyond them. The limits are one number for every element or one per
// element, lower <= upper; a NaN input gives NaN (no limit can be said to hold for it), and
// -0.0 within the limits comes through as it is.
#include <cmath>
#include <limits>
#include <memory>

#include "host_error.h"
#include "linear_table.h"
#include "number_text.h"
#include "signal_block.h"

namespace aeroloads {

namespace {

class Saturation final : public SignalBlock {
 public:
  Saturation(int width, std::vector<double> lower, std::vector<double> upper,
             const LibraryParameters& p)
      : SignalBlock("saturation", {{"u", "the signal limited", width, p.unit("unit")}}, width, p),
        lower_(std::move(lower)),
        upper_(std::move(upper)) {}

  void outputs(double, bool) override {
    std::span<double> y = out(0);
    for (int i = 0; i < width(); ++i) {
      const double u = in(0, i);
      if (std::isnan(u)) {
        y[i] = std::numeric_limits<double>::quiet_NaN();
      } else if (u < lower_[i]) {
        y[i] = lower_[i];
      } else if (u > upper_[i]) {
        y[i] = upper_[i];
      } else {
        y[i] = u;
      }
    }
  }

 private:
  std::vector<double> lower_;
  std::vector<double> upper_;
};

}  // namespace

std::unique_ptr<LibraryBlock> makeSaturation(const LibraryParameters& p) {
  const int width = p.count("width", 1, kMaxSignalWidth);
  std::vector<double> lower = flight::finiteNumbersOf(p, "lower", width);
  std::vector<double> upper = flight::finiteNumbersOf(p, "upper", width);
  for (int i = 0; i < width; ++i) {
    if (!(lower[i] <= upper[i])) {
      p.fail("upper", "expected each upper limit at or above its lower limit, got " +
                          formatDecimal(upper[i]) + " below " + formatDecimal(lower[i]) +
                          (width > 1 ? " at element " + std::to_string(i) : ""));
    }
  }
  return std::make_unique<Saturation>(width, std::move(lower), std::move(upper), p);
}

}  // namespace aeroloads
