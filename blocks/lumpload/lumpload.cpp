// lumpload_sf: totals of two 79-station load vectors and their moments about the moment
// reference point, which moves with time; and two products of scalar inputs.
//
// The lever arm of each station is the station's offset from the reference point, taken by the
// interpolation run-time routine at that configuration's lever-arm points. The arms of all three
// configurations are formed on every call; the played-back configuration picks one, and stations
// beyond the active configuration get an arm of 0.0 (their loads still count in the totals).
#include <array>

#include "block.h"
#include "configuration.h"
#include "lumpload_tables.h"
#include "mwdsp.h"
#include "playback.h"
#include "schedule_data.h"
#include "table_axes.h"

namespace {

constexpr int kStations = 79;
constexpr double kMinusOne = -1.0;
constexpr double kHalf = 0.5;

// In a vehicle diagram the two station loads are the normal and the side load per unit reference
// area, a and b the area-scaled axial-force coefficient and the dynamic pressure, c, d and e the
// half density times speed, the roll rate and the area-scaled roll-damping coefficient.
constexpr PortSpec kOutputs[] = {
    vectorPort(1, {"axialForce", "N", "-1.0 * (a * b)"}),
    matrixPort(1, 1, {"sideLoadTotal", "Pa", "total of input 1 over the 79 stations"}),
    matrixPort(1, 1, {"normalLoadTotal", "Pa", "total of input 0 over the 79 stations"}),
    vectorPort(1, {"rollDampingMoment", "N m", "0.5 * ((c * d) * e)"}),
    matrixPort(1, 1, {"normalLoadMoment", "Pa m",
                      "moment of input 0 about the moment reference point"}),
    matrixPort(1, 1, {"sideLoadMoment", "Pa m",
                      "-1.0 times the moment of input 1 about the moment reference point"}),
};

constexpr PortSpec stations(PortSpec port) {
  return withStations(port, "bodyStations", stationCoordinates);
}

constexpr PortSpec kInputs[] = {
    stations(matrixPort(kStations, 1, {"stationNormalLoad", "Pa",
                                       "per-station load, first component, station 0 first"})),
    stations(matrixPort(kStations, 1, {"stationSideLoad", "Pa",
                                       "per-station load, second component, station 0 first"})),
    vectorPort(1, {"axialForceArea", "m2", "factor a: reference area times axial-force coefficient"}),
    vectorPort(1, {"dynamicPressure", "Pa", "factor b"}),
    vectorPort(1, {"halfDensitySpeed", "kg/(m2 s)", "factor c: 0.5 * density * speed"}),
    vectorPort(1, {"rollRate", "rad/s", "factor d"}),
    withoutFeedthrough(vectorPort(1, {"unused6", "1", "not read"})),
    withoutFeedthrough(vectorPort(1, {"unused7", "1", "not read"})),
    vectorPort(1, {"rollDampingArea", "m4",
                   "factor e: reference area times diameter squared times roll-damping coefficient"}),
};

enum Axis : int { kTimeAxis };
constexpr TableAxisDescription kTableAxes[] = {scheduleTimeAxis};

// The TimeTable of each playback instance, then its previousIndex four places after it.
constexpr int kConfigurationTable = 0;
constexpr int kReferencePointTable[3] = {1, 2, 3};
constexpr int kIndexOffset = 4;

constexpr DWorkSpec kDWork[] = {
    {3, SS_POINTER}, {3, SS_POINTER}, {3, SS_POINTER}, {3, SS_POINTER},
    {1, SS_INTEGER}, {1, SS_INTEGER}, {1, SS_INTEGER}, {1, SS_INTEGER},
};

// Instance 0 plays the configuration; instances 1 to 3 the reference point of configurations 1
// to 3. All three reference-point instances read the same constant run.
constexpr ScheduleBinding kSchedules[] = {
    {0, 4, configurationPlayback},
    {1, 5, referencePointPlayback},
    {2, 6, referencePointPlayback},
    {3, 7, referencePointPlayback},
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

double stationTotal(const SimStruct* S, int port) {
  double sum = in(S, port, 0);
  for (int i = 1; i < kStations; ++i) sum = sum + in(S, port, i);
  return sum;
}

double moment(const SimStruct* S, int port, const double* leverArms) {
  double products[kStations];
  for (int i = 0; i < kStations; ++i) products[i] = in(S, port, i) * leverArms[i];
  double sum = products[0];
  for (int i = 1; i < kStations; ++i) sum = sum + products[i];
  return sum;
}

void outputs(SimStruct* S, int_T) {
  const double t = ssGetT(S);
  checkAxis(S, kTimeAxis, t);
  outputValue(S, 0) = kMinusOne * (in(S, 2) * in(S, 3));
  outputValue(S, 1) = stationTotal(S, 1);
  outputValue(S, 2) = stationTotal(S, 0);
  outputValue(S, 3) = kHalf * ((in(S, 4) * in(S, 5)) * in(S, 8));

  const double v = holdPlayback(dwork<TimeTable>(S, kConfigurationTable),
                                *dwork<int32_t>(S, kConfigurationTable + kIndexOffset), t);

  double arms[3][kStations];
  for (int c = 0; c < 3; ++c) {
    const int table = kReferencePointTable[c];
    const double r =
        linearPlayback(dwork<TimeTable>(S, table), *dwork<int32_t>(S, table + kIndexOffset), t);
    const int32_t n = kConfigurations[c].stations;
    double offsets[kStations];
    for (int i = 0; i < n; ++i) offsets[i] = stationCoordinates[i] - r;
    MWDSP_Interp_Lin_D(arms[c], offsets, kConfigurations[c].leverArmPoints, n, 1, n, 1);
  }

  const int32_t selector = configurationNumber(v);
  const int chosen = configurationSlot(selector);
  double leverArms[kStations] = {};  // the zero base
  for (int i = 0; i < kConfigurations[chosen].stations; ++i) {
    leverArms[kAssignmentPositions[i] - 1] = arms[chosen][i];
  }

  outputValue(S, 4) = moment(S, 0, leverArms);
  outputValue(S, 5) = kMinusOne * moment(S, 1, leverArms);
}

}  // namespace

extern const BlockDeclaration blockDeclaration = {
    .name = AEROLOADS_SFUNCTION_NAME,
    .outputPorts = kOutputs,
    .inputPorts = kInputs,
    .dwork = kDWork,
    .checksums = {0x3C1F8A27U, 0x9B04D6E1U, 0x52E7C3A8U, 0xD16B0F94U},
    .schedules = kSchedules,
    .mdlOutputs = outputs,
    .tableAxes = kTableAxes,
    .eventTimes = configurationChangeEvents,
};
