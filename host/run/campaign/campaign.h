// A dispersion campaign: a base scenario, the parameters drawn per case and how each changes the
// scenario, the number of cases and the seed, and what every case gives: peaks, station
// envelopes and, optionally, time histories.
//
// readCampaign checks the file (keys, types, distributions) and the base scenario, and reads
// every signal file a case can play back, once: what a case changes is checked before the first
// case runs. Every error is an InputError "FILE: PATH: what was expected".
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "scenario.h"
#include "signal_table.h"

namespace aeroloads {

/// How a parameter is drawn for a case.
struct Distribution {
  enum class Kind { Normal, Uniform, Choice, List };
  Kind kind = Kind::Normal;
  double mean = 0.0;  // normal
  double standardDeviation = 0.0;
  double low = 0.0;  // uniform: [low, high)
  double high = 0.0;
  /// choice: the values (numbers, or indices into `files` for a signal-file choice) and their
  /// weights (equal when none are given); list: case k takes values[k % size].
  std::vector<double> values;
  std::vector<double> weights;
};

/// A library block's parameter that takes a drawn value: the whole parameter (element -1) or
/// one element of an array parameter.
struct ParameterTarget {
  int instance = -1;
  std::string parameter;
  int element = -1;
};

/// What a parameter's value changes in the base scenario.
struct Application {
  enum class Kind { Scale, Offset, Shift, Constant, SignalFile, Parameter };
  Kind kind = Kind::Scale;
  /// Scale, Offset, Shift: the signal columns ("set", "column"); SignalFile: the set.
  std::vector<std::pair<std::string, std::string>> columns;
  /// Constant: the instance, input port and element (-1: the whole port or its fill).
  int instance = -1;
  int port = -1;
  int element = -1;
  /// Parameter: the library blocks' parameters that take the value, each the same (the vehicle's
  /// mass scale in massProperties and inertiaRelief). For parameters that are texts (the wind's
  /// profile by name), `texts` holds the choices and the drawn value is an index into it.
  std::vector<ParameterTarget> targets;
  std::vector<std::string> texts;
  std::string set;  // SignalFile
  /// SignalFile: the files a choice picks from, each read once (index = the drawn value).
  std::vector<std::filesystem::path> files;
  std::vector<std::shared_ptr<const SignalTable>> tables;
};

struct Parameter {
  std::string name;
  std::string path;  // "parameters.mach"
  Distribution distribution;
  Application application;
};

/// A scalar signal of a case: one element of a logged port.
struct SignalRef {
  int logged = -1;  // index into the case's logged signals
  int element = 0;
  std::string text;  // as written
};

/// One peak of a case: the largest (or smallest) value over the flight and its time.
struct PeakSpec {
  std::string name;  // "maxDynamicPressure", "aero.y1[2].max"
  enum class Sense { Max, Min };
  Sense sense = Sense::Max;
  /// The value at a step: a signal, or the product of dynamic pressure and the total angle of
  /// attack.
  SignalRef signal;
  bool qAlpha = false;
  std::string meaning;
};

/// The total angle of attack, from a signal or from the two flow angles as acos(cos a * cos b)
/// (clamped to [-1, 1], as the blocks form it).
struct TotalAngleSpec {
  bool fromFlowAngles = false;
  SignalRef angle;  // a signal in radians
  SignalRef angleOfAttack;
  SignalRef sideslip;
};

struct Campaign {
  std::filesystem::path file;
  std::string name;  // the file name without extension
  std::string description;
  Scenario base;
  int64_t cases = 0;
  uint64_t seed = 0;
  std::vector<Parameter> parameters;

  /// The signals a case observes, by reference ("qbar.y0", "trajectory.mach"; an element is
  /// picked as "aero.y1[2]" or by its name, "aero.y1.normal"): the scenario's log is replaced by
  /// these.
  std::vector<LogSpec> observed;
  SignalRef dynamicPressure;
  TotalAngleSpec totalAngle;
  std::vector<PeakSpec> peaks;
  /// What the blocks say of an observed port: its name, unit and, for a per-station port, the
  /// station coordinates in metres from the nose (empty where the block gives none).
  struct PortFacts {
    std::string name, unit, meaning;
    std::vector<std::string> elementNames;  // empty where the elements have no names
    std::vector<double> stationCoordinates;
    int width = 0;  // elements of the port
  };
  std::vector<PortFacts> observedFacts;  // one per observed signal
  std::vector<int> envelopes;            // logged indices of station signals
  std::vector<int> histories;            // logged indices of signals kept over time
  int historyCompression = 4;            // deflate level of the stored histories, 0 to 9

  std::filesystem::path pluginDir;  // searched first for the scenario's plug-ins
  std::filesystem::path outputDir;  // empty: results/<name>
  /// A digest of the campaign file, the scenario, every signal file and every plug-in file:
  /// stored cases belong to the campaign with the same digest.
  uint64_t fingerprint = 0;
};

/// Reads and checks a campaign file and its base scenario; throws InputError.
Campaign readCampaign(const std::filesystem::path& file,
                      const std::filesystem::path& pluginDir = {});

/// The campaign-error text: "FILE: PATH: message".
std::string campaignError(const Campaign& campaign, const std::string& path,
                          const std::string& message);

}  // namespace aeroloads
