// lumpload_sf: totals of two 79-station load vectors and their moments about the moment
// reference point, which moves with time; and two products of scalar inputs.
//
// The lever arm of each station is the station's offset from the reference point, taken by the
// interpolation run-time routine at that configuration's lever-arm points. The reference points of
// all three configurations are played back on every call; the played-back configuration picks
// one, whose arms are formed, and stations beyond the active configuration get an arm of 0.0
// (their loads still count in the totals).
#include <array>

#include "block.h"
#include "configuration.h"
#include "lumpload_tables.h"
#include "mwdsp.h"
#include "playback.h"
#include "schedule_data.h"
#include "station_coordinates.h"
#include "table_axes.h"

namespace {

constexpr int kStations = 79;
constexpr double kMinusOne = -1.0;
constexpr double kHalf = 0.5;

// In a vehicle diagram the two station loads are the normal and the side load on each station, a
// and b the area-scaled axial-force coefficient and the dynamic pressure, c, d and e the
// half density times speed, the roll rate and the area-scaled roll-damping coefficient.
constexpr PortSpec kOutputs[] = {
    vectorPort(1, {"axialForce", "N", "-1.0 * (a * b)"}),
    matrixPort(1, 1, {"sideLoadTotal", "N", "total of input 1 over the 79 stations"}),
    matrixPort(1, 1, {"normalLoadTotal", "N", "total of input 0 over the 79 stations"}),
    vectorPort(1, {"rollDampingMoment", "N m", "0.5 * ((c * d) * e)"}),
    matrixPort(1, 1,
               {"normalLoadMoment", "N m", "moment of input 0 about the moment reference point"}),
    matrixPort(1, 1,
               {"sideLoadMoment", "N m",
                "-1.0 times the moment of input 1 about the moment reference point"}),
};

constexpr PortSpec stations(PortSpec port) {
  return withStations(port, "bodyStations", stationCoordinates);
}

constexpr PortSpec kInputs[] = {
    stations(matrixPort(
        kStations, 1,
        {"stationNormalLoad", "N", "per-station load, first component, station 0 first"})),
    stations(matrixPort(
        kStations, 1,
        {"stationSideLoad", "N", "per-station load, second component, station 0 first"})),
    vectorPort(1,
               {"axialForceArea", "m2", "factor a: reference area times axial-force coefficient"}),
    vectorPort(1, {"dynamicPressure", "Pa", "factor b"}),
    vectorPort(1, {"halfDensitySpeed", "kg/(m2 s)", "factor c: 0.5 * density * speed"}),
    vectorPort(1, {"rollRate", "rad/s", "factor d"}),
    withoutFeedthrough(vectorPort(1, {"unused6", "1", "not read"})),
    withoutFeedthrough(vectorPort(1, {"unused7", "1", "not read"})),
    vectorPort(1,
               {"rollDampingArea", "m4",
                "factor e: reference area times diameter squared times roll-damping coefficient"}),
};

enum Axis : int { kTimeAxis };
constexpr TableAxisDescription kTableAxes[] = {scheduleTimeAxis};

// The TimeTable of each of the four playback instances, then the previousIndex of each.
struct LumpLoadWork {
  WorkLayout<8> layout;
  int timeTables;
  int previousIndices;
};
constexpr LumpLoadWork makeWork() {
  LumpLoadWork w{};
  w.timeTables = w.layout.add({3, SS_POINTER}, 4);
  w.previousIndices = w.layout.add({1, SS_INTEGER}, 4);
  return w;
}
constexpr LumpLoadWork kWork = makeWork();
static_assert(kWork.layout.size == 8, "every work vector registered");

// Instance 0 plays the configuration, instances 1 to 3 the reference point; each previousIndex
// lies kIndexOffset places after its TimeTable.
constexpr int kConfigurationTable = kWork.timeTables;
constexpr int kReferencePointTable[3] = {kWork.timeTables + 1, kWork.timeTables + 2,
                                         kWork.timeTables + 3};
constexpr int kIndexOffset = kWork.previousIndices - kWork.timeTables;

// Instance 0 plays the configuration; instances 1 to 3 the reference point of configurations 1
// to 3. All three reference-point instances read the same constant run.
constexpr ScheduleBinding kSchedules[] = {
    {kConfigurationTable, kConfigurationTable + kIndexOffset, configurationPlayback},
    {kReferencePointTable[0], kReferencePointTable[0] + kIndexOffset, referencePointPlayback},
    {kReferencePointTable[1], kReferencePointTable[1] + kIndexOffset, referencePointPlayback},
    {kReferencePointTable[2], kReferencePointTable[2] + kIndexOffset, referencePointPlayback},
};

static_assert(std::size(stationCoordinates) == kStations);

/// One configuration: how many stations it has and where their lever arms are taken.
struct ArmConfiguration {
  int32_t stations;
  const double* leverArmPoints;
};
constexpr ArmConfiguration kConfigurations[3] = {
    {static_cast<int32_t>(std::size(leverArmPoints1)), leverArmPoints1},
    {static_cast<int32_t>(std::size(leverArmPoints2)), leverArmPoints2},
    {static_cast<int32_t>(std::size(leverArmPoints3)), leverArmPoints3},
};
static_assert(std::size(leverArmPoints1) == 79 && std::size(leverArmPoints2) == 35 &&
              std::size(leverArmPoints3) == 13);

/// The 1-based positions 1, 2, ..., 79 through which arm vectors are assigned.
constexpr auto kAssignmentPositions = [] {
  std::array<int32_t, kStations> positions{};
  for (int i = 0; i < kStations; ++i) positions[i] = i + 1;
  return positions;
}();

double in(const SimStruct* S, int port, int element = 0) { return inputValue(S, port, element); }

/// Two independent sums side by side, one per lane: each lane takes exactly the additions and
/// products of the scalar code, in the same order (SSE2 on x86, a scalar pair elsewhere).
typedef double LoadPair __attribute__((vector_size(16)));

// The arm vector of a configuration goes to positions 1 to N: its element i to lever arm i.
constexpr bool assignsArmIToStationI() {
  for (int i = 0; i < kStations; ++i) {
    if (kAssignmentPositions[i] != i + 1) return false;
  }
  return true;
}
static_assert(assignsArmIToStationI());

/// The lever arms of the active configuration: its arm vector, then the zero base beyond its
/// stations. Only that configuration's arms are formed: the other two reach no output, and the
/// interpolation routine has no effect but its result.
void leverArmsOf(int chosen, double r, double (&leverArms)[kStations]) {
  const int32_t n = kConfigurations[chosen].stations;
  double offsets[kStations];
  for (int i = 0; i < n; ++i) offsets[i] = stationCoordinates[i] - r;
  MWDSP_Interp_Lin_D(leverArms, offsets, kConfigurations[chosen].leverArmPoints, n, 1, n, 1);
  for (int i = n; i < kStations; ++i) leverArms[i] = 0.0;
}

void outputs(SimStruct* S, int_T) {
  const double t = ssGetT(S);
  checkAxis(S, kTimeAxis, t);
  const double output0 = kMinusOne * (in(S, 2) * in(S, 3));
  const double output3 = kHalf * ((in(S, 4) * in(S, 5)) * in(S, 8));

  const double v = holdPlayback(dwork<TimeTable>(S, kConfigurationTable),
                                *dwork<int32_t>(S, kConfigurationTable + kIndexOffset), t);
  // Every reference-point instance is played back on every call: each remembers its interval.
  double referencePoint[3];
  for (int c = 0; c < 3; ++c) {
    const int table = kReferencePointTable[c];
    referencePoint[c] =
        linearPlayback(dwork<TimeTable>(S, table), *dwork<int32_t>(S, table + kIndexOffset), t);
  }
  const int chosen = configurationSlot(configurationNumber(v));
  double leverArms[kStations];
  leverArmsOf(chosen, referencePoint[chosen], leverArms);

  // The totals (outputs 2 and 1) and the moments (outputs 4 and 5 before their gain): four chains
  // of additions from station 0 upward, advancing side by side, input 0 in lane 0 and input 1 in
  // lane 1, each load read once.
  InputRealPtrsType loads0 = ssGetInputPortRealSignalPtrs(S, 0);
  InputRealPtrsType loads1 = ssGetInputPortRealSignalPtrs(S, 1);
  LoadPair loads = {*loads0[0], *loads1[0]};
  LoadPair totals = loads;
  LoadPair moments = loads * leverArms[0];
  for (int i = 1; i < kStations; ++i) {
    loads = LoadPair{*loads0[i], *loads1[i]};
    totals = totals + loads;
    moments = moments + loads * leverArms[i];
  }

  outputValue(S, 0) = output0;
  outputValue(S, 1) = totals[1];
  outputValue(S, 2) = totals[0];
  outputValue(S, 3) = output3;
  outputValue(S, 4) = moments[0];
  outputValue(S, 5) = kMinusOne * moments[1];
}

}  // namespace

extern const BlockDeclaration blockDeclaration = {
    .name = AEROLOADS_SFUNCTION_NAME,
    .outputPorts = kOutputs,
    .inputPorts = kInputs,
    .dwork = kWork.layout.vectors,
    .checksums = {0x3C1F8A27U, 0x9B04D6E1U, 0x52E7C3A8U, 0xD16B0F94U},
    .schedules = kSchedules,
    .mdlOutputs = outputs,
    .tableAxes = kTableAxes,
    .eventTimes = configurationChangeEvents,
};
