// A run's results directory read back: the description of every logged signal (signals.json)
// and the logged values (outputs.csv), so that tools derive what they show from the results
// instead of knowing instance names, units or times.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "complete_marker.h"

namespace aeroloads {

/// The body stations a per-station signal is given at.
struct StationLayout {
  std::vector<double> coordinates;  // metres from the nose, one per element
  /// From each time on (s), how many leading stations the active configuration has.
  struct ActiveCount {
    double from;
    int count;
  };
  std::vector<ActiveCount> activeCounts;

  /// The stations active at time t: the count of the last entry whose time is at or before t
  /// (a configuration takes over at the first evaluation that reaches its time); every station
  /// before the first entry.
  int activeAt(double t) const;
};

/// One logged signal as signals.json describes it.
struct ResultSignal {
  std::string column;  // "OWNER.NAME": how the CSV header and the MAT file know it
  std::string owner;
  std::string name;
  std::string unit;                // for elements that differ in unit, theirs separated by ", "
  std::vector<std::string> units;  // one per element where the elements differ in unit, else empty
  std::string meaning;
  int width = 1;
  std::vector<std::string> elements;      // names of the elements; empty where they have none
  std::optional<StationLayout> stations;  // for per-station signals
  /// For a shear or bending logged by the run: the load it was worked out from and "shear" or
  /// "bending"; empty for a port or a column.
  std::string derivedFrom;
  std::string derivedQuantity;
  int firstColumn = 0;  // its first element's column in outputs.csv

  /// Element e's unit: its own where the elements differ in unit, else the signal's.
  const std::string& unitOf(int e) const { return units.empty() ? unit : units[e]; }
};

struct ResultEvent {
  double time;
  std::string instance;
  std::string what;
};

struct RunResults {
  std::filesystem::path directory;
  std::string scenario;
  std::string description;
  double start = 0.0;
  double stop = 0.0;
  std::vector<ResultSignal> signals;
  std::vector<ResultEvent> events;
  std::vector<double> times;  // one per row of outputs.csv
  int rowWidth = 0;           // columns of outputs.csv, time included
  std::vector<double> rows;   // every row of outputs.csv, row after row

  /// Element `element` of `signal` in row `row`.
  double value(size_t row, const ResultSignal& signal, int element) const {
    return rows[row * rowWidth + signal.firstColumn + element];
  }
};

/// The longest line of outputs.csv read (bytes, end of line excluded): 16 MiB, some 600 000
/// columns, far beyond any run's row; a longer line is refused when the reader reaches the limit.
inline constexpr size_t kMaxResultLineBytes = size_t{16} << 20;

/// Reads signals.json and outputs.csv of a results directory. Throws InputError naming the file
/// (and the line or key) for a missing file or one that does not hold what it should, and the
/// directory where it holds no complete marker but a .partial file.
RunResults readRunResults(const std::filesystem::path& directory);

}  // namespace aeroloads
