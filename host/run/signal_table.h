// External signals: time series read from a CSV or MAT file, played back at any time by linear
// interpolation or by hold, per column.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "scenario.h"
#include "signal_store.h"

namespace aeroloads {

class SignalTable {
 public:
  /// Reads the set's file and checks that its time column increases and covers the scenario's
  /// time span. CSV: a header line "time,NAME,..." then one row of numbers per time ('#' lines
  /// are comments, but for one "# units: s, UNIT, ..." before the first row, a unit or an empty
  /// field per column), read a line at a time. MAT: a vector variable "time" and one vector of the
  /// same length per column. Every value of every column is checked; only the columns that the
  /// scenario's instances and log read keep their values (in a SignalStore: in memory up to its
  /// limit, beyond it in a temporary file), the others keep their names. Throws InputError naming
  /// the scenario key, the file and what was expected; HostError, naming the file, if the
  /// temporary file cannot be written.
  static SignalTable load(const SignalSetSpec& entry, const Scenario& scenario);

  const std::string& name() const { return data_->name; }
  /// Every column of the file, whether it keeps its values or not.
  const std::vector<std::string>& columns() const { return data_->columns; }
  /// Index of a column, -1 if there is none of that name.
  int column(const std::string& name) const;
  /// Column c's unit: the scenario's ("units") or else the file's units line; "" if neither.
  const std::string& unit(int c) const { return data_->units[c]; }
  /// Whether column c keeps its values (is read by the scenario the table was loaded for).
  bool keeps(int c) const { return data_->stored[c] != kNotStored; }

  /// Every column that keeps its values at time t, each by its own rule (the others NaN).
  /// Between two rows at equal times (a step) the later row holds from that time on.
  void valuesAt(double t, std::vector<double>& values);

  /// Plays the named columns back changed (in the set's order): a shifted column at t - shift,
  /// its first or last value beyond the file's times; a scaled one times the factor; an offset
  /// one plus the offset. Throws InputError naming `where` for a column the set lacks.
  void adjust(const std::vector<ColumnAdjustment>& adjustments, const std::string& where);

 private:
  /// What the file gave, shared by the copies of a table (the runs of a campaign).
  struct Data {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::string> units;  // per column, "" where none is given
    std::vector<bool> hold;
    std::vector<size_t> stored;  // per column, its column in the store; kNotStored if none
    std::vector<size_t> kept;    // the columns that keep their values
    size_t rows = 0;
    std::shared_ptr<const SignalStore> store;  // column 0: the times
  };
  static constexpr size_t kNotStored = static_cast<size_t>(-1);
  /// One column changed in playback.
  struct Adjusted {
    size_t column;
    double shift = 0.0;
    std::vector<ColumnAdjustment> operations;  // the scales and offsets, in order
    size_t cursor = 0;                         // last interval found for t - shift
  };
  /// Where t lies in the interval that starts at row i (times[i] <= t, or i = 0 before the first
  /// row): on its first row (at or before it, or past the last row), or a fraction of the way.
  /// The fraction is the same for every column: it is computed once per interval.
  struct Position {
    size_t row;
    bool onRow;
    double fraction;
  };
  Position position(size_t i, double t);
  /// Column c at a position, by its own rule.
  double valueAt(size_t c, const Position& p);
  double time(size_t i) { return read_(0, i); }

  std::shared_ptr<const Data> data_;
  SignalStore::Reader read_;
  size_t cursor_ = 0;  // last interval found: times[cursor_] <= t
  std::vector<Adjusted> adjusted_;
};

}  // namespace aeroloads
