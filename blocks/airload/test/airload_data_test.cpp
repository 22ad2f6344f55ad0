// The embedded data of airload_sf: the arrays the plug-in compiles, read through the lookup
// routines where the block looks them up. Stated values are checked to their last written digit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>
#include <string>

#include "airload_data.h"
#include "exact_values.h"
#include "lookup.h"
#include "station_layout.h"

namespace {

using aeroloads::testing::bitsOf;
using aeroloads::testing::expectStated;

// The spans view the embedded arrays in place, so the checks see the stored bits. In values Mach
// varies fastest, then angle, then station: with 14 angle points the entry for Mach point m, angle
// point j and station s is at m + 24 * j + 336 * s, with 8 angle points at m + 24 * j + 192 * s.
struct StationTable {
  const char* name;
  std::span<const double> values;
  std::span<const double> mach;
  std::span<const double> angle;
  std::span<const double> station;
  int stations;
};

const StationTable signedTables[] = {
    {"signedAngleTable79", signedAngleTable79, signedAngleTable79_mach,
     signedAngleTable79_angle_deg, signedAngleTable79_station, 79},
    {"signedAngleTable35", signedAngleTable35, signedAngleTable35_mach,
     signedAngleTable35_angle_deg, signedAngleTable35_station, 35},
    {"signedAngleTable13", signedAngleTable13, signedAngleTable13_mach,
     signedAngleTable13_angle_deg, signedAngleTable13_station, 13},
};
const StationTable absTables[] = {
    {"absAngleTable79", absAngleTable79, absAngleTable79_mach, absAngleTable79_angle_deg,
     absAngleTable79_station, 79},
    {"absAngleTable35", absAngleTable35, absAngleTable35_mach, absAngleTable35_angle_deg,
     absAngleTable35_station, 35},
    {"absAngleTable13", absAngleTable13, absAngleTable13_mach, absAngleTable13_angle_deg,
     absAngleTable13_station, 13},
};

void expectSameBits(std::span<const double> expected, std::span<const double> actual) {
  // The size check comes first because it leaves this helper before the loop could read past a
  // shorter span; it does not end the calling test. Bits are compared so that 0.0 and -0.0 count
  // as different.
  ASSERT_EQ(expected.size(), actual.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_BITS_EQ(expected[i], actual[i]);
}

TEST(StationTables, AxesAreTheBreakpointsAndStationIndices) {
  for (const auto& t : signedTables) {
    SCOPED_TRACE(t.name);
    expectSameBits(machBreakpoints, t.mach);
    expectSameBits(signedAngleBreakpoints, t.angle);
    ASSERT_EQ(t.station.size(), static_cast<size_t>(t.stations));
    for (int s = 0; s < t.stations; ++s) EXPECT_EQ(t.station[s], s);
  }
  for (const auto& t : absTables) {
    SCOPED_TRACE(t.name);
    expectSameBits(machBreakpoints, t.mach);
    expectSameBits(angleMagnitudeBreakpoints, t.angle);
    ASSERT_EQ(t.station.size(), static_cast<size_t>(t.stations));
  }
}

TEST(StationTables, SignedTablesAreOddToTheBit) {
  for (const auto& t : signedTables) {
    SCOPED_TRACE(t.name);
    for (int s = 0; s < t.stations; ++s) {
      for (int j = 0; j < 14; ++j) {
        for (int m = 0; m < 24; ++m) {
          const double here = t.values[m + 24 * j + 336 * s];
          // Angle point j mirrors 13 - j: for Mach point 5, angle point 3 and station 2 the entry
          // at 5 + 72 + 672 = 749 is held against the one at 5 + 240 + 672 = 917.
          const double mirror = t.values[m + 24 * (13 - j) + 336 * s];
          // Negation flips the sign bit even of a zero, so a stored 0.0 would need -0.0 as its
          // mirror. The assertion in station_sets.cpp refuses -0.0, so together the two checks
          // keep zeros out of the signed tables.
          ASSERT_EQ(bitsOf(here), bitsOf(-mirror))
              << "mach " << m << " angle " << j << " station " << s;
        }
      }
    }
  }
}

TEST(StationTables, AbsoluteTablesAreFlatFromZeroToTwoDegreesToTheBit) {
  for (const auto& t : absTables) {
    SCOPED_TRACE(t.name);
    for (int s = 0; s < t.stations; ++s) {
      for (int m = 0; m < 24; ++m) {
        // Offsets 0 and 24 are the first two angle points. Equal bits make the slope between them
        // exactly zero, so a negative angle, which a held sign can produce, still reads the value
        // at 0 degrees when this interval is extended.
        ASSERT_EQ(bitsOf(t.values[m + 192 * s]), bitsOf(t.values[m + 24 + 192 * s]))
            << "mach " << m << " station " << s;
      }
    }
  }
}

TEST(StationTables, ConfigurationTwoIsItsOwnDataNotASlice) {
  const int entries = 24 * 14 * 35;
  int different = 0;
  for (int i = 0; i < entries; ++i) different += signedAngleTable35[i] != signedAngleTable79[i];
  // The cast comes before the division, which between integers would give 0 for anything but a
  // full count. Of the 11760 entries, the bounds accept 6469 to 7643 that differ.
  const double share = static_cast<double>(different) / entries;
  EXPECT_GT(share, 0.55);
  EXPECT_LT(share, 0.65);
}

struct Range {
  const char* name;
  std::span<const double> values;
  // The limits are text because the written digits set how closely they are checked: -3.470 asks
  // for one more digit than -3.47, a difference a double could not carry.
  const char* low;
  const char* high;
};

TEST(StationTables, ValueRanges) {
  const Range ranges[] = {
      {"signedAngleTable79", signedAngleTable79, "-2.232", "2.232"},
      {"signedAngleTable35", signedAngleTable35, "-0.7534", "0.7534"},
      {"signedAngleTable13", signedAngleTable13, "-0.3923", "0.3923"},
      {"absAngleTable79", absAngleTable79, "-13.29", "13.11"},
      {"absAngleTable35", absAngleTable35, "-3.470", "3.323"},
      {"absAngleTable13", absAngleTable13, "-1.476", "2.113"},
      {"axialForceTable1", axialForceTable1, "0.0813", "0.8532"},
      {"axialForceTable2", axialForceTable2, "0.0611", "0.6143"},
      {"axialForceTable3", axialForceTable3, "0.0559", "0.5624"},
      {"rollDampingTable1", rollDampingTable1, "-24.355", "-5.3753"},
      {"rollDampingTable2", rollDampingTable2, "-7.7126e-05", "-3.9e-05"},
      {"rollDampingTable3", rollDampingTable3, "-4.3439e-05", "-2.1966e-05"},
  };
  for (const auto& r : ranges) {
    SCOPED_TRACE(r.name);
    const auto [low, high] = std::minmax_element(r.values.begin(), r.values.end());
    expectStated(*low, r.low);
    expectStated(*high, r.high);
  }
}

// A station coefficient as the block forms it: findInterval on Mach and angle, the station's
// pair from the parameter record, clampIndex, interpolate3D.
double stationCoefficient(const double* table, const double* angleBreakpoints, uint32_t angleMax,
                          double angleIndexLimit, const uint32_t strides[3], const double* pairs,
                          double stationLimit, double mach, double angle, int station) {
  double fm = 0.0;
  double fa = 0.0;
  const uint32_t km = findInterval(mach, machBreakpoints, 23, fm);
  const uint32_t ka = findInterval(angle, angleBreakpoints, angleMax, fa);
  // Each index is held to the last point but one, because the interpolation also reads the next
  // point. Station 40 has the pair (40, 0.0) at pairs[80] and pairs[81]; station 78 has (77, 1.0)
  // at pairs[156] and pairs[157] and so ends on column 78.
  const uint32_t k[3] = {clampIndex(km, machIndexLimit), clampIndex(ka, angleIndexLimit),
                         clampIndex(pairs[2 * station], stationLimit)};
  const double f[3] = {fm, fa, pairs[2 * station + 1]};
  return interpolate3D(k, f, table, strides);
}

// Distances in values to the next Mach point, angle point and station: 24 Mach points make one
// angle row, and 14 or 8 such rows make one station, 336 or 192 values.
constexpr uint32_t signedStrides[3] = {1, 24, 336};
constexpr uint32_t absStrides[3] = {1, 24, 192};

struct Telling {
  int station;
  double angle;
  const char* stated;
};

TEST(StationTables, TellingEntriesOfConfigurationOneAtMachOne) {
  const Telling signedEntries[] = {{0, 2.0, "-0.002785"}, {0, 20.0, "0.008119"},
                                   {40, 2.0, "0.02891"},  {40, 20.0, "0.3865"},
                                   {78, 2.0, "0.04341"},  {78, 20.0, "0.6015"}};
  for (const auto& e : signedEntries) {
    SCOPED_TRACE(testing::Message() << "signed station " << e.station << " at " << e.angle);
    expectStated(
        stationCoefficient(signedAngleTable79, signedAngleBreakpoints, 13, signedAngleIndexLimit,
                           signedStrides, stationPairRecord.firstAngle79, stationIndexLimit[0], 1.0,
                           e.angle, e.station),
        e.stated);
  }
  const Telling absEntries[] = {{40, 0.0, "0.8282"},
                                {40, 2.0, "0.8282"},
                                {40, 4.0, "0.6491"},
                                {40, 10.0, "2.78"},
                                {40, 20.0, "0.8142"}};
  for (const auto& e : absEntries) {
    SCOPED_TRACE(testing::Message() << "absolute station 40 at " << e.angle);
    expectStated(stationCoefficient(absAngleTable79, angleMagnitudeBreakpoints, 7,
                                    absAngleIndexLimit, absStrides, stationPairRecord.secondAngle79,
                                    stationIndexLimit[0], 1.0, e.angle, e.station),
                 e.stated);
  }
}

TEST(StationTables, ZeroDegreesGivesExactlyZeroAtEveryStation) {
  // The table is odd to the bit, so angle points 6 and 7 hold opposite values that must cancel to
  // +0.0 when 0 degrees falls halfway between them; a rounding residue or -0.0 would fail.
  for (int s = 0; s < 79; ++s) {
    EXPECT_BITS_EQ(
        0.0, stationCoefficient(signedAngleTable79, signedAngleBreakpoints, 13,
                                signedAngleIndexLimit, signedStrides,
                                stationPairRecord.firstAngle79, stationIndexLimit[0], 1.3, 0.0, s));
  }
}

// The last index on the Mach and angle axes, one more than the clamp limits 22 and 6 used for the
// station tables.
constexpr uint32_t totalAngleMaxIndex[2] = {23, 7};

TEST(TotalAngleTables, AxialForceOfConfigurationOneAtZeroDegrees) {
  const char* stated[24] = {"0.3502", "0.3549", "0.3595", "0.3642", "0.3688", "0.3745",
                            "0.3802", "0.4339", "0.4924", "0.6602", "0.6862", "0.7122",
                            "0.6929", "0.5317", "0.4767", "0.4469", "0.3745", "0.3020",
                            "0.2611", "0.2603", "0.2244", "0.1743", "0.1301", "0.0813"};
  for (int m = 0; m < 24; ++m) {
    SCOPED_TRACE(machBreakpoints[m]);
    expectStated(lookup2D(machBreakpoints[m], 0.0, machBreakpoints, angleMagnitudeBreakpoints,
                          axialForceTables[0], totalAngleMaxIndex, 24),
                 stated[m]);
  }
}

struct TotalAngleEntry {
  const double* table;
  double mach;
  double angle;
  const char* stated;
};

// Roll damping of configurations 2 and 3 does not vary with the angle, so their lookups give the
// stated value at any angle, here 7, 13, 5 and 1 degrees.
TEST(TotalAngleTables, StatedEntries) {
  const TotalAngleEntry entries[] = {
      {axialForceTable2, 0.2, 0.0, "0.2737"},       {axialForceTable3, 0.2, 0.0, "0.2506"},
      {rollDampingTable1, 0.2, 0.0, "-15.055"},     {rollDampingTable1, 0.2, 20.0, "-24.355"},
      {rollDampingTable2, 0.2, 7.0, "-7.7126e-05"}, {rollDampingTable2, 7.96, 13.0, "-3.9e-05"},
      {rollDampingTable3, 0.2, 5.0, "-4.3439e-05"}, {rollDampingTable3, 7.96, 1.0, "-2.1966e-05"},
  };
  for (const auto& e : entries) {
    SCOPED_TRACE(e.stated);
    expectStated(lookup2D(e.mach, e.angle, machBreakpoints, angleMagnitudeBreakpoints, e.table,
                          totalAngleMaxIndex, 24),
                 e.stated);
  }
}

TEST(TotalAngleTables, RollDampingSignsAndAngleDependence) {
  for (int m = 0; m < 24; ++m) {
    for (int j = 0; j < 8; ++j) {
      EXPECT_LT(rollDampingTable1[m + 24 * j], 0.0);
      EXPECT_LT(rollDampingTable2[m + 24 * j], 0.0);
      EXPECT_LT(rollDampingTable3[m + 24 * j], 0.0);
      EXPECT_BITS_EQ(rollDampingTable2[m], rollDampingTable2[m + 24 * j]);
      EXPECT_BITS_EQ(rollDampingTable3[m], rollDampingTable3[m + 24 * j]);
    }
    // From 10 degrees on configuration 1 stops changing.
    EXPECT_BITS_EQ(rollDampingTable1[m + 24 * 5], rollDampingTable1[m + 24 * 6]);
    EXPECT_BITS_EQ(rollDampingTable1[m + 24 * 5], rollDampingTable1[m + 24 * 7]);
    // The row before still differs at every Mach point, which fixes the start of the constant part
    // at angle point 5 and not earlier.
    EXPECT_NE(rollDampingTable1[m + 24 * 4], rollDampingTable1[m + 24 * 5]);
  }
}

/// Whether the station kernels' proof holds for a table of two angle points and three stations,
/// all +0.0 but the value of Mach point 5 at angle point 1 and station 0.
consteval bool stageProofHoldsWith(double entry) {
  double stored[kMachPoints * 2 * 3] = {};
  stored[5 + kMachPoints] = entry;
  return stageStaysFinite(::stationTable<2, 3>(stored));
}

TEST(StationLayout, TheStageProofRefusesANegativeZeroValueAndEntriesTooLargeForTheBound) {
  // Declaring the results constexpr forces the proof to run at compile time, as in
  // station_sets.cpp, while the expectations report a wrong answer as a failed test and not a
  // failed build. A plain negative value must pass, so -0.0 cannot be refused for its sign alone.
  constexpr bool ordinary = stageProofHoldsWith(-0.75);
  constexpr bool negativeZero = stageProofHoldsWith(-0.0);
  constexpr bool large = stageProofHoldsWith(1e107);  // 1e107 * 1e100 * 2e100 overflows
  constexpr bool infinite = stageProofHoldsWith(std::numeric_limits<double>::infinity());
  EXPECT_TRUE(ordinary);
  EXPECT_FALSE(negativeZero);
  EXPECT_FALSE(large);
  EXPECT_FALSE(infinite);
}

TEST(StationPairs, EachStationReadsItsOwnColumnAndTheLastThroughFractionOne) {
  const std::span<const double> arrays[] = {
      stationPairRecord.firstAngle79, stationPairRecord.secondAngle79,
      stationPairRecord.firstAngle35, stationPairRecord.secondAngle35,
      stationPairRecord.firstAngle13, stationPairRecord.secondAngle13};
  const int stations[] = {79, 79, 35, 35, 13, 13};
  // This pointer walks the record as one run of doubles. Each array must start where the one
  // before ended, so padding between them fails: the second starts at double 158, the third at
  // 316.
  const double* next = reinterpret_cast<const double*>(&stationPairRecord);
  for (int a = 0; a < 6; ++a) {
    const int n = stations[a];
    ASSERT_EQ(arrays[a].size(), static_cast<size_t>(2 * n));
    EXPECT_EQ(arrays[a].data(), next) << "arrays lie back to back";
    next += 2 * n;
    for (int j = 0; j + 1 < n; ++j) {
      EXPECT_EQ(arrays[a][2 * j], j);
      EXPECT_BITS_EQ(0.0, arrays[a][2 * j + 1]);
    }
    // The last station cannot name its own column, since the column after it would lie outside the
    // table. For 13 stations its pair is (11, 1.0), which puts the whole weight on column 12.
    EXPECT_EQ(arrays[a][2 * (n - 1)], n - 2);
    EXPECT_EQ(arrays[a][2 * (n - 1) + 1], 1.0);
    // Two neighbouring arrays belong to one station set, so a / 2 picks its limit: a = 3 gives
    // entry 1, which is 35 - 2 = 33.
    EXPECT_EQ(stationIndexLimit[a / 2], n - 2);
  }
}

TEST(StationMaps, OneBasedPositionsAndZeroStations) {
  // Positions count from 1, so code that fills an output must subtract 1. zeroStations has to hold
  // +0.0, because the plain evaluation starts its vectors from it and the outputs are compared by
  // bits.
  for (int j = 0; j < 79; ++j) {
    EXPECT_EQ(stationMap79[j], j + 1);
    EXPECT_BITS_EQ(0.0, zeroStations[j]);
  }
  for (int j = 0; j < 35; ++j) EXPECT_EQ(stationMap35[j], j + 1);
  for (int j = 0; j < 13; ++j) EXPECT_EQ(stationMap13[j], j + 1);
}

// The stored areas are pi times the squared diameter, over 4; grouped as (pi * d) * d the first
// would come out one unit in the last place larger (1.6741547250980007).
TEST(ReferenceSizes, AreaIsPiDSquaredOverFourToTheBit) {
  for (int slot = 0; slot < 3; ++slot) {
    const double d = referenceDiameter[slot];
    EXPECT_BITS_EQ(std::numbers::pi * (d * d) / 4.0, referenceArea[slot]);
  }
  EXPECT_BITS_EQ(1.6741547250980005, referenceArea[0]);
  EXPECT_BITS_EQ(1.6741547250980005, referenceArea[1]);
  EXPECT_BITS_EQ(0.5781818535593191, referenceArea[2]);
  EXPECT_EQ(referenceDiameter[0], 1.46);
  EXPECT_EQ(referenceDiameter[2], 0.858);
  EXPECT_EQ(configurationSlot(1), 0);
  EXPECT_EQ(configurationSlot(2), 1);
  EXPECT_EQ(configurationSlot(3), 2);
  // 0 shares the slot of configuration 3, in line with the plain evaluation, whose selections take
  // the third entry for any value but 1 and 2.
  EXPECT_EQ(configurationSlot(0), 2);
}

TEST(Breakpoints, DegreesPerRadianAndIndexLimits) {
  EXPECT_BITS_EQ(180.0 / std::numbers::pi, radiansToDegrees);
  // An axis of n points has its last interval at n - 2: 24 Mach points give 22, 14 signed angles
  // 12 and 8 magnitudes 6.
  EXPECT_EQ(machIndexLimit, std::size(machBreakpoints) - 2);
  EXPECT_EQ(signedAngleIndexLimit, std::size(signedAngleBreakpoints) - 2);
  EXPECT_EQ(absAngleIndexLimit, std::size(angleMagnitudeBreakpoints) - 2);
}

}  // namespace
