// External signals: time series read from a CSV or MAT file, played back at any time by linear
// interpolation or by hold, per column.
#pragma once

#include <string>
#include <vector>

#include "scenario.h"

namespace aeroloads {

class SignalTable {
 public:
  /// Reads the set's file and checks that its time column increases and covers the scenario's
  /// time span. CSV: a header line "time,NAME,..." then one row of numbers per time ('#' lines
  /// are comments). MAT: a vector variable "time" and one vector of the same length per column.
  /// Throws InputError naming the scenario key, the file and what was expected.
  static SignalTable load(const SignalSetSpec& entry, const Scenario& scenario);

  const std::string& name() const { return name_; }
  const std::vector<std::string>& columns() const { return columns_; }
  /// Index of a column, -1 if there is none of that name.
  int column(const std::string& name) const;

  /// Every column at time t, each by its own rule. Between two rows at equal times (a step) the
  /// later row holds from that time on.
  void valuesAt(double t, std::vector<double>& values);

  /// Plays the named columns back changed (in the set's order): a shifted column at t - shift,
  /// its first or last value beyond the file's times; a scaled one times the factor; an offset
  /// one plus the offset. Throws InputError naming `where` for a column the set lacks.
  void adjust(const std::vector<ColumnAdjustment>& adjustments, const std::string& where);

 private:
  /// One column changed in playback.
  struct Adjusted {
    size_t column;
    double shift = 0.0;
    std::vector<ColumnAdjustment> operations;  // the scales and offsets, in order
  };
  /// Column c at t from the interval that starts at row i (times_[i] <= t, or i = 0 before the
  /// first row).
  double interpolate(size_t c, size_t i, double t) const;

  std::string name_;
  std::vector<std::string> columns_;
  std::vector<bool> hold_;
  std::vector<double> times_;
  std::vector<std::vector<double>> values_;  // per column, one value per time
  size_t cursor_ = 0;                        // last interval found: times_[cursor_] <= t
  std::vector<Adjusted> adjusted_;
};

}  // namespace aeroloads
