// The results reader on a directory made from any input: the bytes up to the first NUL are
// signals.json, the rest outputs.csv (no NUL: no outputs.csv). Read results or an InputError,
// nothing else; every value, unit and station count the results offer is then looked at, as the
// tools look at them, and must lie within what was read.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "fuzz_input.h"
#include "host_error.h"
#include "results_reader.h"

namespace {

void write(const std::filesystem::path& file, std::string_view text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace aeroloads;
  static const std::filesystem::path dir = [] {
    const auto d = std::filesystem::temp_directory_path() /
                   ("aeroloads-fuzz-results-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  const std::string_view in = fuzz::text(data, size);
  const size_t split = in.find('\0');
  write(dir / "signals.json", in.substr(0, split));
  if (split == std::string_view::npos) {
    std::filesystem::remove(dir / "outputs.csv");
  } else {
    write(dir / "outputs.csv", in.substr(split + 1));
  }
  try {
    const RunResults results = readRunResults(dir);
    if (results.times.size() * static_cast<size_t>(results.rowWidth) != results.rows.size()) {
      std::abort();
    }
    double sum = 0.0;  // every value read, so that a read out of bounds is seen
    for (const ResultSignal& s : results.signals) {
      for (int e = 0; e < s.width; ++e) {
        sum += static_cast<double>(s.unitOf(e).size());
        for (size_t row = 0; row < results.times.size(); ++row) {
          sum += results.value(row, s, e);
        }
      }
      if (s.stations) {
        if (s.stations->coordinates.size() != static_cast<size_t>(s.width)) std::abort();
        for (const double t : results.times) sum += s.stations->activeAt(t);
      }
    }
    if (std::isnan(sum) && sum == sum) std::abort();  // never true: keeps the sum
  } catch (const InputError&) {
  }
  return 0;
}
