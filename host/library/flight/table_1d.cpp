// table1D: y = T(u) element by element, T a table of values over strictly increasing
// breakpoints read by linear interpolation (linear_table.h: every breakpoint gives its own value
// exactly). Beyond the ends the value is held ("outside": "hold") or the end interval extended
// ("outside": "extrapolate"); a NaN input gives NaN. One breakpoint makes a constant.
#include <memory>

#include "linear_table.h"
#include "signal_block.h"

namespace aeroloads {

namespace {

class Table1D final : public SignalBlock {
 public:
  Table1D(int width, flight::LinearTable table, const LibraryParameters& p)
      : SignalBlock("table1D", {{"u", "the value looked up", width, p.unit("inputUnit")}}, width,
                    p),
        table_(std::move(table)) {}

  void outputs(double, bool) override {
    std::span<double> y = out(0);
    for (int i = 0; i < width(); ++i) y[i] = table_(in(0, i));
  }

 private:
  flight::LinearTable table_;
};

}  // namespace

std::unique_ptr<LibraryBlock> makeTable1D(const LibraryParameters& p) {
  std::vector<double> breakpoints = flight::breakpointsOf(p, "breakpoints", 1);
  const int n = static_cast<int>(breakpoints.size());
  std::vector<double> values = flight::finiteNumbersOf(p, "values", n);
  const std::string outside = p.text("outside");
  if (outside != "hold" && outside != "extrapolate") {
    p.fail("outside", "expected \"hold\" or \"extrapolate\", got \"" + outside + "\"");
  }
  const int width = p.count("width", 1, kMaxSignalWidth);
  return std::make_unique<Table1D>(
      width, flight::LinearTable(std::move(breakpoints), std::move(values), outside != "hold"), p);
}

}  // namespace aeroloads
