// The embedded data of lumped_sf: the arrays the plug-in compiles, read through lookup2D as the
// block looks them up. Stated values are checked to their last written digit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "exact_values.h"
#include "lookup.h"
#include "lumped_data.h"

namespace {

using aeroloads::testing::bitsOf;
using aeroloads::testing::expectStated;

// The first two kinds are looked up over 14 signed angle columns, the other four over 8 angle
// magnitude columns; isSigned draws that line.
enum class Kind { NormalForce, Moment, DampingFirst, DampingSecond, AxialForce, RollDamping };

// slot counts from 0, so configuration 1 is slot 0. It is used as an index without a check and
// must be 0, 1 or 2.
const double* tableOf(int slot, Kind kind) {
  const auto& t = lumpedTables[slot];
  switch (kind) {
    case Kind::NormalForce: return t.normalForce;
    case Kind::Moment: return t.moment;
    case Kind::DampingFirst: return t.dampingFirst;
    case Kind::DampingSecond: return t.dampingSecond;
    case Kind::AxialForce: return t.axialForce;
    case Kind::RollDamping: return t.rollDamping;
  }
  // Reached only if kind holds a value outside the enumeration, since each enumerator returns
  // above.
  return nullptr;
}

bool isSigned(Kind kind) { return kind == Kind::NormalForce || kind == Kind::Moment; }

// Breakpoints, last indices and table have to be picked together. The signed indices describe 24 *
// 14 = 336 elements while a magnitude table has 24 * 8 = 192, so a mixed call could read past its
// end.
double lookUp(int slot, Kind kind, double mach, double angle) {
  return isSigned(kind) ? lookup2D(mach, angle, machBreakpoints, signedAngleBreakpoints,
                                   tableOf(slot, kind), signedAngleMaxIndex, machStride)
                        : lookup2D(mach, angle, machBreakpoints, angleMagnitudeBreakpoints,
                                   tableOf(slot, kind), angleMagnitudeMaxIndex, machStride);
}

struct TellingRow {
  Kind kind;
  double mach;
  double angle;
  // Kept as text because the number of written digits is part of the expectation: 2.7877 is given
  // to four decimals, 1.382 to three.
  const char* stated[3];  // configurations 1, 2, 3
};

TEST(LumpedTables, TellingValues) {
  const TellingRow rows[] = {
      {Kind::NormalForce, 0.2, 2.0, {"0.1693", "0.1028", "0.0941"}},
      {Kind::NormalForce, 0.2, 20.0, {"2.0738", "1.1229", "1.0281"}},
      {Kind::NormalForce, 1.0, 20.0, {"2.7877", "1.5094", "1.382"}},
      {Kind::Moment, 0.2, 2.0, {"-0.1065", "-0.0541", "-0.054"}},
      {Kind::Moment, 0.2, 20.0, {"-1.4053", "-0.7012", "-0.7004"}},
      {Kind::Moment, 7.96, 20.0, {"-0.9394", "-0.4954", "-0.4948"}},
      {Kind::DampingFirst, 0.2, 0.0, {"-0.6524", "-0.2588", "-0.1458"}},
      {Kind::DampingFirst, 0.2, 20.0, {"-1.4803", "-1.3242", "-0.7458"}},
      {Kind::DampingSecond, 0.2, 0.0, {"-0.7592", "-0.2305", "-0.1298"}},
      {Kind::DampingSecond, 0.2, 20.0, {"-3.2321", "-0.8634", "-0.4863"}},
      {Kind::AxialForce, 0.2, 0.0, {"0.3502", "0.2737", "0.2506"}},
      {Kind::AxialForce, 0.2, 20.0, {"0.4309", "0.3091", "0.283"}},
      {Kind::AxialForce, 1.0, 0.0, {"0.6602", "0.5159", "0.4724"}},
      {Kind::RollDamping, 0.2, 0.0, {"-15.055", "-7.7126e-05", "-4.3439e-05"}},
      {Kind::RollDamping, 0.2, 20.0, {"-24.355", "-7.7126e-05", "-4.3439e-05"}},
      {Kind::RollDamping, 7.96, 0.0, {"-5.3753", "-3.9e-05", "-2.1966e-05"}},
      {Kind::RollDamping, 7.96, 20.0, {"-9.4517", "-3.9e-05", "-2.1966e-05"}},
  };
  for (const auto& row : rows) {
    for (int slot = 0; slot < 3; ++slot) {
      // Ties a failure reported from inside the helper to its configuration, printed from 1
      // although slot counts from 0.
      SCOPED_TRACE(testing::Message()
                   << "configuration " << slot + 1 << ", stated " << row.stated[slot]);
      expectStated(lookUp(slot, row.kind, row.mach, row.angle), row.stated[slot]);
    }
  }
}

TEST(LumpedTables, NormalForceLargestMagnitudeAtMachOneTwentyDegrees) {
  for (int slot = 0; slot < 3; ++slot) {
    const double* t = lumpedTables[slot].normalForce;
    // std::max_element returns the first of equal elements. The tables are odd in the angle, so
    // that is the negative mirror entry in column 0, and the outer std::abs is needed before
    // comparing it with the positive one.
    const double largest = std::abs(*std::max_element(
        t, t + 24 * 14, [](double a, double b) { return std::abs(a) < std::abs(b); }));
    // Row 9 of column 13 is element 9 + 24 * 13 = 321 of 336; for configuration 1 it is the stated
    // 2.7877. Comparing with the signed entry also demands that it is positive.
    EXPECT_EQ(largest, t[9 + 24 * 13]) << "configuration " << slot + 1;
  }
}

TEST(LumpedTables, PitchPlaneTablesAreOddAndSigned) {
  for (int slot = 0; slot < 3; ++slot) {
    SCOPED_TRACE(testing::Message() << "configuration " << slot + 1);
    for (Kind kind : {Kind::NormalForce, Kind::Moment}) {
      const double* t = tableOf(slot, kind);
      // The normal force has the sign of the angle and the moment the opposite one; this factor
      // lets one greater-than check serve both.
      const double sign = kind == Kind::NormalForce ? 1.0 : -1.0;
      for (int m = 0; m < 24; ++m) {
        for (int j = 0; j < 14; ++j) {
          // Column j mirrors column 13 - j, for example 6 and 7, the pair around zero. The bit
          // comparison leaves no tolerance, and the midpoint check below relies on that: unequal
          // magnitudes would not cancel to zero.
          EXPECT_EQ(bitsOf(t[m + 24 * j]), bitsOf(-t[m + 24 * (13 - j)]));
          // The sign is checked for positive angles only; the oddness check carries it over to the
          // negative columns.
          if (signedAngleBreakpoints[j] > 0.0) {
            EXPECT_GT(sign * t[m + 24 * j], 0.0);
          }
        }
        // 0 degrees: midpoint of -2 and +2, exactly zero.
        EXPECT_BITS_EQ(0.0, lookUp(slot, kind, machBreakpoints[m], 0.0));
      }
    }
  }
}

TEST(LumpedTables, MagnitudeTablesAreSigned) {
  for (int slot = 0; slot < 3; ++slot) {
    for (Kind kind :
         {Kind::DampingFirst, Kind::DampingSecond, Kind::AxialForce, Kind::RollDamping}) {
      const double sign = kind == Kind::AxialForce ? 1.0 : -1.0;
      const double* t = tableOf(slot, kind);
      for (int i = 0; i < 24 * 8; ++i) {
        // The check is strict, so a zero element fails too. Element i is row i % 24 of column i /
        // 24: element 50 is row 2 of column 2.
        EXPECT_GT(sign * t[i], 0.0) << "configuration " << slot + 1 << " element " << i;
      }
    }
  }
}

TEST(LumpedTables, RollDampingColumns) {
  for (int m = 0; m < 24; ++m) {
    const double* first = lumpedTables[0].rollDamping;
    // For configuration 1 the last three columns are identical, so roll damping stops changing
    // with the angle from column 5 on.
    EXPECT_BITS_EQ(first[m + 24 * 5], first[m + 24 * 6]);
    EXPECT_BITS_EQ(first[m + 24 * 5], first[m + 24 * 7]);
    for (int slot = 1; slot < 3; ++slot) {
      const double* t = lumpedTables[slot].rollDamping;
      // For configurations 2 and 3 each Mach row is constant over the angle, which is why column
      // 0, t[m], can stand for the whole row in the ratio checks.
      for (int j = 1; j < 8; ++j) EXPECT_BITS_EQ(t[m], t[m + 24 * j]);
      // four to five orders of magnitude below configuration 1
      EXPECT_LT(std::abs(t[m]) / std::abs(first[m]), 1e-4);
      // With the stated values at Mach 0.2 and 0 degrees, configuration 2 gives 7.7126e-05 /
      // 15.055, about 5.1e-6, which lies between the two limits.
      EXPECT_GT(std::abs(t[m]) / std::abs(first[m]), 1e-6);
    }
  }
}

TEST(LumpedTables, SharedTablesAreTheLoadsBlockData) {
  // These two checks compare addresses, not contents: a separate copy of the table with equal
  // values would fail.
  EXPECT_EQ(lumpedTables[0].axialForce, axialForceTable1);
  EXPECT_EQ(lumpedTables[1].rollDamping, rollDampingTable2);
  for (int m = 0; m < 24; ++m) EXPECT_BITS_EQ(machBreakpoints[m], normalForceTable1_mach[m]);
  for (int j = 0; j < 14; ++j) {
    EXPECT_BITS_EQ(signedAngleBreakpoints[j], momentTable3_angle_deg[j]);
  }
  for (int j = 0; j < 8; ++j) {
    EXPECT_BITS_EQ(angleMagnitudeBreakpoints[j], dampingTableSecond2_angle_deg[j]);
  }
}

struct Constants {
  double diameter, area, length, anchorFirst, anchorSecond, span;
};

TEST(ConfigurationConstants, StatedValuesAreaAndSpansToTheBit) {
  // The spans are negative because the second anchor is the smaller coordinate. They are stated as
  // the rounded result of the subtraction: 5.2345 - 5.6715 gives -0.4370000000000003, and a plain
  // -0.437 would fail the bit comparison.
  const Constants stated[3] = {
      {1.46, 1.6741547250980005, 16.97, 9.852, 7.344, -2.508},
      {1.46, 1.6741547250980005, 7.2531, 5.6715, 5.2345, -0.4370000000000003},
      {0.858, 0.5781818535593191, 2.8012, 1.6791, 1.6044, -0.07469999999999999},
  };
  for (int slot = 0; slot < 3; ++slot) {
    SCOPED_TRACE(testing::Message() << "configuration " << slot + 1);
    const auto& c = configurationConstants[slot];
    EXPECT_BITS_EQ(stated[slot].diameter, c.referenceDiameter);
    EXPECT_BITS_EQ(stated[slot].area, c.referenceArea);
    // The order is square first, then pi, then the division; another grouping could round
    // differently in the last bit.
    EXPECT_BITS_EQ(std::numbers::pi * (c.referenceDiameter * c.referenceDiameter) / 4.0,
                   c.referenceArea);
    EXPECT_BITS_EQ(stated[slot].length, c.referenceLength);
    EXPECT_BITS_EQ(stated[slot].anchorFirst, c.anchorFirst);
    EXPECT_BITS_EQ(stated[slot].anchorSecond, c.anchorSecond);
    EXPECT_BITS_EQ(stated[slot].span, anchorSpans.pitch[slot]);
    EXPECT_BITS_EQ(stated[slot].span, anchorSpans.yaw[slot]);
  }
  const double* record = reinterpret_cast<const double*>(&anchorSpans);
  // Pins the layout: yaw has to start exactly three doubles into the record.
  EXPECT_EQ(record + 3, anchorSpans.yaw) << "pitch spans first, then yaw";
}

}  // namespace
