/*
 * Reads a campaign file into a Campaign and checks what it names before a case runs. Reader goes
 * through the keys in a fixed order: the base scenario first, because parameters are checked
 * against it, then the parameters, then the peaks, envelopes and histories, which collect the
 * ports to observe. A last step builds the diagram once with those ports logged and replaces the
 * remaining names by port and element numbers. Along the way one fingerprint is carried on over
 * the campaign text, the scenario, the signal files and the plug-ins, so the order of reading is
 * part of its value.
 */
#include "campaign.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "case_result.h"
#include "diagram.h"
#include "host_error.h"
#include "input_file.h"
#include "json_reader.h"
#include "library_block.h"
#include "plugin_fingerprint.h"

namespace aeroloads {

namespace {

/// "[N]" at the start of `text`, N at most kMaxElementIndex; consumed from `text` where found.
std::optional<int> bracketedIndex(std::string_view& text) {
  const size_t close = text.find(']');
  // A closing bracket at index 1 means "[]", which has no digits and is refused. On every refusal
  // the text stays as it was, so callers detect a malformed index by the text left over.
  if (text.empty() || text[0] != '[' || close == std::string_view::npos || close < 2) return {};
  int n = 0;
  for (const char c : text.substr(1, close - 1)) {
    // Tests for the limit before multiplying, so n cannot overflow. Were the limit 99, n = 9 with
    // digit 9 would pass, since 90 / 10 is 9, and n = 10 with digit 0 would be refused, since 99 /
    // 10 is also 9.
    if (c < '0' || c > '9' || n > (kMaxElementIndex - (c - '0')) / 10) return {};
    n = n * 10 + (c - '0');
  }
  text.remove_prefix(close + 1);
  return n;
}

/// The fingerprint carried on over a file's bytes, read in pieces (a signal file may be large).
uint64_t fnv1aOfFile(const std::filesystem::path& file, const std::string& what, uint64_t hash) {
  checkInputFile(file, what);
  std::ifstream in(file, std::ios::binary);
  std::string piece(1 << 16, '\0');
  // The last read usually comes up short and sets the fail state, yet its bytes still count, hence
  // the gcount test. A file of 100000 bytes is hashed as 65536 and then 34464 bytes; an empty one
  // leaves the hash unchanged.
  while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
    hash = fnv1a(std::string_view(piece.data(), static_cast<size_t>(in.gcount())), hash);
  }
  // Reaching the end of the file also ends the loop, so bad() is what tells a read error from a
  // normal end.
  if (in.bad()) throw InputError("cannot read " + what + " " + file.string());
  return hash;
}

/// A reference as a campaign names a signal: "owner.member" or "owner.member[k]".
struct Reference {
  std::string owner, member;
  // -1 stands for no index, which is different from element 0.
  int element = -1;
  std::string elementName;  // "normal" in aero.force.normal: resolved once the ports are known
  std::string text;
};

// Fills the campaign it is given in a single pass. References to ports are kept in its members as
// indices and texts until resolve, since widths and element names are known only from the built
// diagram.
class Reader : JsonReader {
 public:
  // The campaign's file must be set before this, because the base class takes it here and relative
  // paths are resolved against its directory.
  explicit Reader(Campaign& c) : JsonReader(c.file), c_(c) {}

  void read(const Json& root) {
    if (!root.is_object()) fail("", "expected a JSON object");
    onlyKeys(root, "",
             {"description", "scenario", "cases", "seed", "parameters", "peaks", "envelopes",
              "histories", "output"});
    if (root.contains("description")) c_.description = string(root["description"], "description");
    // Has to come before readParameters, which looks up signal sets, columns and instances in the
    // base scenario.
    readBase(required(root, "", "scenario"));
    const Json& cases = required(root, "", "cases");
    // The type is tested first, so the number is fetched only from an integer. 2^40 itself is
    // accepted.
    if (!cases.is_number_integer() || cases.get<int64_t>() < 1 ||
        cases.get<int64_t>() > (int64_t{1} << 40)) {
      fail("cases", "expected a whole number of cases from 1 to 2^40");
    }
    c_.cases = cases.get<int64_t>();
    const Json& seed = required(root, "", "seed");
    // The JSON library stores a whole number without a minus sign as unsigned, so -1 and 1.0 are
    // both refused here while the full 64-bit range is kept.
    if (!seed.is_number_unsigned()) fail("seed", "expected a whole number from 0 to 2^64 - 1");
    c_.seed = seed.get<uint64_t>();
    readParameters(object(root, "", "parameters", false));
    readPeaks(required(root, "", "peaks"));
    if (root.contains("envelopes")) {
      for (const auto& [ref, path] : references(root["envelopes"], "envelopes")) {
        envelopeRefs_.push_back(port(ref, path));
      }
    }
    if (root.contains("histories")) {
      for (const auto& [ref, path] : references(root["histories"], "histories")) {
        historyRefs_.push_back(port(ref, path));
      }
    }
    readOutput(object(root, "", "output", false));
    // Must be last: it logs the observed ports, and that list is complete only once peaks,
    // envelopes and histories have been read.
    resolve();
  }

 private:
  Reference reference(const Json& value, const std::string& path) const {
    const SourceSpec ref = JsonReader::reference(string(value, path), path,
                                                 "OWNER.PORT, OWNER.PORT[K] or OWNER.PORT.ELEMENT");
    return {ref.owner, ref.member, ref.element.value_or(-1), ref.elementName, ref.text};
  }

  /// A string or an array of strings, each a reference, with its key path.
  std::vector<std::pair<Reference, std::string>> references(const Json& value,
                                                            const std::string& path) const {
    std::vector<std::pair<Reference, std::string>> refs;
    // A single string keeps the bare key path, while array entries get "[i]" appended, so an error
    // points at the exact entry. An empty array is refused like a wrong type.
    if (value.is_string()) {
      refs.emplace_back(reference(value, path), path);
      return refs;
    }
    if (!value.is_array() || value.empty()) {
      fail(path, "expected a reference or an array of references, got " + typeOf(value));
    }
    for (size_t i = 0; i < value.size(); ++i) {
      const std::string at = path + "[" + std::to_string(i) + "]";
      refs.emplace_back(reference(value[i], at), at);
    }
    return refs;
  }

  void readBase(const Json& value) {
    std::filesystem::path file = string(value, "scenario");
    // Relative to the directory of the campaign file, not to the working directory.
    if (file.is_relative()) file = c_.file.parent_path() / file;
    c_.base = readScenario(file);
    // Hashes the scenario's own bytes, so a change in that file alters the fingerprint even when
    // the campaign text stays the same.
    c_.fingerprint = fnv1aOfFile(file, "scenario file", c_.fingerprint);
    for (SignalSetSpec& set : c_.base.signals) {
      // The tables are loaded here because readApplication looks up columns in them. Each signal
      // file then enters the fingerprint in the scenario's order of sets.
      set.loaded = std::make_shared<const SignalTable>(SignalTable::load(set, c_.base));
      c_.fingerprint = fnv1aOfFile(set.file, "signal file", c_.fingerprint);
    }
  }

  const SignalSetSpec* findSet(const std::string& name) const {
    for (const SignalSetSpec& set : c_.base.signals) {
      if (set.name == name) return &set;
    }
    return nullptr;
  }

  void readParameters(const Json& parameters) {
    for (const auto& [name, entry] : parameters.items()) {
      // The name has not been checked yet and may be of any length, so messages carry a shortened
      // form.
      const std::string path = "parameters." + shortened(name);
      if (name == "comment") continue;
      if (!isName(name)) {
        fail(path,
             "expected a name of letters, digits and underscores starting with a letter, at "
             "most " +
                 std::to_string(kMaxNameLength) + " characters");
      }
      if (!entry.is_object()) fail(path, "expected an object, got " + typeOf(entry));
      onlyKeys(entry, path,
               {"normal", "uniform", "choice", "list", "scale", "offset", "shift", "constant",
                "signalFile", "parameter"});
      Parameter p;
      p.name = name;
      p.path = path;
      // The application comes first because the distribution depends on it: whether values are
      // numbers, file names or texts follows from the kind and the targets read here.
      readApplication(entry, p);
      readDistribution(entry, p);
      // Appended only after both halves are read. While a parameter is being read, the size of the
      // list is therefore its own future index, which readConstantTarget relies on.
      c_.parameters.push_back(std::move(p));
    }
  }

  /// Exactly one of `keys` in `entry`; its name.
  std::string oneOf(const Json& entry, const std::string& path,
                    std::initializer_list<const char*> keys, const std::string& what) const {
    // The loop collects the accepted keys as it goes, for the message when none is present. It
    // stops at the second key found, so an entry with both "scale" and "offset" fails and names
    // the two.
    std::string found;
    std::string list;
    for (const char* k : keys) {
      list += std::string(list.empty() ? "" : ", ") + k;
      if (!entry.contains(k)) continue;
      if (!found.empty())
        fail(path, "both \"" + found + "\" and \"" + k + "\": expected one " + what);
      found = k;
    }
    if (found.empty()) fail(path, "missing " + what + " (one of " + list + ")");
    return found;
  }

  void readApplication(const Json& entry, Parameter& p) {
    const std::string key =
        oneOf(entry, p.path, {"scale", "offset", "shift", "constant", "signalFile", "parameter"},
              "way to apply the value");
    const std::string path = p.path + "." + key;
    Application& a = p.application;
    if (key == "scale" || key == "offset" || key == "shift") {
      a.kind = key == "scale"    ? Application::Kind::Scale
               : key == "offset" ? Application::Kind::Offset
                                 : Application::Kind::Shift;
      for (const auto& [ref, at] : references(entry[key], path)) {
        const SignalSetSpec* set = findSet(ref.owner);
        // These kinds act on a whole column, so an element index is refused along with an unknown
        // set or column.
        if (set == nullptr || ref.element >= 0 || set->loaded->column(ref.member) < 0) {
          fail(at, "\"" + ref.text + "\": expected an external signal column SET.COLUMN of " +
                       c_.base.file.string());
        }
        a.columns.emplace_back(ref.owner, ref.member);
      }
    } else if (key == "constant") {
      readConstantTarget(entry[key], path, a);
    } else if (key == "parameter") {
      readParameterTargets(entry[key], path, a);
    } else {
      a.kind = Application::Kind::SignalFile;
      // Only the set's name is kept here; its files are listed by the distribution and loaded in
      // choiceValues.
      a.set = string(entry[key], path);
      if (findSet(a.set) == nullptr) {
        fail(path, "\"" + a.set + "\": no signal set of that name in " + c_.base.file.string());
      }
    }
  }

  void readConstantTarget(const Json& value, const std::string& path, Application& a) {
    const std::string text = string(value, path);
    // INSTANCE.inputs[P], INSTANCE.inputs[P][E], INSTANCE.inputs.NAME, INSTANCE.inputs.NAME[E]
    // or INSTANCE.inputs.NAME.ELEMENT, scanned by hand: the text may be of any length.
    const size_t dot = text.find(".inputs");
    // Skips the 7 characters of ".inputs". For "aero.inputs.mach[2]" the rest is ".mach[2]", which
    // gives the port name "mach" and element 2; for "aero.inputs[3][1]" it is "[3][1]", which
    // gives port 3 and element 1.
    std::string_view rest = std::string_view(text).substr(dot == std::string::npos ? 0 : dot + 7);
    std::optional<int> portIndex;
    std::string portName, elementName;
    if (!rest.empty() && rest[0] == '.') {
      rest.remove_prefix(1);
      // npos is the largest value of its type, so a delimiter that is absent loses to one that is
      // present. With neither, the whole rest is the port's name.
      const size_t end = std::min(rest.find('['), rest.find('.'));
      portName = std::string(rest.substr(0, end));
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
      if (!rest.empty() && rest[0] == '.') {
        // Takes everything after the dot as the element's name, so any trailing text ends up in it
        // and is caught by the name test below.
        elementName = std::string(rest.substr(1));
        rest = {};
      }
    } else {
      portIndex = bracketedIndex(rest);
    }
    // Shared by both forms, since each has consumed its port part by now. Whatever cannot be read
    // as an index stays in the rest, and a rest that is not empty fails below.
    const std::optional<int> elementIndex = bracketedIndex(rest);
    const bool named = isName(portName) && (elementName.empty() || isName(elementName));
    if (dot == std::string::npos || !isName(std::string_view(text).substr(0, dot)) ||
        !(portIndex || named) || !rest.empty()) {
      fail(path, "\"" + shortened(text) +
                     "\": expected INSTANCE.inputs.NAME, INSTANCE.inputs.NAME[E], "
                     "INSTANCE.inputs.NAME.ELEMENT, INSTANCE.inputs[P] or INSTANCE.inputs[P][E]");
    }
    const std::string owner = text.substr(0, dot);
    a.kind = Application::Kind::Constant;
    for (size_t i = 0; i < c_.base.instances.size(); ++i) {
      if (c_.base.instances[i].name == owner) a.instance = static_cast<int>(i);
    }
    if (a.instance < 0) fail(path, "\"" + text + "\": no instance " + owner);
    a.element = elementIndex.value_or(-1);
    // A port number can be checked against the scenario at once. A port name has to wait for
    // resolveNamedConstants, and until then the application's port stays unset.
    if (portIndex) {
      a.port = *portIndex;
      checkConstantTarget(a, text, path);
    } else {
      // The port's name, and an element's, are the block's: known once the diagram is built.
      namedConstants_.push_back({c_.parameters.size(), portName, elementName, text, path});
    }
  }

  /// The constant input that `a` names, checked against the scenario.
  void checkConstantTarget(const Application& a, const std::string& text,
                           const std::string& path) const {
    const InstanceSpec& instance = c_.base.instances[a.instance];
    // Guards the indexing that follows. A port number beyond the inputs the scenario lists is an
    // error here even if the block itself has more.
    if (a.port >= static_cast<int>(instance.inputs.size())) {
      fail(path, "\"" + text + "\": " + instance.name + " has " +
                     std::to_string(instance.inputs.size()) + " inputs in the scenario");
    }
    const PortSourceSpec& port = instance.inputs[a.port];
    // The way the target is written must match the way the scenario gives the input: a whole or
    // filled input takes no element, while an input listed by elements needs one within its
    // length. In each case the source addressed must be a constant.
    const bool constant =
        (port.form == PortSourceSpec::Form::Whole && a.element < 0 && port.whole.isConstant) ||
        (port.form == PortSourceSpec::Form::Fill && a.element < 0 && port.fill.isConstant) ||
        (port.form == PortSourceSpec::Form::Elements && a.element >= 0 &&
         a.element < static_cast<int>(port.elements.size()) && port.elements[a.element].isConstant);
    if (!constant) {
      fail(path, "\"" + text + "\": expected a constant input of the scenario (" + port.path +
                     " is not one" +
                     (port.form == PortSourceSpec::Form::Elements && a.element < 0
                          ? "; name an element [E]"
                          : "") +
                     ")");
    }
  }

  /// The constant targets named by port name: their numbers from the blocks' ports, checked.
  void resolveNamedConstants(Diagram& diagram) {
    // Runs once the diagram exists, because port and element names come from the blocks.
    for (const NamedConstant& n : namedConstants_) {
      Application& a = c_.parameters[n.parameter].application;
      std::string known;
      for (int p = 0; p < diagram.numInputs(a.instance); ++p) {
        const PortDescription* d = diagram.inputInfo(a.instance, p).description;
        const std::string name = d != nullptr && d->name != nullptr ? d->name : "";
        // Gathers every input's name for the error message, with an unnamed one shown by its
        // number, such as u0. That is why the loop carries on after a match.
        known += (known.empty() ? "" : ", ") + (name.empty() ? "u" + std::to_string(p) : name);
        if (name != n.port) continue;
        a.port = p;
        if (!n.element.empty()) {
          const int width = diagram.inputInfo(a.instance, p).width;
          // Without element names the loop does not run, so the element stays -1 and the message
          // says that the elements have no names.
          for (int e = 0; d->elementNames != nullptr && e < width; ++e) {
            if (n.element == d->elementNames[e]) a.element = e;
          }
          if (a.element < 0) {
            std::string elements;
            for (int e = 0; d->elementNames != nullptr && e < width; ++e) {
              elements += std::string(elements.empty() ? "" : ", ") + d->elementNames[e];
            }
            fail(n.path, "\"" + n.text + "\": the input has no element \"" + n.element + "\"" +
                             (elements.empty() ? " (its elements have no names)"
                                               : " (expected one of " + elements + ")"));
          }
        }
      }
      if (a.port < 0) {
        fail(n.path, "\"" + n.text + "\": " + diagram.instanceName(a.instance) +
                         " has no input \"" + n.port + "\" (its inputs: " + known + ")");
      }
      // Applies the same test a numbered port gets while reading; a name shows where the input is,
      // not that the scenario gives it a constant.
      checkConstantTarget(a, n.text, n.path);
    }
  }

  /// One target or an array of them, each set to the same drawn value: all numbers, or all
  /// texts (a choice among named settings, such as the wind's profile).
  void readParameterTargets(const Json& value, const std::string& path, Application& a) {
    a.kind = Application::Kind::Parameter;
    if (!value.is_array()) {
      a.targets.push_back(readParameterTarget(value, path, a));
      return;
    }
    if (value.empty()) fail(path, "expected a target or a non-empty array of targets");
    for (size_t i = 0; i < value.size(); ++i) {
      const std::string at = path + "[" + std::to_string(i) + "]";
      const ParameterTarget target = readParameterTarget(value[i], at, a);
      // Targets are equal when instance, parameter and element all agree, so two elements of one
      // array are allowed while the same element twice is refused.
      for (const ParameterTarget& t : a.targets) {
        if (t.instance == target.instance && t.parameter == target.parameter &&
            t.element == target.element) {
          fail(at, "\"" + string(value[i], at) + "\" is named twice");
        }
      }
      a.targets.push_back(target);
    }
  }

  /// INSTANCE.parameters.KEY or INSTANCE.parameters.KEY[E]: a number parameter of a library
  /// block, or one element of an array parameter, that each case sets to its drawn value; or a
  /// parameter that is a text, set to one of the texts a choice or a list gives. The block is made
  /// with the value when the case runs, which checks its range there.
  ParameterTarget readParameterTarget(const Json& value, const std::string& path,
                                      const Application& a) {
    const std::string text = string(value, path);
    const size_t dot = text.find(".parameters.");
    // Skips the 12 characters of ".parameters.". In "wind.parameters.speeds[2]" the dot is at 4,
    // the key starts at 16 and the bracket is at 22, which gives key "speeds" and element 2.
    const size_t keyStart = dot == std::string::npos ? 0 : dot + 12;
    // Without a bracket find gives npos; taking the smaller of that and the size makes the rest
    // empty instead of starting it out of range.
    const size_t bracket = std::min(text.find('[', keyStart), text.size());
    std::string_view rest = std::string_view(text).substr(bracket);
    const std::optional<int> elementIndex = bracketedIndex(rest);
    const std::string key = text.substr(keyStart, bracket - keyStart);
    if (dot == std::string::npos || !isName(std::string_view(text).substr(0, dot)) ||
        !isName(key) || !rest.empty() || (bracket < text.size() && !elementIndex)) {
      fail(path, "\"" + shortened(text) +
                     "\": expected INSTANCE.parameters.KEY or INSTANCE.parameters.KEY[E]");
    }
    const std::string owner = text.substr(0, dot);
    ParameterTarget target;
    for (size_t i = 0; i < c_.base.instances.size(); ++i) {
      if (c_.base.instances[i].name == owner) target.instance = static_cast<int>(i);
    }
    if (target.instance < 0) fail(path, "\"" + text + "\": no instance " + owner);
    const InstanceSpec& instance = c_.base.instances[target.instance];
    if (instance.library.empty()) {
      fail(path, "\"" + text + "\": " + owner + " is a plug-in (" + instance.plugin +
                     "); only a library block takes parameters");
    }
    // Looks the key up in the block's declared parameters, so a misspelt key fails while the
    // campaign is read.
    const LibraryParameter* declared = nullptr;
    for (const LibraryBlockInfo& info : libraryBlocks()) {
      if (info.name != instance.library) continue;
      for (const LibraryParameter& lp : info.parameters) {
        if (lp.name == key) declared = &lp;
      }
    }
    if (declared == nullptr) {
      fail(path, "\"" + text + "\": " + instance.library + " has no parameter " + key);
    }
    // The value it has in the base scenario, or its default: a number (or a text) for the whole
    // parameter, an array with the element for one element of it.
    const nlohmann::json current =
        instance.parameters.is_object() && instance.parameters.contains(key)
            ? instance.parameters[key]
            : nlohmann::json::parse(declared->defaultValue.empty() ? "null"
                                                                   : declared->defaultValue);
    // The current value serves only to learn the parameter's type. A scenario that leaves out a
    // parameter with default "1" still counts as holding a number, whereas an empty default parses
    // as null and is refused.
    target.parameter = key;
    target.element = elementIndex.value_or(-1);
    const bool isText = target.element < 0 && current.is_string();
    // An element needs an array long enough to hold it and a number at that place: for [1, 2, 3],
    // element 2 fits and element 3 does not. Texts can be set only as whole parameters, not as
    // elements of an array.
    const bool fits = target.element < 0 ? current.is_number() || isText
                                         : current.is_array() &&
                                               target.element < static_cast<int>(current.size()) &&
                                               current[target.element].is_number();
    if (!fits) {
      fail(path, "\"" + text + "\": expected " +
                     (target.element < 0 ? "a parameter that is one number or a text"
                                         : "an element of an array parameter of numbers") +
                     " in " + owner + " (it is " + current.dump() + ")");
    }
    // One drawn value goes to all targets, so they must agree on its type. The first target of a
    // parameter sets the flag without being compared, which also replaces what the previous
    // parameter left in it.
    if (!a.targets.empty() && isText != textTargets_) {
      fail(path, "\"" + text + "\": expected a parameter that is " +
                     (textTargets_ ? "a text" : "a number") + ", as the first target is");
    }
    textTargets_ = isText;
    return target;
  }

  /// For a parameter whose targets are texts: each text a choice or a list gives, checked by
  /// making every target's block with it (the wind with a profile it does not name fails here,
  /// before the first case).
  void checkTextValue(const Application& a, const std::string& value, const std::string& at) const {
    for (const ParameterTarget& t : a.targets) {
      const InstanceSpec& instance = c_.base.instances[t.instance];
      // Works on a copy, so trying a text leaves the base scenario as it was.
      nlohmann::json parameters =
          instance.parameters.is_object() ? instance.parameters : nlohmann::json::object();
      parameters[t.parameter] = value;
      try {
        // The block made here is dropped at once; only whether making it throws matters. The
        // message is passed on with the key path of the text in the campaign.
        makeLibraryBlock(instance.library, parameters, "instances." + instance.name);
      } catch (const InputError& e) {
        fail(at, "\"" + shortened(value) + "\": " + e.what());
      }
    }
  }

  void readDistribution(const Json& entry, Parameter& p) {
    const std::string key =
        oneOf(entry, p.path, {"normal", "uniform", "choice", "list"}, "distribution");
    const std::string path = p.path + "." + key;
    const Json& value = entry[key];
    Distribution& d = p.distribution;
    if (key == "normal") {
      if (!value.is_object()) fail(path, "expected {\"mean\": M, \"standardDeviation\": S}");
      onlyKeys(value, path, {"mean", "standardDeviation"});
      d.kind = Distribution::Kind::Normal;
      d.mean = number(required(value, path, "mean"), path + ".mean");
      d.standardDeviation =
          number(required(value, path, "standardDeviation"), path + ".standardDeviation");
      if (d.standardDeviation < 0.0) fail(path + ".standardDeviation", "expected 0 or more");
    } else if (key == "uniform") {
      if (!value.is_object()) fail(path, "expected {\"low\": A, \"high\": B}");
      onlyKeys(value, path, {"low", "high"});
      d.kind = Distribution::Kind::Uniform;
      d.low = number(required(value, path, "low"), path + ".low");
      d.high = number(required(value, path, "high"), path + ".high");
      // Written as a negation so that a comparison with NaN would also fail. Equal bounds are
      // accepted.
      if (!(d.low <= d.high)) fail(path, "expected low <= high");
    } else if (key == "choice") {
      if (!value.is_object()) fail(path, "expected {\"values\": [...], \"weights\": [...]}");
      onlyKeys(value, path, {"values", "weights"});
      d.kind = Distribution::Kind::Choice;
      // Read before the weights, whose number is compared with the number of values.
      d.values = choiceValues(required(value, path, "values"), path + ".values", p);
      if (value.contains("weights")) {
        const Json& w = value["weights"];
        if (!w.is_array() || w.size() != d.values.size()) {
          fail(path + ".weights",
               "expected one weight per value (" + std::to_string(d.values.size()) + ")");
        }
        for (size_t i = 0; i < w.size(); ++i) {
          const double x = number(w[i], path + ".weights[" + std::to_string(i) + "]");
          if (x < 0.0) fail(path + ".weights[" + std::to_string(i) + "]", "expected 0 or more");
          d.weights.push_back(x);
        }
      } else {
        // Without weights each value gets 1.0, so four values have equal shares of a total of 4.
        d.weights.assign(d.values.size(), 1.0);
      }
      double total = 0.0;
      for (double x : d.weights) total += x;
      // Weights need not add up to 1, so 3 and 1 are accepted, and single zeros are too. All zeros
      // are refused, since then no value could be picked.
      if (!(total > 0.0)) fail(path + ".weights", "expected a positive total weight");
    } else {
      d.kind = Distribution::Kind::List;
      d.values = choiceValues(value, path, p);
    }
    // The values of a signal-file parameter are indices into its list of tables, and a continuous
    // draw would not name one. The next test refuses the same for texts.
    if (p.application.kind == Application::Kind::SignalFile &&
        (d.kind == Distribution::Kind::Normal || d.kind == Distribution::Kind::Uniform)) {
      fail(path, "a signal file is picked by \"choice\" or \"list\" of file names");
    }
    if (isTextParameter(p.application) &&
        (d.kind == Distribution::Kind::Normal || d.kind == Distribution::Kind::Uniform)) {
      fail(path, "a parameter that is a text is picked by \"choice\" or \"list\" of texts");
    }
  }

  /// The values of a choice or a list: numbers, or, for a signal-file parameter, file names that
  /// are read here (each must fit the scenario) and stand as their index.
  std::vector<double> choiceValues(const Json& value, const std::string& path, Parameter& p) {
    if (!value.is_array() || value.empty()) fail(path, "expected a non-empty array");
    std::vector<double> values;
    Application& a = p.application;
    for (size_t i = 0; i < value.size(); ++i) {
      const std::string at = path + "[" + std::to_string(i) + "]";
      // A text is stored beside the values and represented by its index: ["calm", "gust"] gives
      // the values 0 and 1. The texts and the values grow together, so value i belongs to
      // texts[i].
      if (isTextParameter(a)) {
        const std::string text = string(value[i], at);
        checkTextValue(a, text, at);
        a.texts.push_back(text);
        values.push_back(static_cast<double>(i));
        continue;
      }
      if (a.kind != Application::Kind::SignalFile) {
        values.push_back(number(value[i], at));
        continue;
      }
      std::filesystem::path file = string(value[i], at);
      if (file.is_relative()) file = c_.file.parent_path() / file;
      // The set is known to exist, because readApplication refused an unknown name. The copy keeps
      // the set's description and drops its loaded table and adjustments, so the new file is read
      // on its own without touching the scenario's set.
      SignalSetSpec set = *findSet(a.set);
      set.file = file;
      set.loaded.reset();
      set.adjustments.clear();
      try {
        // Loading each file now means that one that does not fit the scenario fails with its own
        // key path, not in the middle of the run.
        a.tables.push_back(std::make_shared<const SignalTable>(SignalTable::load(set, c_.base)));
      } catch (const InputError& e) {
        fail(at, e.what());
      }
      c_.fingerprint = fnv1aOfFile(file, "signal file", c_.fingerprint);
      // Files, tables and values are appended in step, so index i means the same file in all
      // three.
      a.files.push_back(file);
      values.push_back(static_cast<double>(i));
    }
    return values;
  }

  void readPeaks(const Json& peaks) {
    if (!peaks.is_object()) fail("peaks", "expected an object, got " + typeOf(peaks));
    onlyKeys(peaks, "peaks", {"dynamicPressure", "totalAngleOfAttack", "forces", "moments"});
    dynamicPressure_ =
        scalar(reference(required(peaks, "peaks", "dynamicPressure"), "peaks.dynamicPressure"),
               "peaks.dynamicPressure");
    const Json& angle = required(peaks, "peaks", "totalAngleOfAttack");
    const std::string path = "peaks.totalAngleOfAttack";
    // The total angle comes either from one signal or from two flow angles. The flag records
    // which, and resolve then uses only the matching members.
    if (angle.is_object()) {
      onlyKeys(angle, path, {"angleOfAttack", "sideslip"});
      fromFlowAngles_ = true;
      angleOfAttack_ =
          scalar(reference(required(angle, path, "angleOfAttack"), path + ".angleOfAttack"),
                 path + ".angleOfAttack");
      sideslip_ = scalar(reference(required(angle, path, "sideslip"), path + ".sideslip"),
                         path + ".sideslip");
    } else if (angle.is_string()) {
      totalAngle_ = scalar(reference(angle, path), path);
    } else {
      fail(path, "expected a reference in radians or {\"angleOfAttack\": REF, \"sideslip\": REF}");
    }
    // Forces come before moments whatever their order in the file, which fixes the order of the
    // stored peaks. The key is kept with each port because the unit check depends on it.
    for (const char* key : {"forces", "moments"}) {
      if (!peaks.contains(key)) continue;
      for (const auto& [ref, at] : references(peaks[key], std::string("peaks.") + key)) {
        vectorPeaks_.push_back({port(ref, at), key});
      }
    }
  }

  void readOutput(const Json& output) {
    onlyKeys(output, "output", {"directory", "historyCompression"});
    if (output.contains("directory")) {
      c_.outputDir = string(output["directory"], "output.directory");
      // As with the scenario, a relative directory starts from the campaign file's own.
      if (c_.outputDir.is_relative()) c_.outputDir = c_.file.parent_path() / c_.outputDir;
    }
    if (output.contains("historyCompression")) {
      const Json& level = output["historyCompression"];
      if (!level.is_number_integer() || level.get<int>() < 0 || level.get<int>() > 9) {
        fail("output.historyCompression", "expected a deflate level from 0 (none) to 9");
      }
      c_.historyCompression = level.get<int>();
    }
  }

  /// A reference to one element: its port observed, the element kept.
  struct Scalar {
    // Index into the campaign's observed signals, which is also used as the index into the
    // diagram's logged signals.
    int observed;
    // -1 while no index is given; the element's name, if there is one, is turned into an index in
    // resolve.
    int element;
    std::string elementName;
    std::string text, path;
  };
  // Registers the port at once but leaves the element unchecked, since the port's width is not
  // known yet.
  Scalar scalar(const Reference& ref, const std::string& path) {
    return {observe(ref, path), ref.element, ref.elementName, ref.text, path};
  }
  /// A reference to a whole port.
  Scalar port(const Reference& ref, const std::string& path) {
    if (ref.element >= 0 || !ref.elementName.empty()) {
      fail(path, "\"" + ref.text + "\": expected a whole port, no element");
    }
    return {observe(ref, path), -1, "", ref.text, path};
  }

  /// The index of the referenced port among the observed signals, added once.
  int observe(const Reference& ref, const std::string& path) {
    const std::string key = ref.owner + "." + ref.member;
    // The size is taken before the insertion and so is the index of a new entry. For a key already
    // present emplace changes nothing, and the first use keeps its index and its key path.
    auto [it, added] = observedIndex_.emplace(key, static_cast<int>(c_.observed.size()));
    if (added) c_.observed.push_back({ref.owner, ref.member, path});
    return it->second;
  }

  /// Builds the base diagram once with the observed signals: every reference is checked against
  /// the plug-ins' ports, and the widths give the peaks of every force and moment element.
  void resolve() {
    // Logs exactly the observed ports in their order, so that logged()[i] below belongs to
    // observed[i].
    c_.base.logAll = false;
    c_.base.log = c_.observed;
    // A shear and bending that nothing observes would be worked out in every case for nothing.
    std::erase_if(c_.base.bodyLoads, [&](const BodyLoadSpec& b) {
      // A pair is dropped only if neither its shear nor its bending is observed; one of the two is
      // enough to keep it.
      return observedIndex_.count(b.load.owner + "." + b.shear) == 0 &&
             observedIndex_.count(b.load.owner + "." + b.bending) == 0;
    });
    std::unique_ptr<Diagram> diagram;
    try {
      diagram = Diagram::build(c_.base, c_.pluginDir);
    } catch (const InputError& e) {
      // The diagram names the campaign's key path; the file it names is the scenario's.
      throw InputError(c_.file.string() + ": a signal the campaign observes: " + e.what());
    }
    resolveNamedConstants(*diagram);
    // The blocks' code is part of what a stored case holds: a rebuilt plug-in starts afresh, an
    // installed copy of the same build (only its library search path differs) does not.
    std::set<std::filesystem::path> plugins;
    // A library block is the host's own code, which a stored case does not outlive.
    for (int i = 0; i < diagram->numInstances(); ++i) {
      // The set names each file once and in sorted order, so neither several instances of one
      // plug-in nor the order of instances affects the fingerprint.
      if (!diagram->isLibraryBlock(i)) plugins.insert(diagram->block(i).plugin().file());
    }
    for (const std::filesystem::path& plugin : plugins) {
      c_.fingerprint = pluginFingerprint(plugin, c_.fingerprint);
    }
    const auto& logged = diagram->logged();
    for (size_t i = 0; i < c_.observed.size(); ++i) {
      // The facts are gathered for all observed ports before any element is resolved, because the
      // lookup of element names below reads them.
      c_.observedFacts.push_back(facts(*diagram, logged[i]));
      c_.observedFacts.back().width = logged[i].width;
    }
    // Turns a scalar reference into a port and an element number. An element name is looked up
    // first and replaced by its index, then the width decides whether the reference is complete
    // and in range.
    const auto element = [&](Scalar s) {
      const int width = logged[s.observed].width;
      if (!s.elementName.empty()) {
        const auto& names = c_.observedFacts[s.observed].elementNames;
        const auto at = std::find(names.begin(), names.end(), s.elementName);
        if (at == names.end()) {
          std::string known;
          for (const std::string& n : names) known += (known.empty() ? "" : ", ") + n;
          fail(s.path, "\"" + s.text + "\": the port has no element \"" + s.elementName + "\"" +
                           (known.empty() ? " (its elements have no names)"
                                          : " (expected one of " + known + ")"));
        }
        s.element = static_cast<int>(at - names.begin());
      }
      // A port of width 1 needs no element and stands for its element 0. For a width of 3, leaving
      // the element out is an error, and so is [3], since the indices end at 2.
      const int k = s.element < 0 ? 0 : s.element;
      if (s.element < 0 && width != 1) {
        fail(s.path, "\"" + s.text + "\" has " + std::to_string(width) +
                         " elements: name one with [K] or by its name");
      }
      if (k >= width) {
        fail(s.path, "\"" + s.text + "\": the port has " + std::to_string(width) + " elements");
      }
      return SignalRef{s.observed, k, s.text};
    };
    c_.dynamicPressure = element(dynamicPressure_);
    // Copies the choice made in readPeaks; the members of the form not used were never filled, so
    // they must not be resolved.
    c_.totalAngle.fromFlowAngles = fromFlowAngles_;
    if (fromFlowAngles_) {
      c_.totalAngle.angleOfAttack = element(angleOfAttack_);
      c_.totalAngle.sideslip = element(sideslip_);
    } else {
      c_.totalAngle.angle = element(totalAngle_);
    }
    // These two peaks are first in the list whatever else the campaign asks for, and the vector
    // peaks follow. The fourth value is true where the signal is multiplied by the total angle of
    // attack.
    c_.peaks.push_back({"maxDynamicPressure", PeakSpec::Sense::Max, c_.dynamicPressure, false,
                        "largest dynamic pressure, " + dynamicPressure_.text});
    c_.peaks.push_back({"maxDynamicPressureTimesTotalAngleOfAttack", PeakSpec::Sense::Max,
                        c_.dynamicPressure, true,
                        "largest dynamic pressure times total angle of attack (radians)"});
    std::map<int, std::string> vectorPeakPorts;  // observed port -> the key path that named it
    for (const auto& [s, kind] : vectorPeaks_) {
      // Forces and moments share this map, so a port is refused not only when it is listed twice
      // under one key but also when it appears under both.
      if (!vectorPeakPorts.emplace(s.observed, s.path).second) {
        fail(s.path, "\"" + s.text + "\" is named twice (also " + vectorPeakPorts[s.observed] +
                         "): its peaks would be stored twice");
      }
      const int width = logged[s.observed].width;
      checkPeakUnit(logged[s.observed], s, kind);
      // Gives a largest and a smallest peak for each element: a port of width 3 adds six, from
      // "[0].max" to "[2].min", while a port of width 1 adds two without an index in their names.
      for (int k = 0; k < width; ++k) {
        const std::string name = s.text + (width == 1 ? "" : "[" + std::to_string(k) + "]");
        const SignalRef ref{s.observed, k, name};
        const auto& names = c_.observedFacts[s.observed].elementNames;
        const std::string what = std::string(kind == std::string("forces") ? "force" : "moment") +
                                 (k < static_cast<int>(names.size()) ? " (" + names[k] + ")" : "");
        c_.peaks.push_back({name + ".max", PeakSpec::Sense::Max, ref, false, "largest " + what});
        c_.peaks.push_back({name + ".min", PeakSpec::Sense::Min, ref, false, "smallest " + what});
      }
    }
    // Each is stored under its port's name: a port named twice is refused before the first
    // case, not when its second dataset cannot be made after the last.
    for (const auto& [refs, into] :
         {std::pair{&envelopeRefs_, &c_.envelopes}, std::pair{&historyRefs_, &c_.histories}}) {
      // A new map for each list, so one port may be both an envelope and a history but may not be
      // named twice within either. The pointers stay valid because the lists no longer change.
      std::map<int, const Scalar*> seen;
      for (const Scalar& s : *refs) {
        const auto [first, added] = seen.emplace(s.observed, &s);
        if (!added) {
          fail(s.path, "\"" + s.text + "\" is named twice (also " + first->second->path + ")");
        }
        into->push_back(s.observed);
      }
    }
  }

  /// A force's peaks are of a port in N, a moment's of one in N m, element by element: a largest
  /// moment stored in N would be read as a moment.
  void checkPeakUnit(const LoggedSignal& port, const Scalar& s, const std::string& kind) const {
    const bool force = kind == "forces";
    const std::string expected = force ? "N" : "N m";
    for (int k = 0; k < port.width; ++k) {
      const std::string unit = port.unit(k);
      // A port that gives no unit fails as well, because an empty text differs from both expected
      // units.
      if (unit == expected) continue;
      // The element is named only where the units are given per element; otherwise the message is
      // about the port as a whole.
      const std::string element =
          port.width == 1 || !port.hasElementUnits()
              ? ""
              : " element " + std::to_string(k) +
                    (port.elementName(k).empty() ? "" : " (" + port.elementName(k) + ")");
      fail(s.path, "\"" + s.text + "\"" + element + " is in " +
                       (unit.empty() ? "no unit the block gives" : unit) + ", not " + expected +
                       ": a " + (force ? "force" : "moment") + "'s peaks need a port in " +
                       expected +
                       (unit == (force ? "N m" : "N")
                            ? std::string(" (a ") + (force ? "moment" : "force") +
                                  " goes under \"" + (force ? "moments" : "forces") + "\")"
                            : ""));
    }
  }

  /// The description the block gives of an observed output port, if any. A per-station port
  /// without coordinates takes those of another port of the diagram on the same station set
  /// (the load integration block knows where its stations are; the blocks that feed it do not).
  static Campaign::PortFacts facts(Diagram& diagram, const LoggedSignal& s) {
    Campaign::PortFacts f;
    if (!s.derivedFrom.empty()) {  // a shear or bending of bodyLoads
      const PortDescription& d = *s.description;
      // Copies as many coordinates as the signal is wide, so a derived signal must come with a
      // description that has them. There are no element names to take over.
      f = {d.name, d.unit, d.meaning, {}, {d.stationCoordinates, d.stationCoordinates + s.width}};
      return f;
    }
    // The port as the diagram resolved it, whether the campaign named it by name or by number.
    const PortDescription* d = s.port >= 0 ? s.description : nullptr;
    const int width = s.width;
    // Without a description the facts stay empty; the caller adds the width afterwards.
    if (d == nullptr) return f;
    f.name = d->name != nullptr ? d->name : "";
    f.unit = d->unit != nullptr ? d->unit : "";
    f.meaning = d->meaning != nullptr ? d->meaning : "";
    const double* coordinates = d->stationCoordinates;
    // Searched only when the port has a station set but no coordinates of its own. The search ends
    // with the first instance that has a match; within that instance a later matching port
    // replaces an earlier one.
    for (int i = 0; i < diagram.numInstances() && coordinates == nullptr && d->stationSet; ++i) {
      std::vector<Diagram::PortInfo> ports;
      for (int p = 0; p < diagram.numInputs(i); ++p) ports.push_back(diagram.inputInfo(i, p));
      for (int p = 0; p < diagram.numOutputs(i); ++p) ports.push_back(diagram.outputInfo(i, p));
      for (const Diagram::PortInfo& other : ports) {
        const PortDescription* o = other.description;
        // Requires the same station set and the same width, since the borrowed array is read over
        // the full width of this port.
        if (o != nullptr && o->stationSet != nullptr && o->stationCoordinates != nullptr &&
            std::string(o->stationSet) == d->stationSet && other.width == width) {
          coordinates = o->stationCoordinates;
        }
      }
    }
    // Coordinates and element names are copied, not pointed to, because the diagram that provides
    // them is destroyed when resolve returns while the facts remain in the campaign.
    if (coordinates != nullptr) f.stationCoordinates.assign(coordinates, coordinates + width);
    if (d->elementNames != nullptr) f.elementNames.assign(d->elementNames, d->elementNames + width);
    return f;
  }

  /// Whether the parameter being read sets texts (its targets' values are texts).
  bool isTextParameter(const Application& a) const {
    // The kind is tested first because the flag keeps its last value when a later parameter is
    // applied in another way.
    return a.kind == Application::Kind::Parameter && textTargets_;
  }

  Campaign& c_;
  bool textTargets_ = false;  // of the parameter being read
  // Maps "owner.member" to the index in the campaign's observed signals, so a port used by a peak
  // and a history is logged once.
  std::map<std::string, int> observedIndex_;
  Scalar dynamicPressure_, totalAngle_, angleOfAttack_, sideslip_;
  bool fromFlowAngles_ = false;
  std::vector<std::pair<Scalar, std::string>> vectorPeaks_;
  std::vector<Scalar> envelopeRefs_, historyRefs_;
  // A constant target whose port was given by name, waiting for the diagram. The parameter is held
  // as an index because it is not yet in the campaign's list when this is recorded.
  struct NamedConstant {
    size_t parameter;           // index into the campaign's parameters
    std::string port, element;  // the input's name, and its element's ("" for none)
    std::string text, path;
  };
  std::vector<NamedConstant> namedConstants_;
};

}  // namespace

std::string campaignError(const Campaign& campaign, const std::string& path,
                          const std::string& message) {
  // With an empty path the key part is left out, so an error about the whole document reads as the
  // file followed by the message.
  return campaign.file.string() + ": " + (path.empty() ? "" : path + ": ") + message;
}

Campaign readCampaign(const std::filesystem::path& file, const std::filesystem::path& pluginDir) {
  Campaign campaign;
  // Set before Reader is made, which uses it for messages and for relative paths.
  campaign.file = file;
  campaign.name = file.stem().string();
  campaign.pluginDir = pluginDir;
  const std::string text = readInputFile(file, "campaign file", kMaxScenarioBytes);
  // The fingerprint starts from the raw text, so spacing, descriptions and comment entries count
  // too. It must be set before read, which carries it on over the other files.
  campaign.fingerprint = fnv1a(text);
  Reader(campaign).read(parseDocument(text, file));
  return campaign;
}

}  // namespace aeroloads
