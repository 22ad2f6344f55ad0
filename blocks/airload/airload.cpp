// airload_sf: the aerodynamic loads of the vehicle from its coefficient tables.
//
// From the axial and two cross velocity components and two angle offsets the block forms the two
// flow angles theta1 = u2 + atan2(u4, u0) and theta2 = u3 + atan2(u5, u0) and the total angle of
// attack acos(cos(theta1) * cos(theta2)). Outputs 0 and 1 are the sectional normal-force
// coefficients of the signed-angle tables at theta1 and theta2, outputs 2 and 3 the centre-of-
// pressure offsets of the absolute-angle tables at |theta1| and |theta2|, 79 stations each (0.0
// beyond the stations of the active configuration); output 4 is the reference area times the
// axial-force coefficient and output 5 the reference area times the reference diameter squared
// times the roll-damping coefficient, both over Mach number and absolute total angle of attack. The
// configuration (1: 79 stations, 2: 35, 3: 13) is played back from the configuration schedule at
// the simulation time.
#include <bit>
#include <cmath>
#include <cstdint>

#include "aero_breakpoints.h"
#include "airload_data.h"
#include "block.h"
#include "lookup.h"
#include "nonfinite.h"
#include "playback.h"
#include "schedule_data.h"
#include "station_coordinates.h"
#include "station_distributions.h"
#include "station_kernels.h"
#include "table_axes.h"

namespace {

// ---- Ports -----------------------------------------------------------------------------------

constexpr PortSpec stations(PortSpec port) {
  return withStations(port, "bodyStations", stationCoordinates);
}

// Outputs 0 and 1 are each station's sectional normal-force coefficient c = (dN/dx) / (qbar d):
// station j carries the load -qbar * d * dx_j * c_j, with the configuration's reference diameter
// d and the station's width dx_j. Outputs 2 and 3 say where that load acts: the offset of the
// station's centre of pressure from its centre, in station widths, positive aft.
constexpr PortSpec kOutputs[] = {
    stations(vectorPort(79, {"sectionNormalForce1", "1",
                             "sectional normal-force coefficient (dN/dx) / (qbar d) of each "
                             "station at the first flow angle"})),
    stations(vectorPort(79, {"sectionNormalForce2", "1",
                             "sectional normal-force coefficient (dN/dx) / (qbar d) of each "
                             "station at the second flow angle"})),
    stations(vectorPort(79, {"centreOfPressureOffset1", "1",
                             "offset of each station's centre of pressure from the station "
                             "centre, in station widths (positive aft), at the first flow "
                             "angle's magnitude"})),
    stations(vectorPort(79, {"centreOfPressureOffset2", "1",
                             "offset of each station's centre of pressure from the station "
                             "centre, in station widths (positive aft), at the second flow "
                             "angle's magnitude"})),
    vectorPort(1, {"axialForceArea", "m2", "reference area times the axial-force coefficient"}),
    vectorPort(
        1, {"rollDampingArea", "m4",
            "reference area times reference diameter squared times the roll-damping coefficient"}),
};

constexpr PortSpec kInputs[] = {
    vectorPort(
        1, {"axialVelocity", "m/s", "axial velocity component, x of both flow-angle arctangents"}),
    vectorPort(1, {"mach", "1", "Mach number, first coordinate of every table"}),
    vectorPort(1, {"angleOffset1", "rad", "added to the first arctangent"}),
    vectorPort(1, {"angleOffset2", "rad", "added to the second arctangent"}),
    vectorPort(
        1, {"crossVelocity1", "m/s", "first cross velocity component, y of the first arctangent"}),
    vectorPort(1, {"crossVelocity2", "m/s",
                   "second cross velocity component, y of the second arctangent"}),
};

// ---- Table axes ------------------------------------------------------------------------------

enum Axis : int { kMachAxis, kFlowAngle1Axis, kFlowAngle2Axis, kTotalAngleAxis, kTimeAxis };
constexpr TableAxisDescription kTableAxes[] = {
    machAxis,
    signedAngleAxis("flowAngle1", "first flow angle of the station tables of outputs 0 and 2"),
    signedAngleAxis("flowAngle2", "second flow angle of the station tables of outputs 1 and 3"),
    totalAngleAxis,
    scheduleTimeAxis,
};

// ---- Work ------------------------------------------------------------------------------------

constexpr DWorkSpec kTimeTableWork = {3, SS_POINTER};
constexpr DWorkSpec kSparePointer = {1, SS_POINTER};
constexpr DWorkSpec kInteger = {1, SS_INTEGER};

/// The 74 work vectors by group, in registration order. Work that no method reads or writes
/// (the spares) is registered all the same, so that the host sees the block's full work layout.
struct AirloadWork {
  WorkLayout<74> layout;
  int timeTables[12];    // TimeTable of schedules 0 to 11
  int previousIndices;   // previousIndex of schedules 0 to 11, in that order
  int absAngleModes[6];  // sign modes of the held absolute flow angles, by station set
  int totalAngleModes;   // the two sign modes of the total angle of attack (outputs 4 and 5)
};
constexpr AirloadWork makeWork() {
  AirloadWork w{};
  for (int k = 0; k < 7; ++k) w.timeTables[k] = w.layout.add(kTimeTableWork);
  w.layout.add(kSparePointer, 3);
  for (int k = 7; k < 12; ++k) {  // schedules 7 to 11 each with three spare pointers after it
    w.timeTables[k] = w.layout.add(kTimeTableWork);
    w.layout.add(kSparePointer, 3);
  }
  w.previousIndices = w.layout.add(kInteger, 12);
  w.layout.add(kInteger, 2);
  // Per held absolute angle (angle 1 and 2 of the 79-, 35- and 13-station sets): a spare vector
  // of one element per station, the sign mode, and (after all but the last) two spares.
  constexpr int kStations[6] = {79, 79, 35, 35, 13, 13};
  for (int a = 0; a < 6; ++a) {
    w.layout.add({kStations[a], SS_INTEGER});
    w.absAngleModes[a] = w.layout.add(kInteger);
    if (a < 5) w.layout.add(kInteger, 2);
  }
  w.totalAngleModes = w.layout.add(kInteger, 2);
  w.layout.add(kInteger, 6);
  return w;
}
constexpr AirloadWork kWork = makeWork();
static_assert(kWork.layout.size == 74, "every work vector registered");
static_assert(kWork.previousIndices == 30 && kWork.absAngleModes[0] == 45 &&
                  kWork.absAngleModes[5] == 65 && kWork.totalAngleModes == 66,
              "the work indices the block's description gives");

constexpr int kPreviousIndexWork = kWork.previousIndices;  // schedule k: kPreviousIndexWork + k

constexpr ScheduleBinding binding(int k, const double* run) {
  return {kWork.timeTables[k], kPreviousIndexWork + k, run};
}
// Schedules 0 to 5 play the configuration, 6 to 11 the reference point; no output depends on the
// reference point, so those six are bound and never played.
constexpr ScheduleBinding kSchedules[] = {
    binding(0, configurationPlayback),   binding(1, configurationPlayback),
    binding(2, configurationPlayback),   binding(3, configurationPlayback),
    binding(4, configurationPlayback),   binding(5, configurationPlayback),
    binding(6, referencePointPlayback),  binding(7, referencePointPlayback),
    binding(8, referencePointPlayback),  binding(9, referencePointPlayback),
    binding(10, referencePointPlayback), binding(11, referencePointPlayback),
};

// The sign-mode slots of the held absolute values.
enum ModeWork : int {
  kModeAbsAngle1Deg79 = kWork.absAngleModes[0],
  kModeAbsAngle2Deg79 = kWork.absAngleModes[1],
  kModeAbsAngle1Deg35 = kWork.absAngleModes[2],
  kModeAbsAngle2Deg35 = kWork.absAngleModes[3],
  kModeAbsAngle1Deg13 = kWork.absAngleModes[4],
  kModeAbsAngle2Deg13 = kWork.absAngleModes[5],
  kModeTotalAngleAxial = kWork.totalAngleModes,
  kModeTotalAngleRollDamping = kWork.totalAngleModes + 1,
};

/// The block's intermediate signals. Each flow angle is kept once per station set, each copy
/// with its own held absolute value; the copies always hold equal values.
struct BlockSignals {
  double angle1Deg79;
  double absAngle1Deg79;
  double angle2Deg79;
  double absAngle2Deg79;
  double angle1Deg35;
  double absAngle1Deg35;
  double angle2Deg35;
  double absAngle2Deg35;
  double angle1Deg13;
  double absAngle1Deg13;
  double angle2Deg13;
  double absAngle2Deg13;
  double totalAngleOfAttack;  // radians, 0 to pi
};

int32_t& modeOf(const SimStruct* S, ModeWork work) { return *dwork<int32_t>(S, work); }

/// The configuration slots of schedules 0 to 5 at the simulation time: each played-back value
/// truncated toward zero, 0 and 1 for configurations 1 and 2, 2 for every other value (3, and
/// the 0.0 played back before the first schedule time). Schedule 0 is played back first;
/// schedules 1 to 5 hold the same data and are played back at the same time, so each takes
/// schedule 0's interval and slot (followsLeader) instead of walking to them.
struct ConfigurationSlots {
  int of[6];
};

ConfigurationSlots playConfigurations(const SimStruct* S) {
  const double t = ssGetT(S);
  const auto* first = dwork<TimeTable>(S, kSchedules[0].tableWork);
  int32_t& firstIndex = *dwork<int32_t>(S, kPreviousIndexWork);
  ConfigurationSlots slots;
  slots.of[0] = configurationSlot(configurationNumber(holdPlayback(first, firstIndex, t)));
#pragma GCC unroll 5
  for (int k = 1; k < 6; ++k) {
    const auto* table = dwork<TimeTable>(S, kSchedules[k].tableWork);
    int32_t& index = *dwork<int32_t>(S, kPreviousIndexWork + k);
    slots.of[k] = followsLeader(table, index, t, first, firstIndex)
                      ? slots.of[0]
                      : configurationSlot(configurationNumber(holdPlayback(table, index, t)));
  }
  return slots;
}

double* outputOf(const SimStruct* S, int port) { return ssGetOutputPortRealSignal(S, port); }

// ---- Outputs ---------------------------------------------------------------------------------

/// What the station outputs pass on to the total-angle outputs of the same call.
struct FlowState {
  double theta1;  // radians
  double theta2;  // radians
  Cell mach;      // the one search of the Mach number that every table of the call shares
};

/// Outputs 0 to 3: the flow angles, their held absolute values in all three station sets, and
/// the station coefficients of the active set.
FlowState stationDistributions(SimStruct* S, const StationKernel& kernel, BlockSignals& signals,
                               int slot) {
  // The inputs are read before any output is written.
  const double u0 = inputValue(S, 0);
  const double mach = inputValue(S, 1);
  FlowState flow;
  flow.theta1 = inputValue(S, 2) + atan2Safe(inputValue(S, 4), u0);
  flow.theta2 = inputValue(S, 3) + atan2Safe(inputValue(S, 5), u0);
  const double angle1Deg = radiansToDegrees * flow.theta1;
  const double angle2Deg = radiansToDegrees * flow.theta2;
  checkAxis(S, kTimeAxis, ssGetT(S));
  checkAxis(S, kMachAxis, mach);
  checkAxis(S, kFlowAngle1Axis, angle1Deg);
  checkAxis(S, kFlowAngle2Axis, angle2Deg);

  signals.angle1Deg79 = angle1Deg;
  signals.absAngle1Deg79 = heldAbs(S, signals.angle1Deg79, modeOf(S, kModeAbsAngle1Deg79));
  signals.angle2Deg79 = angle2Deg;
  signals.absAngle2Deg79 = heldAbs(S, signals.angle2Deg79, modeOf(S, kModeAbsAngle2Deg79));
  signals.angle1Deg35 = angle1Deg;
  signals.absAngle1Deg35 = heldAbs(S, signals.angle1Deg35, modeOf(S, kModeAbsAngle1Deg35));
  signals.angle2Deg35 = angle2Deg;
  signals.absAngle2Deg35 = heldAbs(S, signals.angle2Deg35, modeOf(S, kModeAbsAngle2Deg35));
  signals.angle1Deg13 = angle1Deg;
  signals.absAngle1Deg13 = heldAbs(S, signals.angle1Deg13, modeOf(S, kModeAbsAngle1Deg13));
  signals.angle2Deg13 = angle2Deg;
  signals.absAngle2Deg13 = heldAbs(S, signals.angle2Deg13, modeOf(S, kModeAbsAngle2Deg13));

  // Every value is searched once. The station coefficients of the two inactive sets reach no
  // output and are not formed; the absolute angles of the active set are its own copies.
  flow.mach = findCell(mach, machBreakpoints);
  const double absAngle1Deg = slot == 0   ? signals.absAngle1Deg79
                              : slot == 1 ? signals.absAngle1Deg35
                                          : signals.absAngle1Deg13;
  const double absAngle2Deg = slot == 0   ? signals.absAngle2Deg79
                              : slot == 1 ? signals.absAngle2Deg35
                                          : signals.absAngle2Deg13;
  const StationCells cells{flow.mach, findCell(angle1Deg, signedAngleBreakpoints),
                           findCell(absAngle1Deg, angleMagnitudeBreakpoints),
                           findCell(angle2Deg, signedAngleBreakpoints),
                           findCell(absAngle2Deg, angleMagnitudeBreakpoints)};
  const auto* record = static_cast<const StationPairRecord*>(ssGetParameterRecord(S));
  writeStationOutputs(kernel, record, slot, cells,
                      {outputOf(S, 0), outputOf(S, 1), outputOf(S, 2), outputOf(S, 3)});
  return flow;
}

/// Outputs 4 and 5: the area-scaled axial-force and roll-damping coefficients over Mach number
/// and absolute total angle of attack, each with its own schedules and its own sign mode.
void totalAngleCoefficients(SimStruct* S, BlockSignals& signals, const FlowState& flow,
                            const ConfigurationSlots& slots) {
  const double area4 = referenceArea[slots.of[1]];
  const int slot4 = slots.of[2];
  signals.totalAngleOfAttack = totalAngleOfAttack(flow.theta1, flow.theta2);

  const double a4 =
      radiansToDegrees * heldAbs(S, signals.totalAngleOfAttack, modeOf(S, kModeTotalAngleAxial));
  const Cell cell4 = findCell(a4, angleMagnitudeBreakpoints);
  const double axialForce = interpolate2D(flow.mach, cell4, axialForceTables[slot4], kMachRows);
  outputOf(S, 4)[0] = area4 * axialForce;
  checkAxis(S, kTotalAngleAxis, a4);

  const double area5 = referenceArea[slots.of[3]];
  const int slot5 = slots.of[4];
  const double a5 = radiansToDegrees *
                    heldAbs(S, signals.totalAngleOfAttack, modeOf(S, kModeTotalAngleRollDamping));
  // Both held values of the total angle are the same unless their modes differ: the first
  // search then serves both lookups.
  const Cell cell5 = std::bit_cast<uint64_t>(a5) == std::bit_cast<uint64_t>(a4)
                         ? cell4
                         : findCell(a5, angleMagnitudeBreakpoints);
  const double rollDamping = interpolate2D(flow.mach, cell5, rollDampingTables[slot5], kMachRows);
  const double diameter = referenceDiameter[slots.of[5]];
  outputOf(S, 5)[0] = ((area5 * rollDamping) * diameter) * diameter;
}

void outputs(SimStruct* S, int_T) {
  const StationKernel* kernel = chosenStationKernel();
  if (kernel == nullptr) {
    ssSetErrorStatus(S, stationKernelRefusal());
    return;
  }
  BlockSignals& signals = *blockSignals<BlockSignals>(S);
  const ConfigurationSlots slots = playConfigurations(S);
  const FlowState flow = stationDistributions(S, *kernel, signals, slots.of[0]);
  totalAngleCoefficients(S, signals, flow, slots);
}

// ---- Zero crossings --------------------------------------------------------------------------

void zeroCrossings(SimStruct* S) {
  const BlockSignals& signals = *blockSignals<BlockSignals>(S);
  real_T* zc = ssGetNonsampledZCs(S);
  zc[0] = signals.angle1Deg79;
  zc[1] = signals.angle2Deg79;
  zc[2] = signals.angle1Deg35;
  zc[3] = signals.angle2Deg35;
  zc[4] = signals.angle1Deg13;
  zc[5] = signals.angle2Deg13;
  zc[6] = signals.totalAngleOfAttack;
  zc[7] = signals.totalAngleOfAttack;
}

}  // namespace

extern const BlockDeclaration blockDeclaration = {
    .name = AEROLOADS_SFUNCTION_NAME,
    .outputPorts = kOutputs,
    .inputPorts = kInputs,
    .dwork = kWork.layout.vectors,
    .numZeroCrossings = 8,
    .blockSignalsReals = realsIn<BlockSignals>(),
    .parameterRecord = &stationPairRecord,
    .checksums = {0x3C9E5A17U, 0xA4D2068BU, 0x71F3C2E9U, 0x0E8B7D46U},
    .schedules = kSchedules,
    .mdlOutputs = outputs,
    .mdlZeroCrossings = zeroCrossings,
    .tableAxes = kTableAxes,
    .eventTimes = configurationChangeEvents,
};
