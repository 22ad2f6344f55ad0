// Every library block a scenario can name: one entry each, {name, summary, parameters, factory}.
// A block's source defines its factory (std::unique_ptr<LibraryBlock> makeNAME(const
// LibraryParameters&)); the entry here declares what `sfhost info` shows and what the scenario
// may give. Parameters' defaults are JSON text; "" for one that must be given.
#include <algorithm>

#include "host_error.h"
#include "library_block.h"
#include "library_parameters.h"
#include "mass_scale.h"
#include "name_suggestion.h"

namespace aeroloads {

// The factories are declared in aeroloads itself, above the unnamed namespace: declared inside it,
// they would be separate functions local to this source and would not link to the blocks'
// definitions. A new block needs its declaration here and an entry in the table below.
std::unique_ptr<LibraryBlock> makeGain(const LibraryParameters&);
std::unique_ptr<LibraryBlock> makeProduct(const LibraryParameters&);
std::unique_ptr<LibraryBlock> makeSum(const LibraryParameters&);
std::unique_ptr<LibraryBlock> makeIntegrator(const LibraryParameters&);
std::unique_ptr<LibraryBlock> makeRigidBody(const LibraryParameters&);
std::unique_ptr<LibraryBlock> makeBodyStations(const LibraryParameters&);
std::unique_ptr<LibraryBlock> makeInertiaRelief(const LibraryParameters&);
std::unique_ptr<LibraryBlock> makeAtmosphere(const LibraryParameters&);
std::unique_ptr<LibraryBlock> makeWind(const LibraryParameters&);
std::unique_ptr<LibraryBlock> makeMassProperties(const LibraryParameters&);
std::unique_ptr<LibraryBlock> makeTable1D(const LibraryParameters&);
std::unique_ptr<LibraryBlock> makeSaturation(const LibraryParameters&);
std::unique_ptr<LibraryBlock> makeAutopilot(const LibraryParameters&);

namespace {

// Pairs what a block declares with the function that builds it, so the keys accepted and the keys
// the factory reads are kept together. A factory that reads a key missing from its info fails at
// run time, in LibraryParameters::value().
struct LibraryEntry {
  LibraryBlockInfo info;
  LibraryBlockFactory make;
};

/// The output's name, unit and meaning, which every general signal block takes.
std::vector<LibraryParameter> withOutput(std::vector<LibraryParameter> parameters,
                                         const char* meaning,
                                         const char* unit = "unit of the output y") {
  // Appended after the block's own parameters, so these three are listed last. The inner quotes
  // matter: "\"1\"" parses to the string "1", which unit() accepts, whereas "1" would parse to a
  // number and be refused as not a string.
  parameters.push_back({"unit", "", unit, "\"1\""});
  parameters.push_back({"name", "", "name of the output port", "\"y\""});
  // The meaning passed in becomes the default as it is, so callers must hand over JSON text with
  // its own quotes; a bare sentence would fail to parse once a scenario leaves the parameter out.
  parameters.push_back({"meaning", "", "meaning of the output port", meaning});
  return parameters;
}

const char* const kWidth = "elements of the output (a body-station vector: 79)";
// The null default is a real JSON value and not the empty text that marks a required parameter, so
// construction succeeds and the block's factory sees null for the key.
const char* const kInputWidths =
    "elements of each input, 1 or width (one element serves every element); null: width each";

// The table is built on the first call and then lives until the program ends, which
// LibraryParameters relies on, since it holds a reference to its entry's info. Defaults come in
// three easily confused forms: "" makes a parameter required, as for table1D's breakpoints; "\"\""
// is an optional empty string, as for wind's profile; "{}" is an empty object, as for wind's
// profiles. An entry with an empty parameter list, such as bodyStations, refuses every key a
// scenario gives it.
const std::vector<LibraryEntry>& entries() {
  static const std::vector<LibraryEntry> table = {
      {{"gain", "y = k u element by element: y[i] = k[i] * u[i]",
        withOutput(
            {{"width", "", kWidth, "1"},
             {"gain", "", "k: one number for every element, or an array of width numbers", "1"},
             {"inputUnit", "", "unit of the input u", "\"1\""}},
            "\"the input times its gain\"")},
       makeGain},
      {{"product", "y = a b element by element: y[i] = a[i] * b[i]",
        withOutput(
            {{"width", "", kWidth, "1"},
             {"inputWidths", "", kInputWidths, "null"},
             {"inputUnits", "", "units of a and b", "[\"1\", \"1\"]"},
             {"operation", "", "\"multiply\" (y = a b) or \"divide\" (y = a / b)", "\"multiply\""}},
            "\"the product of the inputs\"")},
       makeProduct},
      {{"sum", "y = s0 u0 + s1 u1 + ... element by element, added left to right",
        withOutput({{"signs", "", "one \"+\" or \"-\" per input, left to right (\"+-\": u0 - u1)",
                     "\"++\""},
                    {"width", "", kWidth, "1"},
                    {"inputWidths", "", kInputWidths, "null"}},
                   "\"the signed sum of the inputs\"", "unit of every input and of the output y")},
       makeSum},
      {{"integrator", "x' = u element by element, y = x: a continuous state per element",
        withOutput(
            {{"width", "", kWidth, "1"},
             {"initial", "", "x at the start: one number for every element, or width numbers", "0"},
             {"inputUnit", "", "unit of the rate u", "\"1\""}},
            "\"the integral of the input\"", "unit of the state x and the output y")},
       makeIntegrator},
      {{"rigidBody",
        "six degrees of freedom over a flat, non-rotating Earth, from the total body force",
        {{"position", "m", "position at the start in the launch frame (north, east, down)",
          "[0, 0, 0]"},
         {"velocity", "m/s", "velocity at the start in the launch frame (north, east, down)",
          "[0, 0, 0]"},
         {"attitude", "rad", "roll, pitch, yaw (3-2-1) at the start, body to launch axes",
          "[0, 0, 0]"},
         {"rates", "rad/s", "body rates at the start (about body x, y, z)", "[0, 0, 0]"}}},
       makeRigidBody},
      {{"bodyStations",
        "the body stations of the active configuration: strip areas and widths",
        {}},
       makeBodyStations},
      {{"inertiaRelief",
        "station inertial loads of the rigid vehicle from the applied lateral loads",
        {vehicle::massScaleParameter()}},
       makeInertiaRelief},
      {{"atmosphere",
        "the 1976 standard atmosphere from -5 km to 86 km: density, pressure, temperature, "
        "speed of sound",
        {{"above", "",
          "above 86 km: \"refuse\" the altitude, or \"isothermal\" (86 km's temperature held, "
          "the pressure decaying hydrostatically)",
          "\"refuse\""}}},
       makeAtmosphere},
      {{"wind",
        "wind over altitude with a 1-cosine gust, and the velocity relative to the air in body "
        "axes",
        {{"altitudes", "m", "altitudes of the wind profile, increasing (held beyond its ends)",
          "[0]"},
         {"north", "m/s", "the wind's component towards north at each altitude (or one for all)",
          "0"},
         {"east", "m/s", "the wind's component towards east at each altitude (or one for all)",
          "0"},
         {"profiles", "",
          "named profiles, each {\"altitudes\": [...], \"north\": ..., \"east\": ...} as "
          "above, for \"profile\" (and a campaign's choice) to pick from",
          "{}"},
         {"profile", "",
          "the profile flown: a name in profiles, or \"\" for altitudes, north and east as "
          "given here",
          "\"\""},
         {"scale", "1", "factor on the profile (not the gust), for a campaign to vary", "1"},
         {"gustAmplitude", "m/s", "the gust's peak speed A", "0"},
         {"gustLength", "m",
          "gradient distance H: altitude climbed from onset to peak (over at 2H)", "100"},
         {"gustDirection", "deg", "direction the gust's air moves towards, clockwise from north",
          "0"},
         {"gustOnsetAltitude", "m", "altitude at which the gust starts", "0"},
         {"attitude", "", "attitude input: \"eulerAngles\" (roll, pitch, yaw) or \"quaternion\"",
          "\"eulerAngles\""}}},
       makeWind},
      {{"massProperties",
        "mass, centre of mass and inertias of the active configuration, and their rates",
        {vehicle::massScaleParameter()}},
       makeMassProperties},
      {{"table1D", "y = T(u) element by element: linear interpolation in a 1-D table",
        withOutput({{"breakpoints", "", "the table's u values, increasing", ""},
                    {"values", "", "the table's y value at each breakpoint", ""},
                    {"outside", "", "beyond the ends: \"hold\" the end value or \"extrapolate\"",
                     "\"hold\""},
                    {"width", "", kWidth, "1"},
                    {"inputUnit", "", "unit of the input u", "\"1\""}},
                   "\"the input looked up in the table\"")},
       makeTable1D},
      {{"saturation", "y = u limited to [lower, upper] element by element",
        withOutput({{"lower", "", "lower limit: one number for every element, or one each", ""},
                    {"upper", "", "upper limit: one number for every element, or one each", ""},
                    {"width", "", kWidth, "1"}},
                   "\"the input within its limits\"")},
       makeSaturation},
      {{"autopilot",
        "attitude control to a commanded attitude: nozzle deflections and fin commands from the "
        "attitude and rate errors (proportional, integral, derivative), within limits",
        {{"proportional", "1/s2", "kp per axis (roll, pitch, yaw): one number or three",
          "[4, 4, 4]"},
         {"integral", "1/s3", "ki per axis on the attitude error's integral", "[1, 1, 1]"},
         {"derivative", "1/s", "kd per axis on the body rate", "[2.8, 2.8, 2.8]"},
         {"finGain", "rad s2", "fin command per commanded angular acceleration, per axis",
          "[0, 0, 0]"},
         {"nozzleLimit", "rad", "largest nozzle deflection in either plane", "0.1"},
         {"finLimit", "rad", "largest fin command about each axis", "0.1"}}},
       makeAutopilot},
  };
  return table;
}

}  // namespace

const std::vector<LibraryBlockInfo>& libraryBlocks() {
  // Filled once from the table, so the returned reference stays valid and later calls copy
  // nothing. The infos are copies without the factories, which stay private to this source.
  static const std::vector<LibraryBlockInfo> infos = [] {
    std::vector<LibraryBlockInfo> out;
    for (const LibraryEntry& e : entries()) out.push_back(e.info);
    return out;
  }();
  return infos;
}

// Compares the whole name, case included, so "Gain" is not found. It checks the name alone;
// parameters are checked only when the block is made.
bool isLibraryBlock(const std::string& name) {
  const auto& table = entries();
  return std::any_of(table.begin(), table.end(),
                     [&](const LibraryEntry& e) { return e.info.name == name; });
}

// Builds a new list on each call, in table order, which the caller owns and may reorder without
// touching the table.
std::vector<std::string> libraryBlockNames() {
  std::vector<std::string> names;
  for (const LibraryEntry& e : entries()) names.push_back(e.info.name);
  return names;
}

// Finds the entry, checks the parameters against it, then lets the factory read them. For gain
// with {"width": 3, "gain": 2}, construction fills in inputUnit, unit, name and meaning from their
// defaults, and makeGain reads width 3 and the factors {2, 2, 2}. Errors in the parameters, from
// construction or from the factory's readers, pass through to the caller as InputError.
std::unique_ptr<LibraryBlock> makeLibraryBlock(const std::string& name,
                                               const nlohmann::json& parameters,
                                               const std::string& path) {
  // The first match wins, so a second entry with the same name would never be made; names in the
  // table have to be unique.
  for (const LibraryEntry& e : entries()) {
    // The LibraryParameters object is a temporary that ends with this statement, so a factory must
    // copy whatever its block keeps, as Gain does with its factors. e.info outlives it, being part
    // of the static table.
    if (e.info.name == name) return e.make(LibraryParameters(e.info, parameters, path));
  }
  const std::vector<std::string> names = libraryBlockNames();
  // Reached only when no entry matched. The path ends in ".library" because the block's name is at
  // fault, not one of its parameters: for path "instances.relief" the message starts
  // "instances.relief.library:".
  throw InputError(path + ".library: no library block named \"" + name + "\"" +
                   didYouMean(name, names) + " (library blocks: " + listOf(names) + ")");
}

}  // namespace aeroloads
