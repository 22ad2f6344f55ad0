// sum: y = s0 u0 + s1 u1 + ..., element by element, with the signs s given as "+" and "-"
// ("+-+"). The terms are added left to right: y[i] = ((±u0[i]) ± u1[i]) ± u2[i] ..., the first
// term negated where its sign is "-" (so that -0.0 and +0.0 of a single input come through as
// they are). An input of one element serves every element.
#include <memory>

#include "signal_block.h"

namespace aeroloads {

namespace {

class Sum final : public SignalBlock {
 public:
  Sum(const std::string& signs, int width, const std::vector<int>& widths, const std::string& unit,
      const LibraryParameters& p)
      : SignalBlock("sum", inputs(signs, widths, unit), width, p) {
    for (const char c : signs) negative_.push_back(c == '-');
  }

  void outputs(double, bool) override {
    std::span<double> y = out(0);
    const int terms = static_cast<int>(negative_.size());
    for (int i = 0; i < width(); ++i) {
      double total = negative_[0] ? -element(0, i) : element(0, i);
      for (int k = 1; k < terms; ++k) {
        total = negative_[k] ? total - element(k, i) : total + element(k, i);
      }
      y[i] = total;
    }
  }

 private:
  static std::vector<Input> inputs(const std::string& signs, const std::vector<int>& widths,
                                   const std::string& unit) {
    static const char* const kNames[] = {"u0",  "u1",  "u2",  "u3",  "u4",  "u5",  "u6",  "u7",
                                         "u8",  "u9",  "u10", "u11", "u12", "u13", "u14", "u15",
                                         "u16", "u17", "u18", "u19", "u20", "u21", "u22", "u23",
                                         "u24", "u25", "u26", "u27", "u28", "u29", "u30", "u31"};
    std::vector<Input> out;
    for (size_t k = 0; k < signs.size(); ++k) {
      out.push_back(
          {kNames[k], signs[k] == '-' ? "a term subtracted" : "a term added", widths[k], unit});
    }
    return out;
  }
  std::vector<bool> negative_;
};

}  // namespace

/// Inputs a sum takes at most: one name each in Sum::inputs.
constexpr size_t kMaxSumTerms = 32;

std::unique_ptr<LibraryBlock> makeSum(const LibraryParameters& p) {
  const std::string signs = p.text("signs");
  if (signs.empty() || signs.size() > kMaxSumTerms ||
      signs.find_first_not_of("+-") != std::string::npos) {
    p.fail("signs", "expected 1 to " + std::to_string(kMaxSumTerms) +
                        " signs, each \"+\" or \"-\" (\"+-\": u0 - u1), got \"" +
                        signs.substr(0, kMaxSumTerms + 1) + "\"");
  }
  const int width = p.count("width", 1, kMaxSignalWidth);
  const std::vector<int> widths = signalInputWidths(p, "inputWidths", signs.size(), width);
  return std::make_unique<Sum>(signs, width, widths, p.unit("unit"), p);
}

}  // namespace aeroloads
