// The constant data of lumped_sf besides its schedules: the coefficient tables of the three
// configurations (embedded from data/*.csv and common/data/*.csv at build time), the constants of
// each configuration and the parameter record AnchorSpans.
//
// Arrays chosen by configuration are indexed by configurationSlot: 1 and 2 are their own,
// every other value is configuration 3.
#pragma once

#include <cstddef>
#include <cstdint>

#include "aero_breakpoints.h"
#include "aero_shared.h"
#include "configuration.h"
#include "lumped_tables.h"
#include "total_angle_tables.h"

/// Lengths in metres, areas in square metres. The anchors are the first and the last reference
/// point coordinate of the configuration's stretch of the reference-point schedule; the damping
/// tables hold the damping with the reference point at each of them.
struct ConfigurationConstants {
  double referenceDiameter;
  double referenceArea;  // pi * (d * d) / 4 of referenceDiameter, to the bit
  double referenceLength;
  double anchorFirst;
  double anchorSecond;
};

/// The diameters and areas are the ones the loads block uses (aero_shared.h).
inline constexpr ConfigurationConstants configurationConstants[3] = {
    {referenceDiameter[0], referenceArea[0], 16.97, 9.852, 7.344},
    {referenceDiameter[1], referenceArea[1], 7.2531, 5.6715, 5.2345},
    {referenceDiameter[2], referenceArea[2], 2.8012, 1.6791, 1.6044},
};

/// The block's parameter record: the divisors of the damping blend, anchorSecond - anchorFirst
/// of each configuration in 8-byte arithmetic, pitch plane then yaw plane.
struct AnchorSpans {
  double pitch[3];
  double yaw[3];
};

constexpr AnchorSpans makeAnchorSpans() {
  AnchorSpans spans{};
  for (int slot = 0; slot < 3; ++slot) {
    const double span =
        configurationConstants[slot].anchorSecond - configurationConstants[slot].anchorFirst;
    spans.pitch[slot] = span;
    spans.yaw[slot] = span;
  }
  return spans;
}

inline constexpr AnchorSpans anchorSpans = makeAnchorSpans();
static_assert(sizeof(AnchorSpans) == 6 * sizeof(double));

/// The six tables of one configuration, each 24 Mach rows by its angle columns, column by column.
struct LumpedTables {
  const double* normalForce;    // 14 columns over signedAngleBreakpoints
  const double* moment;         // 14 columns over signedAngleBreakpoints
  const double* dampingFirst;   // 8 columns over angleMagnitudeBreakpoints
  const double* dampingSecond;  // 8 columns
  const double* axialForce;     // 8 columns
  const double* rollDamping;    // 8 columns
};

inline constexpr LumpedTables lumpedTables[3] = {
    {normalForceTable1, momentTable1, dampingTableFirst1, dampingTableSecond1, axialForceTable1,
     rollDampingTable1},
    {normalForceTable2, momentTable2, dampingTableFirst2, dampingTableSecond2, axialForceTable2,
     rollDampingTable2},
    {normalForceTable3, momentTable3, dampingTableFirst3, dampingTableSecond3, axialForceTable3,
     rollDampingTable3},
};

/// lookup2D arguments: last indices (Mach, angle) and the stride of the angle columns, from the
/// breakpoints that index the tables.
inline constexpr uint32_t signedAngleMaxIndex[2] = {machLastIndex, signedAngleLastIndex};
inline constexpr uint32_t angleMagnitudeMaxIndex[2] = {machLastIndex, angleMagnitudeLastIndex};
inline constexpr uint32_t machStride = std::size(machBreakpoints);

static_assert(std::size(normalForceTable1) == machStride * std::size(signedAngleBreakpoints) &&
              std::size(momentTable3) == machStride * std::size(signedAngleBreakpoints));
static_assert(std::size(dampingTableFirst1) == machStride * std::size(angleMagnitudeBreakpoints) &&
              std::size(dampingTableSecond3) == machStride * std::size(angleMagnitudeBreakpoints));
