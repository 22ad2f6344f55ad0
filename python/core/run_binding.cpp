// aeroloads._core.run: a scenario (a file, or JSON text built from a Python dictionary) run by
// runScenario, the logged rows kept in memory and handed back as arrays.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "bindings.h"
#include "host_error.h"
#include "run_record.h"
#include "run_scenario.h"
#include "scenario.h"

namespace py = pybind11;

namespace aeroloads::python {

namespace {

/// Every logged row, in memory.
class RecordSink : public RunSink {
 public:
  void begin(const std::vector<LoggedSignal>& signals) override { record.emplace(signals); }
  void row(double t) override { record->append(t); }
  std::optional<RunRecord> record;
};

Scenario scenarioFrom(const std::string& fileOrText, bool isText, const std::string& name) {
  if (!isText) return readScenario(fileOrText);
  nlohmann::ordered_json root;
  try {
    root = nlohmann::ordered_json::parse(fileOrText);
  } catch (const nlohmann::json::parse_error& e) {
    throw InputError(name + ": not valid JSON: " + e.what());
  }
  return readScenario(root, name);
}

py::array_t<double> matrix(const std::vector<double>& values, size_t rows, size_t width) {
  py::array_t<double> array(std::vector<py::ssize_t>{static_cast<py::ssize_t>(rows),
                                                     static_cast<py::ssize_t>(width)});
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

py::dict run(const std::string& fileOrText, bool isText, const std::string& name,
             const std::filesystem::path& output, const std::filesystem::path& pluginDir) {
  const Scenario scenario = scenarioFrom(fileOrText, isText, name);
  RecordSink sink;
  RunOptions options;
  options.pluginDir = pluginDir;
  options.outputDir = output;
  options.writeFiles = !output.empty();
  options.sink = &sink;
  RunResult result;
  {
    py::gil_scoped_release free;  // the run touches no Python object
    result = runScenario(scenario, options);
  }

  const RunRecord& record = *sink.record;
  const size_t rows = record.times().size();
  py::list signals;
  for (size_t s = 0; s < record.signals().size(); ++s) {
    const LoggedSignal& logged = record.signals()[s];
    py::dict signal;
    signal["owner"] = logged.owner;
    signal["member"] = logged.member;
    signal["plugin"] = logged.plugin.empty() ? py::object(py::none()) : py::str(logged.plugin);
    signal["width"] = logged.width;
    signal["rows"] = logged.rows;
    signal["values"] = matrix(record.values(s), rows, logged.width);
    signals.append(signal);
  }
  py::list events;
  for (const ZeroCrossingEvent& e : result.events) {
    events.append(py::make_tuple(e.time, e.instance, e.plugin, e.signal, e.direction));
  }
  py::dict out;
  out["name"] = scenario.name;
  out["description"] = scenario.description;
  out["start"] = scenario.start;
  out["stop"] = scenario.stop;
  out["time"] = matrix(record.times(), rows, 1).attr("reshape")(rows);
  out["signals"] = signals;
  out["events"] = events;
  out["major_steps"] = result.statistics.majorSteps;
  out["minor_evaluations"] = result.statistics.minorEvaluations;
  out["wall_seconds"] = result.wallSeconds;
  out["directory"] = result.directory.empty() ? py::object(py::none())
                                              : py::cast(result.directory);
  out["files"] = result.files;
  return out;
}

}  // namespace

void bindRun(py::module_& m) {
  m.def("run", &run, py::arg("scenario"), py::arg("is_text"), py::arg("name"),
        py::arg("output") = std::filesystem::path(),
        py::arg("plugin_dir") = std::filesystem::path());
}

}  // namespace aeroloads::python
