/*
 * Settles each input's width before a signal block is built, refusing any that could not be
 * matched element by element to the output.
 */
#include "signal_block.h"

#include "host_error.h"

namespace aeroloads {

std::vector<int> signalInputWidths(const LibraryParameters& p, const std::string& key,
                                   size_t inputs, int width) {
  if (p.value(key).is_null()) return std::vector<int>(inputs, width);
  std::vector<int> widths = p.counts(key, inputs, 1, kMaxSignalWidth);
  for (size_t k = 0; k < inputs; ++k) {
    // With width 3, [1, 3] passes but [2, 3] throws at index 0: element() would read past that
    // input's end at i = 2.
    if (widths[k] != 1 && widths[k] != width) {
      throw InputError(p.pathOf(key) + "[" + std::to_string(k) + "]: expected 1 or " +
                       std::to_string(width) + " (the output's width), got " +
                       std::to_string(widths[k]));
    }
  }
  return widths;
}

}  // namespace aeroloads
