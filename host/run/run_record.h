// The logged signals of a run, kept in memory for the MAT file: one time per major step and,
// per logged signal, its values at each of those times.
#pragma once

#include <vector>

#include "diagram.h"

namespace aeroloads {

class RunRecord {
 public:
  explicit RunRecord(const std::vector<LoggedSignal>& signals)
      : signals_(signals), values_(signals.size()) {}

  /// Takes the current values of every logged signal as the row of time t.
  void append(double t) {
    times_.push_back(t);
    for (size_t s = 0; s < signals_.size(); ++s) {
      values_[s].insert(values_[s].end(), signals_[s].values,
                        signals_[s].values + signals_[s].width);
    }
  }

  const std::vector<LoggedSignal>& signals() const { return signals_; }
  const std::vector<double>& times() const { return times_; }
  /// Row after row: width values per time.
  const std::vector<double>& values(size_t signal) const { return values_[signal]; }

 private:
  std::vector<LoggedSignal> signals_;
  std::vector<double> times_;
  std::vector<std::vector<double>> values_;
};

}  // namespace aeroloads
