// The declaration every block makes, and what the block skeleton offers its outputs code.
//
// A block source defines one `blockDeclaration`: its ports, work vectors, zero crossings, block
// signals, parameter record, checksum words, schedules and its two computations. The skeleton
// (skeleton.cpp) turns that declaration into the eight host methods; binding.cpp is the plug-in's
// mexFunction. Neither knows anything block-specific.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "simstruct.h"

enum class PortShape : uint8_t { Vector, Matrix };

/// What a port carries, for a person and for the host's results: a short lowerCamelCase name,
/// an SI unit ("1" for a coefficient) and a one-line meaning.
struct PortAbout {
  const char* name;
  const char* unit;
  const char* meaning;
};

/// One port: a vector of `rows` elements or a rows-by-cols matrix, (inputs only) whether it has
/// direct feedthrough, and its description, which the skeleton hands to the host at registration.
struct PortSpec {
  PortShape shape;
  int32_t rows;
  int32_t cols;
  bool feedthrough;
  PortDescription about;
};

constexpr PortDescription describe(const PortAbout& about) {
  return {about.name, about.unit, about.meaning, nullptr, nullptr, nullptr, nullptr};
}
constexpr PortSpec vectorPort(int32_t width, const PortAbout& about) {
  return {PortShape::Vector, width, 1, true, describe(about)};
}
constexpr PortSpec matrixPort(int32_t rows, int32_t cols, const PortAbout& about) {
  return {PortShape::Matrix, rows, cols, true, describe(about)};
}
/// An input whose feedthrough flag keeps the host's default 0.
constexpr PortSpec withoutFeedthrough(PortSpec port) {
  port.feedthrough = false;
  return port;
}
/// A port whose elements mean different things, one name per element.
template <size_t N>
constexpr PortSpec withElements(PortSpec port, const char* const (&names)[N]) {
  if (static_cast<int32_t>(N) != port.rows * port.cols) throw "one element name per element";
  port.about.elementNames = names;
  return port;
}
/// A port whose elements differ in unit, one unit per element; the port's own unit then lists
/// them in element order, separated by ", ".
template <size_t N>
constexpr PortSpec withElementUnits(PortSpec port, const char* const (&units)[N]) {
  if (static_cast<int32_t>(N) != port.rows * port.cols) throw "one unit per element";
  port.about.elementUnits = units;
  return port;
}
/// A port of one element per body station of `stationSet`, station 0 first; `coordinates`
/// (metres from the nose, one per element) where the block's data has them.
constexpr PortSpec withStations(PortSpec port, const char* stationSet,
                                const double* coordinates = nullptr) {
  port.about.stationSet = stationSet;
  port.about.stationCoordinates = coordinates;
  return port;
}

/// One DWork vector; its name is "DWORK" followed by its index.
struct DWorkSpec {
  int32_t width;
  DataTypeId type;
};

/// A block's work layout built group by group in registration order; add() hands back where each
/// group begins, so that no work index is counted by hand.
template <size_t N>
struct WorkLayout {
  std::array<DWorkSpec, N> vectors{};
  int size = 0;
  /// `count` vectors of the given width and type; the index of the first.
  constexpr int add(DWorkSpec vector, int count = 1) {
    const int first = size;
    for (int i = 0; i < count; ++i) vectors[size++] = vector;
    return first;
  }
};

/// A time-table playback instance bound in mdlStart: the TimeTable DWork gets the addresses of
/// the time vector and of the value vector that follows it, the previousIndex DWork gets 0.
struct ScheduleBinding {
  int32_t tableWork;
  int32_t indexWork;
  const double* timeVector;
};

/// What a block source declares. Members with a default may be left out: a stateless block gives
/// its name, ports, checksum words and outputs method only.
struct BlockDeclaration {
  const char* name;  // the S-function name, which is also the plug-in's file name
  std::span<const PortSpec> outputPorts;
  std::span<const PortSpec> inputPorts;
  std::span<const DWorkSpec> dwork = {};
  int32_t numZeroCrossings = 0;
  int32_t blockSignalsReals = 0;          // size of BlockSignals in 8-byte reals; 0 for none
  const void* parameterRecord = nullptr;  // handed to the host's parameter-record slot
  uint32_t checksums[4];
  std::span<const ScheduleBinding> schedules = {};
  void (*mdlOutputs)(SimStruct* S, int_T tid);
  void (*mdlZeroCrossings)(SimStruct* S) = nullptr;  // null: the host gets the stub
  /// The axes of the block's tables; mdlOutputs checks each value it looks up (checkAxis).
  std::span<const TableAxisDescription> tableAxes = {};
  /// The times at which the block's own schedules step (configuration changes).
  std::span<const BlockEventTime> eventTimes = {};
};

/// Defined by each block source.
extern const BlockDeclaration blockDeclaration;

/// Tells the host when `value`, about to be looked up along table axis `axis` of this block, lies
/// outside the data of that axis; the lookup goes on and extrapolates as before. Two comparisons,
/// both false for a NaN, which is no extrapolation to report.
inline void checkAxis(SimStruct* S, int axis, double value) {
  const TableAxisDescription& a = blockDeclaration.tableAxes[axis];
  if (value < a.low || value > a.high) ssReportOutOfRange(S, axis, value);
}

/// The per-instance record hung on the host's user-data slot. Member 0 is the block's
/// BlockSignals (null for blocks without one); the other two stay null.
struct InstanceData {
  void* blockSignals;
  void* unused1;
  void* unused2;
};

/// The block's BlockSignals record, a struct of 8-byte reals.
template <class Signals>
inline Signals* blockSignals(const SimStruct* S) {
  return static_cast<Signals*>(static_cast<InstanceData*>(ssGetUserData(S))->blockSignals);
}

template <class Signals>
constexpr int32_t realsIn() {
  static_assert(sizeof(Signals) % sizeof(double) == 0, "BlockSignals holds 8-byte reals only");
  return static_cast<int32_t>(sizeof(Signals) / sizeof(double));
}

/// Element `element` of input `port`, read through the host's pointer for that element.
inline double inputValue(const SimStruct* S, int port, int element = 0) {
  return *ssGetInputPortRealSignalPtrs(S, port)[element];
}

/// Element `element` of output `port`, in the host's contiguous storage of that port.
inline double& outputValue(const SimStruct* S, int port, int element = 0) {
  return ssGetOutputPortRealSignal(S, port)[element];
}

/// DWork data of a given element type.
template <class T>
inline T* dwork(const SimStruct* S, int index) {
  return static_cast<T*>(ssGetDWork(S, index));
}

/// The absolute value with its sign decided in major time steps only: in a major step `mode`
/// becomes 1 if 0.0 <= x and 0 otherwise (NaN gives 0); in a minor step it keeps the last
/// decision. Each use of heldAbs owns its own mode element.
inline double heldAbs(const SimStruct* S, double x, int32_t& mode) {
  if (ssIsMajorTimeStep(S)) mode = 0.0 <= x ? 1 : 0;
  return mode > 0 ? x : -x;
}
