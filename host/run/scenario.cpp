#include "scenario.h"

#include <algorithm>
#include <cmath>

#include "host_error.h"
#include "input_file.h"
#include "json_reader.h"
#include "number_text.h"

namespace aeroloads {

namespace {

/// Reads one scenario file; every check names the key path it failed at.
class Reader : JsonReader {
 public:
  explicit Reader(Scenario& scenario) : JsonReader(scenario.file), s_(scenario) {}

  std::string name(const std::string& key, const std::string& path) const {
    if (!isName(key)) {
      fail(path,
           "expected a name of letters, digits and underscores starting with a letter, at "
           "most " +
               std::to_string(kMaxNameLength) + " characters");
    }
    if (!names_.insert(key).second) fail(path, "the name \"" + key + "\" is already used");
    return key;
  }

  SourceSpec reference(const std::string& text, const std::string& path) const {
    return JsonReader::reference(text, path,
                                 "INSTANCE.PORT, INSTANCE.PORT.ELEMENT, INSTANCE.yN, "
                                 "INSTANCE.yN[K] or SIGNALS.COLUMN");
  }

  SourceSpec elementSource(const Json& value, const std::string& path) const {
    if (value.is_number()) {
      SourceSpec constant;
      constant.isConstant = true;
      constant.constant = number(value, path);
      return constant;
    }
    if (value.is_string()) return reference(value.get<std::string>(), path);
    fail(path, "expected a number or a reference string, got " + typeOf(value));
  }

  PortSourceSpec portSource(const Json& value, const std::string& path) const {
    PortSourceSpec port;
    port.path = path;
    if (value.is_null()) {
      port.form = PortSourceSpec::Form::Unconnected;
    } else if (value.is_array()) {
      port.form = PortSourceSpec::Form::Elements;
      for (size_t e = 0; e < value.size(); ++e) {
        port.elements.push_back(elementSource(value[e], path + "[" + std::to_string(e) + "]"));
      }
    } else if (value.is_object()) {
      onlyKeys(value, path, {"fill"});
      if (!value.contains("fill")) fail(path, "expected {\"fill\": NUMBER or REFERENCE}");
      port.form = PortSourceSpec::Form::Fill;
      port.fill = elementSource(value["fill"], join(path, "fill"));
    } else {
      port.form = PortSourceSpec::Form::Whole;
      port.whole = elementSource(value, path);
    }
    return port;
  }

  void read(const Json& root) {
    if (!root.is_object()) fail("(top level)", "expected an object");
    onlyKeys(
        root, "",
        {"description", "time", "solver", "signals", "instances", "log", "bodyLoads", "output"});
    if (root.contains("description")) s_.description = string(root["description"], "description");

    const Json& time = object(root, "", "time", true);
    onlyKeys(time, "time", {"start", "stop"});
    if (!time.contains("start")) fail("time.start", "missing (expected a number of seconds)");
    if (!time.contains("stop")) fail("time.stop", "missing (expected a number of seconds)");
    s_.start = number(time["start"], "time.start");
    s_.stop = number(time["stop"], "time.stop");
    if (!(s_.start < s_.stop)) fail("time.stop", "expected a time after time.start");

    readSolver(object(root, "", "solver", false));
    readSignals(object(root, "", "signals", false));
    readInstances(object(root, "", "instances", true));
    if (root.contains("log")) readLog(root["log"]);
    if (root.contains("bodyLoads")) readBodyLoads(root["bodyLoads"]);
    readOutput(object(root, "", "output", false));
  }

 private:
  /// Paths in a scenario are relative to the scenario file's directory.
  std::filesystem::path besideScenario(const std::string& text) const {
    const std::filesystem::path path(text);
    return path.is_relative() ? s_.file.parent_path() / path : path;
  }

  /// The keys that only a diagram with continuous states uses (the integrator's).
  void readIntegratorSettings(const Json& solver) {
    SolverSettings& out = s_.solver;
    for (const char* key : {"method", "relativeTolerance", "absoluteTolerance", "initialStep"}) {
      if (solver.contains(key)) out.integratorKeys.push_back(std::string("solver.") + key);
    }
    if (solver.contains("method")) {
      out.method = string(solver["method"], "solver.method");
      if (out.method != "dormandPrince" && out.method != "bdf") {
        fail("solver.method",
             "expected \"dormandPrince\" (explicit Runge-Kutta 5(4)) or "
             "\"bdf\" (implicit, for stiff diagrams), got \"" +
                 out.method.substr(0, kMaxNameLength) + "\"");
      }
    }
    const auto tolerance = [&](const char* key, double& value, double low, double high) {
      if (!solver.contains(key)) return;
      const std::string path = std::string("solver.") + key;
      value = number(solver[key], path);
      if (!(value >= low && value <= high)) {
        fail(path, "expected a number from " + formatDecimal(low) + " to " + formatDecimal(high));
      }
    };
    // Below 1e-15 the error test asks for less than the rounding of a double.
    tolerance("relativeTolerance", out.relativeTolerance, 1e-15, 0.1);
    tolerance("absoluteTolerance", out.absoluteTolerance, 1e-300, 1e6);
    if (solver.contains("initialStep")) {
      out.initialStep = number(solver["initialStep"], "solver.initialStep");
      if (!(out.initialStep >= 0.0)) {
        fail("solver.initialStep",
             "expected a number of seconds, 0 or more (0: the integrator chooses)");
      }
    }
  }

  void readSolver(const Json& solver) {
    onlyKeys(solver, "solver",
             {"maxStep", "zeroCrossingTolerance", "maxConsecutiveZeroCrossings", "hitTimes",
              "method", "relativeTolerance", "absoluteTolerance", "initialStep"});
    SolverSettings& out = s_.solver;
    readIntegratorSettings(solver);
    if (solver.contains("maxStep")) {
      out.maxStep = number(solver["maxStep"], "solver.maxStep");
      if (!(out.maxStep > 0.0)) fail("solver.maxStep", "expected a positive number of seconds");
    }
    if (solver.contains("zeroCrossingTolerance")) {
      out.zeroCrossingTolerance =
          number(solver["zeroCrossingTolerance"], "solver.zeroCrossingTolerance");
      if (!(out.zeroCrossingTolerance > 0.0) || out.zeroCrossingTolerance > out.maxStep) {
        fail("solver.zeroCrossingTolerance",
             "expected a positive number of seconds no larger than solver.maxStep");
      }
    }
    if (solver.contains("maxConsecutiveZeroCrossings")) {
      const Json& n = solver["maxConsecutiveZeroCrossings"];
      if (!n.is_number_integer() || n.get<long long>() < 1 || n.get<long long>() > 1000000) {
        fail("solver.maxConsecutiveZeroCrossings", "expected a whole number from 1 to 1000000");
      }
      out.maxConsecutiveZeroCrossings = n.get<int>();
    }
    if (solver.contains("hitTimes")) {
      const Json& hits = solver["hitTimes"];
      if (!hits.is_array()) fail("solver.hitTimes", "expected an array of times in seconds");
      if (hits.size() > kMaxHitTimes) {
        fail("solver.hitTimes", std::to_string(hits.size()) + " hit times, more than the " +
                                    std::to_string(kMaxHitTimes) + " a scenario may give");
      }
      for (size_t i = 0; i < hits.size(); ++i) {
        const std::string path = "solver.hitTimes[" + std::to_string(i) + "]";
        const double hit = number(hits[i], path);
        if (hit < s_.start || hit > s_.stop) {
          fail(path, formatDecimal(hit) + " s is outside the time span " + formatDecimal(s_.start) +
                         " to " + formatDecimal(s_.stop) + " s");
        }
        // The last step takes a sliver shorter than the tolerance along to the stop time, so a
        // hit time there could not be landed on.
        if (hit < s_.stop && s_.stop - hit < out.zeroCrossingTolerance) {
          fail(path, formatDecimal(hit) +
                         " s is closer to time.stop than "
                         "solver.zeroCrossingTolerance (" +
                         formatDecimal(out.zeroCrossingTolerance) + " s): no step can end there");
        }
        out.hitTimes.push_back(hit);
      }
      // In any order: the solver lands on each once.
      std::sort(out.hitTimes.begin(), out.hitTimes.end());
      out.hitTimes.erase(std::unique(out.hitTimes.begin(), out.hitTimes.end()), out.hitTimes.end());
    }
    if (out.initialStep > out.maxStep) {
      fail("solver.initialStep", formatDecimal(out.initialStep) +
                                     " s is longer than solver.maxStep (" +
                                     formatDecimal(out.maxStep) + " s)");
    }
    checkTimeCanAdvance();
  }

  /// Time is a double: near a large time, steps or tolerances below the spacing of doubles
  /// there would not move it, and the run would never end.
  void checkTimeCanAdvance() const {
    const SolverSettings& solver = s_.solver;
    const double largest = std::max(std::fabs(s_.start), std::fabs(s_.stop));
    const double spacing = std::nextafter(largest, HUGE_VAL) - largest;
    const std::string near = " is below the spacing of times near " + formatDecimal(largest) +
                             " s (" + formatDecimal(spacing) + " s)";
    if (!(solver.maxStep >= spacing)) {
      fail("solver.maxStep",
           formatDecimal(solver.maxStep) + " s" + near + ": time could not advance");
    }
    if (!(solver.zeroCrossingTolerance >= spacing)) {
      fail("solver.zeroCrossingTolerance", formatDecimal(solver.zeroCrossingTolerance) + " s" +
                                               near + ": no crossing can be located that finely");
    }
    const double steps = (s_.stop - s_.start) / solver.maxStep;
    if (!(steps <= kMaxMajorSteps)) {
      fail("solver.maxStep", formatDecimal(solver.maxStep) + " s over " +
                                 formatDecimal(s_.stop - s_.start) +
                                 " s makes more than 1e9 major steps");
    }
  }

  void readSignals(const Json& signals) {
    for (const auto& [key, value] : signals.items()) {
      SignalSetSpec set;
      set.path = "signals." + shortened(key);
      set.name = name(key, set.path);
      if (!value.is_object()) fail(set.path, "expected an object, got " + typeOf(value));
      onlyKeys(value, set.path, {"file", "data", "interpolation", "hold", "allowNaN", "units"});
      if (value.contains("data")) {
        if (value.contains("file")) {
          fail(set.path, "expected either \"file\" or \"data\", not both");
        }
        set.data = columns(value["data"], set.path + ".data");
      } else {
        if (!value.contains("file")) {
          fail(set.path + ".file", "missing (expected a CSV or MAT file, or \"data\")");
        }
        set.file = besideScenario(string(value["file"], set.path + ".file"));
      }
      if (value.contains("interpolation")) {
        const std::string how = string(value["interpolation"], set.path + ".interpolation");
        if (how == "linear") {
          set.interpolation = Interpolation::Linear;
        } else if (how == "hold") {
          set.interpolation = Interpolation::Hold;
        } else {
          fail(set.path + ".interpolation",
               "expected \"linear\" or \"hold\", got \"" + shortened(how) + "\"");
        }
      }
      if (value.contains("hold")) {
        const Json& hold = value["hold"];
        if (!hold.is_array()) fail(set.path + ".hold", "expected an array of column names");
        for (size_t i = 0; i < hold.size(); ++i) {
          set.hold.insert(string(hold[i], set.path + ".hold[" + std::to_string(i) + "]"));
        }
      }
      if (value.contains("allowNaN")) {
        const Json& allow = value["allowNaN"];
        if (!allow.is_array()) fail(set.path + ".allowNaN", "expected an array of column names");
        for (size_t i = 0; i < allow.size(); ++i) {
          set.allowNaN.insert(string(allow[i], set.path + ".allowNaN[" + std::to_string(i) + "]"));
        }
      }
      if (value.contains("units")) {
        const Json& units = value["units"];
        if (!units.is_object()) {
          fail(set.path + ".units", "expected an object of column names and units");
        }
        for (const auto& [column, unit] : units.items()) {
          if (column == "comment") continue;  // as in every object
          set.units[column] = string(unit, set.path + ".units." + shortened(column));
        }
      }
      s_.signals.push_back(std::move(set));
    }
  }

  /// {"time": [...], "NAME": [...], ...}: the columns of a signal file, "time" among them. A
  /// value is a number or, as in a signal file, "nan", "inf", "-inf" or "0x" and 16 hex digits.
  /// The signal table checks them as it checks a file's.
  SignalColumns columns(const Json& data, const std::string& path) const {
    if (!data.is_object()) fail(path, "expected an object of columns, got " + typeOf(data));
    if (data.size() < 2 || !data.contains("time")) {
      fail(path, "expected a column \"time\" and at least one signal column");
    }
    SignalColumns table;
    column(data["time"], join(path, "time"), "time", table);
    for (const auto& [key, values] : data.items()) {
      if (key != "time") column(values, join(path, shortened(key)), key, table);
    }
    return table;
  }

  /// One column of a signal set's data, appended to `table`.
  void column(const Json& column, const std::string& at, const std::string& key,
              SignalColumns& table) const {
    if (!column.is_array()) fail(at, "expected an array of numbers, got " + typeOf(column));
    std::vector<double> values;
    values.reserve(column.size());
    for (size_t i = 0; i < column.size(); ++i) {
      const Json& v = column[i];
      std::optional<double> x;
      if (v.is_number()) x = v.get<double>();
      if (v.is_string()) x = parseNumberString(v.get<std::string>());
      if (!x) fail(at + "[" + std::to_string(i) + "]", "expected a number, got " + typeOf(v));
      values.push_back(*x);
    }
    table.names.push_back(key);
    table.values.push_back(std::move(values));
  }

  void readInstances(const Json& instances) {
    if (instances.empty()) fail("instances", "expected at least one instance");
    for (const auto& [key, value] : instances.items()) {
      InstanceSpec instance;
      instance.path = "instances." + shortened(key);
      instance.name = name(key, instance.path);
      if (!value.is_object()) fail(instance.path, "expected an object, got " + typeOf(value));
      onlyKeys(value, instance.path, {"plugin", "library", "parameters", "inputs"});
      readBlock(value, instance);
      if (value.contains("inputs")) {
        const Json& inputs = value["inputs"];
        if (!inputs.is_array()) {
          fail(instance.path + ".inputs", "expected an array with one entry per input port");
        }
        for (size_t p = 0; p < inputs.size(); ++p) {
          instance.inputs.push_back(
              portSource(inputs[p], instance.path + ".inputs[" + std::to_string(p) + "]"));
        }
      }
      s_.instances.push_back(std::move(instance));
    }
  }

  /// "plugin": NAME or "library": NAME (with "parameters"), never both.
  void readBlock(const Json& value, InstanceSpec& instance) const {
    const std::string& path = instance.path;
    if (value.contains("plugin") && value.contains("library")) {
      fail(path, "expected either \"plugin\" or \"library\", not both");
    }
    if (value.contains("library")) {
      instance.library = string(value["library"], path + ".library");
      if (!isName(instance.library)) {
        fail(path + ".library", "\"" + shortened(instance.library) +
                                    "\" is not a block name (expected a library block such as "
                                    "gain; sfhost info --list lists them)");
      }
      if (value.contains("parameters")) {
        const Json& parameters = value["parameters"];
        if (!parameters.is_object()) {
          fail(path + ".parameters", "expected an object of parameters, got " + typeOf(parameters));
        }
        // The block reads them as it declares them, whatever their order in the file.
        instance.parameters = nlohmann::json::parse(parameters.dump());
      }
      return;
    }
    if (!value.contains("plugin")) {
      fail(path + ".plugin",
           "missing (expected a plug-in name such as qbar_sf, or \"library\": a library block "
           "such as gain)");
    }
    if (value.contains("parameters")) {
      fail(path + ".parameters",
           "only a library block (\"library\": NAME) takes parameters; a plug-in has none");
    }
    instance.plugin = string(value["plugin"], path + ".plugin");
    // A scenario names blocks; which files may supply them is the command line's to say
    // (--plugin-dir, AEROLOADS_PLUGIN_PATH), so a scenario file cannot load code from anywhere.
    if (!isName(instance.plugin)) {
      fail(path + ".plugin", "\"" + shortened(instance.plugin) +
                                 "\" is not a block name (expected a name such as "
                                 "qbar_sf, found on the plug-in path; for plug-ins in another "
                                 "directory give --plugin-dir DIR)");
    }
  }

  void readLog(const Json& log) {
    if (!log.is_array()) {
      fail("log", "expected an array of INSTANCE.PORT, INSTANCE.yN or SIGNALS.COLUMN");
    }
    s_.logAll = false;
    for (size_t i = 0; i < log.size(); ++i) {
      const std::string path = "log[" + std::to_string(i) + "]";
      const SourceSpec ref = reference(string(log[i], path), path);
      if (ref.element || !ref.elementName.empty()) {
        fail(path, "expected a whole port or column, without an element");
      }
      for (size_t j = 0; j < s_.log.size(); ++j) {
        if (s_.log[j].owner == ref.owner && s_.log[j].member == ref.member) {
          fail(path, "\"" + ref.text + "\" is logged already, by log[" + std::to_string(j) + "]");
        }
      }
      s_.log.push_back({ref.owner, ref.member, path});
    }
  }

  /// Entries "INSTANCE.PORT", or {"load": "INSTANCE.PORT", "shear": NAME, "bending": NAME}.
  void readBodyLoads(const Json& list) {
    const char* expected =
        "expected an array of INSTANCE.PORT (a per-station load in N) or {\"load\": "
        "INSTANCE.PORT, \"shear\": NAME, \"bending\": NAME}";
    if (!list.is_array()) fail("bodyLoads", expected);
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string path = "bodyLoads[" + std::to_string(i) + "]";
      BodyLoadSpec entry{{}, "shear", "bending", path, path, path};
      const Json& value = list[i];
      const Json* load = &value;
      if (value.is_object()) {
        onlyKeys(value, path, {"load", "shear", "bending"});
        entry.loadPath = path + ".load";
        if (!value.contains("load")) {
          fail(entry.loadPath, "missing (expected INSTANCE.PORT, a per-station load in N)");
        }
        load = &value["load"];
        if (value.contains("shear")) {
          entry.shearPath = path + ".shear";
          entry.shear = memberName(value["shear"], entry.shearPath);
        }
        if (value.contains("bending")) {
          entry.bendingPath = path + ".bending";
          entry.bending = memberName(value["bending"], entry.bendingPath);
        }
        if (entry.shear == entry.bending) {
          fail(entry.bendingPath, "\"" + entry.bending + "\" is the shear's name already");
        }
      } else if (!value.is_string()) {
        fail(path, std::string(expected) + ", got " + typeOf(value));
      }
      entry.load = reference(string(*load, entry.loadPath), entry.loadPath);
      if (entry.load.element || !entry.load.elementName.empty()) {
        fail(entry.loadPath, "expected a whole port, without an element");
      }
      s_.bodyLoads.push_back(std::move(entry));
    }
  }

  /// The name a signal takes beside an instance's ports (OWNER.NAME).
  std::string memberName(const Json& value, const std::string& path) const {
    const std::string given = string(value, path);
    if (!isName(given)) {
      fail(path, "\"" + shortened(given) +
                     "\" is not a name (expected letters, digits and underscores starting with "
                     "a letter, at most " +
                     std::to_string(kMaxNameLength) + " characters)");
    }
    return given;
  }

  void readOutput(const Json& output) {
    onlyKeys(output, "output", {"directory", "csv", "mat", "interval", "compression"});
    if (output.contains("directory")) {
      s_.output.directory = besideScenario(string(output["directory"], "output.directory"));
    }
    if (output.contains("csv")) s_.output.csv = boolean(output["csv"], "output.csv");
    if (output.contains("mat")) s_.output.mat = boolean(output["mat"], "output.mat");
    if (output.contains("interval")) {
      s_.output.interval = number(output["interval"], "output.interval");
      if (!(s_.output.interval > 0.0)) {
        fail("output.interval", "expected a positive number of seconds");
      }
      // A row costs each logged value's text: more rows than this is a mistake, not a plot.
      constexpr double kMostRows = 1e8;
      if ((s_.stop - s_.start) / s_.output.interval > kMostRows) {
        fail("output.interval", "gives more than 100000000 rows from " + formatDecimal(s_.start) +
                                    " to " + formatDecimal(s_.stop) +
                                    " s; expected a longer interval");
      }
    }
    if (output.contains("compression")) {
      const std::string c = string(output["compression"], "output.compression");
      if (c == "none") {
        s_.output.compression = MatCompression::None;
      } else if (c == "fast") {
        s_.output.compression = MatCompression::Fast;
      } else if (c == "small") {
        s_.output.compression = MatCompression::Small;
      } else {
        fail("output.compression", "expected \"none\", \"fast\" or \"small\", got \"" + c + "\"");
      }
    }
  }

  Scenario& s_;
  mutable std::set<std::string> names_;
};

}  // namespace

std::string scenarioError(const Scenario& scenario, const std::string& path,
                          const std::string& message) {
  return scenario.file.string() + ": " + (path.empty() ? "" : path + ": ") + message;
}

bool isName(std::string_view text) {
  if (text.empty() || text.size() > kMaxNameLength) return false;
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!letter(text[0])) return false;
  for (const char c : text) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
  }
  return true;
}

Scenario parseScenario(std::string_view text, const std::filesystem::path& file) {
  Scenario scenario;
  scenario.file = file;
  scenario.name = file.stem().string();
  Reader(scenario).read(parseDocument(text, file));
  return scenario;
}

Scenario readScenario(const std::filesystem::path& file) {
  return parseScenario(readInputFile(file, "scenario file", kMaxScenarioBytes), file);
}

}  // namespace aeroloads
