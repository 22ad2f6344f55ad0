// Units that are true, in every result: a signal set's columns take theirs from the file's
// "# units:" line or the scenario's "units" map (a bad one refused with file, line or key), a
// port whose elements differ in unit gives each element its own (sfhost info, outputs.csv, the
// MAT file, signals.json and its reader), and a misspelt column gets the closest one.
#include <gtest/gtest.h>
#include <matio.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "diagram.h"
#include "result_files.h"
#include "results_reader.h"
#include "scenario.h"
#include "scenario_files.h"
#include "signals_json.h"

namespace aeroloads::testing {
namespace {

using Json = nlohmann::json;

// matio allocates its variables itself, so they go back through Mat_VarFree rather than delete.
// Freeing a struct or cell array frees its fields and cells too, so only the outermost variable
// may be owned by a MatVar.
struct MatVarDeleter {
  void operator()(matvar_t* v) const { Mat_VarFree(v); }
};
using MatVar = std::unique_ptr<matvar_t, MatVarDeleter>;

// Anything that is not a char array gives a marker text instead of a crash, so the mismatch shows
// in the caller's comparison. The length is the product of the dimensions, not the place of a
// terminator: a 1 x 5 array gives "kg/m3", and an empty char array gives "".
std::string textOf(const matvar_t* v) {
  if (v == nullptr || v->class_type != MAT_C_CHAR) return "(not text)";
  return std::string(static_cast<const char*>(v->data), v->dims[0] * v->dims[1]);
}

/// signals.units of a logged signal's MAT variable: its text, or each cell's text after "cell:".
std::string matUnits(const std::filesystem::path& file, const std::string& variable) {
  mat_t* mat = Mat_Open(file.c_str(), MAT_ACC_RDONLY);
  if (mat == nullptr) return "(no MAT file)";
  // Mat_VarRead loads the variable with its data into memory, which is why the file can be closed
  // before the fields are looked at.
  MatVar var(Mat_VarRead(mat, variable.c_str()));
  Mat_Close(mat);
  if (!var) return "(no variable " + variable + ")";
  // This pointer and the one to units point into var. They must not be freed on their own and are
  // good only as long as var lives.
  matvar_t* signals = Mat_VarGetStructFieldByName(var.get(), "signals", 0);
  matvar_t* units = Mat_VarGetStructFieldByName(signals, "units", 0);
  // Only a cell array is taken apart. A single text is returned as it is, and an absent field ends
  // as "(not text)".
  if (units == nullptr || units->class_type != MAT_C_CELL) return textOf(units);
  std::string cells = "cell:";
  // Each cell is added after a space, so cells "m" and "rad" give "cell: m rad". The prefix keeps
  // a cell array from comparing equal to a single text.
  for (size_t k = 0; k < units->dims[0] * units->dims[1]; ++k) {
    cells += " " + textOf(Mat_VarGetCell(units, static_cast<int>(k)));
  }
  return cells;
}

// Needs a run or a commit that has already written signals.json: parsing a file that could not be
// opened throws, which fails the test.
Json signalsJsonOf(const ScenarioFiles& files) {
  std::ifstream in(files.results() / "signals.json");
  return Json::parse(in);
}

// Finds an entry by its column name, so tests do not depend on the order of the signals. The
// result is a reference into the argument: a temporary passed here lasts only to the end of the
// caller's full expression.
const Json& signalOf(const Json& signals, const std::string& column) {
  for (const Json& s : signals["signals"]) {
    if (s["column"] == column) return s;
  }
  // Static, since a reference to it is returned. ADD_FAILURE is used because the ASSERT macros
  // only work in functions returning void; the test goes on with a null value.
  static const Json none;
  ADD_FAILURE() << "signals.json has no " << column;
  return none;
}

/// A qbar_sf fed from a signal set traj (rho, speed, mach), which logs all three columns.
std::string scenario(const std::string& signalSet, const std::string& log = "") {
  // signalSet and log are pasted in as raw JSON, so a caller passes a whole object and a whole
  // array. An empty log chooses the default list, whose order fixes the columns of outputs.csv
  // that tests pick by index. traj.mach is input 2, counted from 0.
  return R"({"time": {"start": 0, "stop": 2},
    "signals": {"traj": )" +
         signalSet + R"(},
    "instances": {"q": {"plugin": "qbar_sf",
                        "inputs": ["traj.rho", "traj.speed", "traj.mach", 0, 0, 0, 0, 0]}},
    "log": )" +
         (log.empty() ? R"(["q.dynamicPressure", "traj.rho", "traj.speed", "traj.mach"])" : log) +
         "}";
}

constexpr const char* kHeader = "time,rho,speed,mach\n";
constexpr const char* kRows = "0,1.2,100,0.3\n2,1.1,120,0.35\n";

TEST(SignalUnits, ComeFromTheFileOrTheScenarioIntoEveryResultFile) {
  const struct Case {
    const char* what;
    std::string csv;
    std::string units;  // the signal set's "units" member, "" for none
    const char *rho, *speed, *mach;
  } cases[] = {
      {"the file's units line under the header",
       std::string(kHeader) + "# units: s, kg/m3, m/s, 1\n" + kRows, "", "kg/m3", "m/s", "1"},
      {"the units line above the header, a column left without",
       std::string("#units:s,kg/m3,,1\n") + kHeader + kRows, "", "kg/m3", "", "1"},
      {"the scenario's map alone", std::string(kHeader) + kRows, R"({"speed": "m/s", "mach": "1"})",
       "", "m/s", "1"},
      {"the scenario's map over the file's line",
       std::string(kHeader) + "# units: s, kg/m3, km/h, 1\n" + kRows,
       R"({"speed": "m/s", "comment": "the file's km/h was wrong"})", "kg/m3", "m/s", "1"},
      {"other comments are no units line",
       std::string("# Units: s, m\n# unitsless\n") + kHeader + kRows, "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScenarioFiles files;
    files.write("traj.csv", c.csv);
    // The object is left open after the file name so that the "units" member can be added before
    // the closing brace. Without units the member is left out altogether, which is not the same as
    // an empty map.
    files.write("s.json", scenario(R"({"file": "traj.csv")" +
                                   (c.units.empty() ? "" : R"(, "units": )" + c.units) + "}"));
    const ProcessResult r = files.run("s.json");
    // ASSERT leaves the whole test, not only this case: without a finished run there are no result
    // files to read below.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto header = files.readCsv("outputs.csv").header;
    // Builds the expected column title. A unit goes in brackets, as in "traj.rho [kg/m3]", and a
    // column without one is the bare name, with no empty brackets.
    const auto cell = [](const char* column, const char* unit) {
      return std::string(column) + (*unit != '\0' ? std::string(" [") + unit + "]" : "");
    };
    // The header is compared whole, so an extra, lost or moved column fails as well as a wrong
    // unit. "time [s]" and "row" stand around the four logged signals.
    EXPECT_EQ(header, (std::vector<std::string>{
                          "time [s]", "q.dynamicPressure [Pa]", cell("traj.rho", c.rho),
                          cell("traj.speed", c.speed), cell("traj.mach", c.mach), "row"}));
    const Json signals = signalsJsonOf(files);
    EXPECT_EQ(signalOf(signals, "traj.rho")["unit"], c.rho);
    EXPECT_EQ(signalOf(signals, "traj.speed")["unit"], c.speed);
    EXPECT_EQ(signalOf(signals, "traj.mach")["unit"], c.mach);
    // Asked with contains because operator[] on a const Json is undefined for an absent key. The
    // "units" list is left out for a signal with a single unit.
    EXPECT_FALSE(signalOf(signals, "traj.mach").contains("units"));
    const auto mat = files.results() / "outputs.mat";
    // MAT variable names have an underscore where the column has a dot. A column without a unit
    // must still have a char array here, an empty one, or matUnits would give "(not text)" instead
    // of "".
    EXPECT_EQ(matUnits(mat, "traj_rho"), c.rho);
    EXPECT_EQ(matUnits(mat, "traj_speed"), c.speed);
    EXPECT_EQ(matUnits(mat, "q_dynamicPressure"), "Pa");
  }
}

// A MAT signal file has no comment line: its units come from the scenario.
TEST(SignalUnits, OfAMatSignalFileComeFromTheScenario) {
  ScenarioFiles files;
  {
    mat_t* mat = Mat_CreateVer(files.path("traj.mat").c_str(), nullptr, MAT_FT_MAT5);
    ASSERT_NE(mat, nullptr);
    double time[] = {0, 2}, rho[] = {1.2, 1.1}, speed[] = {100, 120}, mach[] = {0.3, 0.35};
    // Each signal is a 2 x 1 column, one row per time.
    size_t dims[2] = {2, 1};
    // Only the first pair spells out its type, and the others are converted to it. The arrays
    // decay to pointers, so their length comes from dims alone.
    for (auto [name, data] :
         {std::pair{"time", time}, {"rho", rho}, {"speed", speed}, {"mach", mach}}) {
      // With the last argument 0 matio copies the data, so freeing the variable does not touch the
      // arrays on the stack.
      MatVar v(Mat_VarCreate(name, MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims, data, 0));
      Mat_VarWrite(mat, v.get(), MAT_COMPRESSION_NONE);
    }
    // Closed before the run, so that the file is complete when the host process opens it.
    Mat_Close(mat);
  }
  // The map may name the time column as long as it says seconds. speed and mach are not named and
  // stay without a unit.
  files.write("s.json",
              scenario(R"({"file": "traj.mat", "units": {"rho": "kg/m3", "time": "s"}})"));
  const ProcessResult r = files.run("s.json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Column 0 is the time and 1 is q.dynamicPressure, so the default log puts traj.rho at 2 and
  // traj.speed at 3.
  EXPECT_EQ(files.readCsv("outputs.csv").header[2], "traj.rho [kg/m3]");
  EXPECT_EQ(files.readCsv("outputs.csv").header[3], "traj.speed");
  EXPECT_EQ(signalOf(signalsJsonOf(files), "traj.rho")["unit"], "kg/m3");
}

// Mistakes in the file are reported under signals.traj.file with the line, and mistakes in the map
// under signals.traj.units or the column's key below it. FILE in a message stands for the path of
// the CSV file, which is known only once the case has written it.
TEST(SignalUnits, ABadUnitOrUnitsLineIsRefusedWithFileAndLineOrKey) {
  const struct Case {
    const char* what;
    std::string csv;
    std::string units;
    std::string message;  // after the scenario file's path and ": "
  } cases[] = {
      {"fewer units than columns", std::string(kHeader) + "# units: s, kg/m3, m/s\n" + kRows, "",
       "signals.traj.file: FILE line 2: the units line gives 3 units, the header has 4 columns"},
      {"more units than columns, above the header",
       std::string("# units: s, kg/m3, m/s, 1, 1\n") + kHeader + kRows, "",
       "signals.traj.file: FILE line 1: the units line gives 5 units, the header has 4 columns"},
      {"a second units line", std::string(kHeader) + "# units: s,,,\n# units: s,,,\n" + kRows, "",
       "signals.traj.file: FILE line 3: a second units line (the first is line 2)"},
      {"a units line among the rows", std::string(kHeader) + "0,1.2,100,0.3\n# units: s,,,\n", "",
       "signals.traj.file: FILE line 3: a units line after the first row of numbers"},
      {"a bracket in a unit", std::string(kHeader) + "# units: s, kg/m3, m[s], 1\n" + kRows, "",
       "signals.traj.file: FILE line 2, column 3 (speed): \"m[s]\" is not a unit"},
      {"the time in another unit", std::string(kHeader) + "# units: ms, kg/m3, m/s, 1\n" + kRows,
       "",
       "signals.traj.file: FILE line 2, column 1 (time): the time is in seconds: its unit is "
       "\"s\", not \"ms\""},
      {"a unit far too long",
       std::string(kHeader) + "# units: s, " + std::string(33, 'm') + ", m/s, 1\n" + kRows, "",
       "signals.traj.file: FILE line 2, column 2 (rho): a unit of 33 characters (at most 32)"},
      {"the map names no column", std::string(kHeader) + kRows, R"({"rhoo": "kg/m3"})",
       "signals.traj.units: FILE has no column \"rhoo\"; did you mean \"rho\"? (its columns: "
       "rho, speed, mach)"},
      {"a unit of another encoding than ASCII",
       std::string(kHeader) + "# units: s, kg/m3, m/s, \xb0\n" + kRows, "",
       "signals.traj.file: FILE line 2, column 4 (mach): \"\xb0\" is not a unit (printable ASCII"},
      {"the map's unit has a comma", std::string(kHeader) + kRows, R"({"rho": "kg,m3"})",
       "signals.traj.units.rho: \"kg,m3\" is not a unit"},
      {"the map's unit is empty", std::string(kHeader) + kRows, R"({"rho": ""})",
       "signals.traj.units.rho: an empty unit"},
      {"the map's unit is a number", std::string(kHeader) + kRows, R"({"rho": 1.2})",
       "signals.traj.units.rho: expected a string, got number"},
      {"the map is a list", std::string(kHeader) + kRows, R"(["kg/m3"])",
       "signals.traj.units: expected an object of column names and units"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScenarioFiles files;
    const auto csv = files.write("traj.csv", c.csv);
    const auto json =
        files.write("s.json", scenario(R"({"file": "traj.csv")" +
                                       (c.units.empty() ? "" : R"(, "units": )" + c.units) + "}"));
    const ProcessResult r = files.run("s.json");
    // Exit code 2 is a scenario refused before it runs. EXPECT lets the message be checked too
    // when the code is wrong.
    EXPECT_EQ(r.exitCode, 2) << r.err;
    std::string expected = json.string() + ": " + c.message;
    // Replaces the one FILE a message may hold. Messages about a single key of the map name no
    // file and stay as they are.
    if (const size_t at = expected.find("FILE"); at != std::string::npos) {
      expected.replace(at, 4, csv.string());
    }
    // The text is searched for, not compared whole, so a case may stop in the middle of the
    // message, as the non-ASCII one does after "(printable ASCII".
    EXPECT_NE(r.err.find(expected), std::string::npos) << "expected: " << expected << "\n" << r.err;
    EXPECT_FALSE(std::filesystem::exists(files.results())) << "refused before any result";
  }
}

// Covers the places where a scenario names columns: the log, hold and allowNaN, and below them a
// block's input. A swapped or missing letter gets a suggestion, and so does "Rho", since names are
// matched by case. "altitude" is near no column and gets only the list.
TEST(SignalColumns, AMisspeltColumnGetsTheClosestAndTheSetsColumns) {
  const std::string columns = " (its columns: rho, speed, mach)";
  const struct Case {
    const char* what;
    std::string signalSet;
    std::string log;
    std::string message;
  } cases[] = {
      {"an input", R"({"file": "traj.csv"})", R"(["q.dynamicPressure", "traj.mahc"])",
       "log[1]: \"traj.mahc\": signal set traj has no column \"mahc\"; did you mean \"mach\"?" +
           columns},
      {"a column far from every other", R"({"file": "traj.csv"})", R"(["traj.altitude"])",
       "log[0]: \"traj.altitude\": signal set traj has no column \"altitude\"" + columns},
      {"hold", R"({"file": "traj.csv", "hold": ["sped"]})", "",
       "signals.traj.hold: FILE has no column \"sped\"; did you mean \"speed\"?" + columns},
      {"allowNaN", R"({"file": "traj.csv", "allowNaN": ["Rho"]})", "",
       "signals.traj.allowNaN: FILE has no column \"Rho\"; did you mean \"rho\"?" + columns},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScenarioFiles files;
    const auto csv = files.write("traj.csv", std::string(kHeader) + kRows);
    // The hold and allowNaN cases pass no log, so the default one is used. It names only real
    // columns, which leaves one mistake in the scenario.
    const auto json = files.write("s.json", scenario(c.signalSet, c.log));
    const ProcessResult r = files.run("s.json");
    EXPECT_EQ(r.exitCode, 2) << r.err;
    std::string expected = json.string() + ": " + c.message;
    if (const size_t at = expected.find("FILE"); at != std::string::npos) {
      expected.replace(at, 4, csv.string());
    }
    EXPECT_NE(r.err.find(expected), std::string::npos) << "expected: " << expected << "\n" << r.err;
  }
  // An input wired from a misspelt column is refused at its own key.
  ScenarioFiles files;
  files.write("traj.csv", std::string(kHeader) + kRows);
  std::string wired = scenario(R"({"file": "traj.csv"})", R"(["traj.rho"])");
  // 11 is the length of "traj.mach" with its two quotes. The log given above holds only traj.rho,
  // so the text found is the block's input 2.
  wired.replace(wired.find("\"traj.mach\""), 11, "\"traj.mahc\"");
  files.write("s.json", wired);
  const ProcessResult r = files.run("s.json");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("instances.q.inputs[2]: \"traj.mahc\": signal set traj has no column "
                       "\"mahc\"; did you mean \"mach\"?" +
                       columns),
            std::string::npos)
      << r.err;
}

// The engine block's deflection pairs: the first element a length, the second an angle.
TEST(PortUnits, SfhostInfoGivesEachElementOfAMixedPortItsUnit) {
  const ProcessResult text = runSfhost({"info", "gimbal_sf"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // The spaces are part of the expected text, so a change to the layout of sfhost info fails here
  // too.
  for (const char* line :
       {"  7  deflectionXY  m, rad  vector 2", "      elements: 0 p0 [m], 1 p1 [rad]\n",
        "  8  deflectionXZ  m, rad  vector 2", "      elements: 0 q0 [m], 1 q1 [rad]\n"}) {
    EXPECT_NE(text.out.find(line), std::string::npos) << line << " in\n" << text.out;
  }
  const ProcessResult json = runSfhost({"info", "--json", "gimbal_sf"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const Json info = Json::parse(json.out);
  // Ports count from 0, and only inputs 7 and 8 are mixed. They keep the joined text in "unit" and
  // give the list in "units".
  for (int p = 0; p < 9; ++p) {
    SCOPED_TRACE("input " + std::to_string(p));
    const Json& port = info["inputs"][p];
    if (p >= 7) {
      EXPECT_EQ(port["unit"], "m, rad");
      EXPECT_EQ(port["units"], Json::array({"m", "rad"}));
    } else {
      // Here the key has to be present with the value null, unlike in signals.json, where it is
      // left out: operator[] on a const Json needs the key to exist.
      EXPECT_TRUE(port["units"].is_null());
    }
  }
  for (const Json& port : info["outputs"]) EXPECT_TRUE(port["units"].is_null());
}

// What the ports carry, as their declarations now say.
TEST(PortUnits, DeclarationsSayWhatThePortsCarry) {
  // A port is looked up by its index and its name is checked with the unit, so ports that changed
  // places fail even where their units are equal.
  const struct Case {
    const char* block;
    int output;
    const char* name;
    const char* unit;
  } cases[] = {
      {"airload_sf", 0, "sectionNormalForce1", "1"},
      {"airload_sf", 1, "sectionNormalForce2", "1"},
      {"airload_sf", 2, "centreOfPressureOffset1", "1"},
      {"airload_sf", 3, "centreOfPressureOffset2", "1"},
      {"airload_sf", 4, "axialForceArea", "m2"},
      {"airload_sf", 5, "rollDampingArea", "m4"},
      {"finmix_sf", 0, "pair13ScaledDeflection", "Pa rad"},
      {"finmix_sf", 1, "pair13ScaledDeflectionMoment", "Pa rad m"},
      {"finmix_sf", 2, "pair24ScaledDeflection", "Pa rad"},
      {"finmix_sf", 3, "pair24ScaledDeflectionMoment", "Pa rad m"},
      {"finmix_sf", 4, "differentialScaledDeflectionMoment", "Pa rad m"},
  };
  // Keeps the parsed info of each block, so sfhost is started once per block and not once per
  // output.
  std::map<std::string, Json> infos;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.block) + " output " + std::to_string(c.output));
    if (infos.count(c.block) == 0) {
      const ProcessResult r = runSfhost({"info", "--json", c.block});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      infos[c.block] = Json::parse(r.out);
    }
    const Json& port = infos[c.block]["outputs"][c.output];
    EXPECT_EQ(port["name"], c.name);
    EXPECT_EQ(port["unit"], c.unit);
  }
}

// No plug-in's output differs in unit from element to element, so the result writers are given
// such a signal directly: a two-element pair, a length then an angle.
TEST(ElementUnits, EveryResultFileGivesEachElementItsOwnUnit) {
  // PortDescription takes plain pointers to these arrays, so they must last as long as the
  // descriptions do.
  static const char* const kNames[] = {"p0", "p1"};
  static const char* const kUnits[] = {"m", "rad"};
  const PortDescription pair = {"pair",  "m, rad", "a length, then an angle", kNames, nullptr,
                                nullptr, kUnits};
  const PortDescription plain = {"speed", "m/s", "a speed", nullptr, nullptr, nullptr, nullptr};
  // Elements 0 and 1 belong to the pair and element 2 to the speed. The logged signals point at
  // these values and at the two descriptions, so all of them must outlive logged.
  double values[3] = {0.25, 0.125, 42.0};
  const std::vector<LoggedSignal> logged = {
      {"e", "y0", "test_sf", 2, 2, values, 0, &pair, "", "", "", ""},
      {"e", "y1", "test_sf", 1, 1, values + 2, 1, &plain, "", "", "", ""},
  };
  // An element takes its own unit where the port has a list, and the port's unit otherwise.
  EXPECT_EQ(columnHeader(logged[0], 0), "e.pair.p0 [m]");
  EXPECT_EQ(columnHeader(logged[0], 1), "e.pair.p1 [rad]");
  EXPECT_EQ(columnHeader(logged[1], 0), "e.speed [m/s]");

  ScenarioFiles files;
  // No host run makes the results directory in this test.
  std::filesystem::create_directories(files.results());
  Scenario scenario;
  scenario.name = "pair";
  scenario.start = 0.0;
  scenario.stop = 1.0;
  {
    // The inner block ends the writer's life before its files are read back.
    ResultFiles results(files.results(), logged, OutputSettings{}, 2);
    // The rows are given only a time and a kind. The values come through the pointers in logged,
    // so both rows hold the same numbers.
    results.appendRow(0.0, RowKind::Major);
    results.appendRow(1.0, RowKind::Major);
    // signals.json is handed over as finished text built from the same logged list, so it
    // describes the columns that were written.
    results.commit({}, "pair", {{"signals.json", signalsJson(scenario, logged, {})}}, [] {});
  }
  EXPECT_EQ(files.readCsv("outputs.csv").header,
            (std::vector<std::string>{"time [s]", "e.pair.p0 [m]", "e.pair.p1 [rad]",
                                      "e.speed [m/s]", "row"}));
  EXPECT_EQ(matUnits(files.results() / "outputs.mat", "e_pair"), "cell: m rad");
  EXPECT_EQ(matUnits(files.results() / "outputs.mat", "e_speed"), "m/s");
  const Json signals = signalsJsonOf(files);
  EXPECT_EQ(signalOf(signals, "e.pair")["unit"], "m, rad");
  EXPECT_EQ(signalOf(signals, "e.pair")["units"], Json::array({"m", "rad"}));
  EXPECT_FALSE(signalOf(signals, "e.speed").contains("units"));

  const RunResults read = readRunResults(files.results());
  ASSERT_EQ(read.signals.size(), 2u);
  // The reader has to rebuild the unit per element: from the list for the pair, and from the
  // single unit for the speed.
  EXPECT_EQ(read.signals[0].unitOf(0), "m");
  EXPECT_EQ(read.signals[0].unitOf(1), "rad");
  EXPECT_EQ(read.signals[1].unitOf(0), "m/s");
  // Indices are 1 throughout, the second row and the second element, hence 0.125.
  EXPECT_EQ(read.value(1, read.signals[0], 1), 0.125);
}

}  // namespace
}  // namespace aeroloads::testing
