// aeroloads._core.run: a scenario (a file, or JSON text built from a Python dictionary) run by
// runScenario, the logged rows kept in memory and handed back as arrays.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <optional>

#include "bindings.h"
#include "host_error.h"
#include "run_scenario.h"
#include "scenario.h"

namespace py = pybind11;

namespace aeroloads::python {

namespace {

/// What a logged signal is, kept past the run: a block's descriptions go with its plug-in.
struct SignalMeta {
  // The copy's `description` is cleared in begin(), so whatever is needed from it must be in the
  // optionals below; `values` and `width` stay in use for as long as rows arrive.
  LoggedSignal signal;
  // An empty optional means the signal did not supply that fact, and run() then leaves the key out
  // of the signal's dictionary instead of storing None.
  std::optional<std::string> name, unit, meaning;
  std::optional<std::vector<std::string>> elements;
  std::optional<std::vector<std::string>> elementUnits;  // where the elements differ in unit
  std::optional<std::vector<double>> stations;           // metres from the nose, per element
};

/// Every logged row, in memory: the time, the row kind and the values of each signal.
class MemorySink : public RunSink {
 public:
  // Must come before the first row: it fixes the order of the signals, and row() and values() rely
  // on `signals_` and `values_` sharing that index.
  void begin(const std::vector<LoggedSignal>& signals) override {
    for (const LoggedSignal& s : signals) {
      SignalMeta meta{s, {}, {}, {}, {}, {}, {}};
      if (!s.unit().empty()) meta.unit = s.unit();  // a port's, or an external column's
      if (s.hasElementUnits()) {
        meta.elementUnits.emplace();
        for (int e = 0; e < s.width; ++e) meta.elementUnits->push_back(s.unit(e));
      }
      if (const PortDescription* d = s.description) {
        meta.name = d->name;
        meta.meaning = d->meaning;
        // The description holds bare pointers without a length; the signal's width says how many
        // entries to copy.
        if (d->elementNames != nullptr) {
          meta.elements.emplace(d->elementNames, d->elementNames + s.width);
        }
        if (d->stationCoordinates != nullptr) {
          meta.stations.emplace(d->stationCoordinates, d->stationCoordinates + s.width);
        }
      }
      // The pointer would dangle once the plug-in is unloaded, and run() reads these copies after
      // the run has ended.
      meta.signal.description = nullptr;
      signals_.push_back(std::move(meta));
    }
    values_.assign(signals.size(), {});
  }
  // Reads each signal's current numbers through its `values` pointer and appends them, so after R
  // rows a signal of width W holds R * W numbers, row after row.
  void row(double t, RowKind kind) override {
    times_.push_back(t);
    kinds_.push_back(static_cast<int>(kind));
    for (size_t s = 0; s < signals_.size(); ++s) {
      const LoggedSignal& logged = signals_[s].signal;
      values_[s].insert(values_[s].end(), logged.values, logged.values + logged.width);
    }
  }

  const std::vector<SignalMeta>& signals() const { return signals_; }
  const std::vector<double>& times() const { return times_; }
  const std::vector<int>& kinds() const { return kinds_; }
  const std::vector<double>& values(size_t s) const { return values_[s]; }

 private:
  std::vector<SignalMeta> signals_;
  std::vector<double> times_;
  std::vector<int> kinds_;
  std::vector<std::vector<double>> values_;
};

// `name` is used only for JSON text; for a file it is ignored.
Scenario scenarioFrom(const std::string& fileOrText, bool isText, const std::string& name) {
  return isText ? parseScenario(fileOrText, name) : readScenario(fileOrText);
}

// Copies a flat vector into a new array of the given shape. The copy is not bounds-checked, so the
// product of the shape must equal values.size(): 6 values fit {3, 2}.
template <typename T>
py::array_t<T> array(const std::vector<T>& values, std::vector<py::ssize_t> shape) {
  py::array_t<T> out(shape);
  std::copy(values.begin(), values.end(), out.mutable_data());
  return out;
}

// Runs in two phases: the simulation fills the sink without the interpreter lock, then the lock is
// held again while the sink and the result are turned into Python objects. An exception from the
// run leaves before any dictionary is built.
py::dict run(const std::string& fileOrText, bool isText, const std::string& name,
             const std::filesystem::path& output, const std::filesystem::path& pluginDir) {
  const Scenario scenario = scenarioFrom(fileOrText, isText, name);
  MemorySink sink;
  RunOptions options;
  options.pluginDir = pluginDir;
  options.outputDir = output;
  // An empty output path means the results stay in memory only.
  options.writeFiles = !output.empty();
  options.sink = &sink;
  RunResult result;
  {
    // The inner scope ends the release, also when runScenario throws, so the lock is back before
    // the first py::list below is made.
    py::gil_scoped_release free;  // the run touches no Python object
    result = runScenario(scenario, options);
  }

  // One time is stored per logged row, so this count is the first dimension of every array below.
  const auto rows = static_cast<py::ssize_t>(sink.times().size());
  py::list signals;
  for (size_t s = 0; s < sink.signals().size(); ++s) {
    const SignalMeta& meta = sink.signals()[s];
    const LoggedSignal& logged = meta.signal;
    py::dict signal;
    signal["owner"] = logged.owner;
    signal["member"] = logged.member;
    // Both branches of the conditional need a common type, hence the explicit py::object around
    // None.
    signal["plugin"] = logged.plugin.empty() ? py::object(py::none()) : py::str(logged.plugin);
    signal["library"] = logged.library.empty() ? py::object(py::none()) : py::str(logged.library);
    signal["width"] = logged.width;
    signal["rows"] = logged.rows;
    if (meta.name) signal["name"] = *meta.name;
    if (meta.unit) signal["unit"] = *meta.unit;
    if (meta.meaning) signal["meaning"] = *meta.meaning;
    if (meta.elements) signal["elements"] = *meta.elements;
    if (meta.elementUnits) signal["element_units"] = *meta.elementUnits;
    if (meta.stations) signal["stations"] = *meta.stations;
    if (!logged.derivedFrom.empty()) {
      signal["derived"] = py::make_tuple(logged.derivedQuantity, logged.derivedFrom);
    }
    // Row r, element e comes from index r * width + e: with width 3, row 2, element 1 is number 7.
    // A scalar signal still gets two dimensions, {rows, 1}.
    signal["values"] = array(sink.values(s), {rows, logged.width});
    signals.append(signal);
  }
  py::list events;
  for (const ZeroCrossingEvent& e : result.events) {
    events.append(py::make_tuple(e.time, e.instance, e.plugin, e.signal, e.direction));
  }
  // From each time on, how many leading body stations the configuration has (the run's own
  // station layout, as signals.json gives it).
  py::list activeCounts;
  // Events with a count of zero or less are left out, so the list can be shorter than
  // `blockEvents`, or empty.
  for (const Diagram::EventTime& e : result.blockEvents) {
    if (e.activeStations > 0) activeCounts.append(py::make_tuple(e.time, e.activeStations));
  }
  py::dict out;
  out["name"] = scenario.name;
  out["description"] = scenario.description;
  out["start"] = scenario.start;
  out["stop"] = scenario.stop;
  out["time"] = array(sink.times(), {rows});
  out["row_kind"] = array(sink.kinds(), {rows});
  out["signals"] = signals;
  out["events"] = events;
  out["active_counts"] = activeCounts;
  out["major_steps"] = result.statistics.majorSteps;
  out["minor_evaluations"] = result.statistics.minorEvaluations;
  out["wall_seconds"] = result.wallSeconds;
  out["directory"] = result.directory.empty() ? py::object(py::none()) : py::cast(result.directory);
  out["files"] = result.files;
  return out;
}

}  // namespace

void bindRun(py::module_& m) {
  // Both paths default to empty; without `output` the call writes no files.
  m.def("run", &run, py::arg("scenario"), py::arg("is_text"), py::arg("name"),
        py::arg("output") = std::filesystem::path(),
        py::arg("plugin_dir") = std::filesystem::path());
}

}  // namespace aeroloads::python
